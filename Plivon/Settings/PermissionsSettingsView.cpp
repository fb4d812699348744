/*
 * Builds the Permissions pane: a list of the folders the bookmark manager reports as accessible,
 * with add, remove and remove-all buttons that call the manager. The pane never edits the list
 * itself. Each change goes to the manager, whose accessedFoldersChanged signal runs reloadList,
 * which rebuilds the items and rows_ in the same order. The selection lives in selectedFolder_,
 * which listSelectionChanged sets from the row index through rows_. refreshRemoveButton ties the
 * remove button's enabled state and tooltip to that selection.
 */
#include "Plivon/Settings/PermissionsSettingsView.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Plivon/Platform/SandboxBookmarkManager.h"
#include "Plivon/Settings/SettingsPaneStyle.h"

namespace Plivon {

namespace {

// Makes a small bordered button showing a 14 × 14 point symbol in the platform's primary colour;
// the given parent owns it.
QPushButton* symbolButton(const char* symbol, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(SettingsPaneStyle::symbolIcon(symbol, QSizeF(14, 14), Color::Platform::primary));
    button->setIconSize(QSize(14, 14));
    // The label's frame is 24 × 18 points; the button's bezel goes around it.
    button->setFixedSize(24 + 12, 18 + 6);
    // An empty help string leaves the button without a tooltip.
    button->setToolTip(help);
    return button;
}

} // namespace

OpenPanelRequest PermissionsSettingsView::openPanelRequest()
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Choose a Folder");
    request.message = QStringLiteral("Select a folder containing your cue sheets and audio files.");
    request.prompt = QStringLiteral("Grant Access");
    // Restricts the panel to folders, matching the directory flag that addFolder sets on the
    // result.
    request.selects = OpenPanelRequest::Selects::folders;
    return request;
}

PermissionsSettingsView::PermissionsSettingsView(SandboxBookmarkManager& bookmarkManager, DesktopServices& desktop,
                                                 QWidget* parent)
    : QWidget(parent), bookmarkManager_(bookmarkManager), desktop_(desktop)
{
    setFixedSize(paneSize);
    auto* layout = new QVBoxLayout(this);
    const int padding = SettingsPaneStyle::panePadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    auto* group = new SettingsGroupBox(QStringLiteral("Music Library Folders"), this);
    QVBoxLayout* content = group->content();

    // The list and the three buttons must exist before the connections and the calls at the end of
    // the constructor, which use them.
    list_ = new QListWidget(group->box());
    // Single selection lets listSelectionChanged read only the first selected item.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAlternatingRowColors(true);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(16, 16));
    list_->setFixedHeight(216);
    content->addWidget(list_);
    content->addSpacing(16);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(8);
    addButton_ = symbolButton("plus", QStringLiteral("Add a new folder"), group->box());
    // No tooltip yet: refreshRemoveButton gives it one only while a folder is selected.
    removeButton_ = symbolButton("minus", QString(), group->box());
    removeAllButton_ = symbolButton("clear", QStringLiteral("Remove all folders"), group->box());
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch(1);
    buttons->addWidget(removeAllButton_);
    content->addLayout(buttons);
    content->addStretch(1);

    QLabel* explanation = SettingsPaneStyle::explanationLabel(
        QStringLiteral("Plivon needs access to the folders where your music is stored."), group->box());
    explanation->setContentsMargins(16, 0, 16, 0);
    content->addWidget(explanation);
    layout->addWidget(group, 1);

    connect(addButton_, &QPushButton::clicked, this, &PermissionsSettingsView::addFolder);
    connect(removeButton_, &QPushButton::clicked, this, &PermissionsSettingsView::removeSelectedFolder);
    connect(removeAllButton_, &QPushButton::clicked, this, &PermissionsSettingsView::removeAllFolders);
    // Only selection changes that reach the list unblocked come here; reloadList blocks this
    // signal while it rebuilds the rows.
    connect(list_, &QListWidget::itemSelectionChanged, this, &PermissionsSettingsView::listSelectionChanged);
    // The pane reloads on every change the manager announces, its own included, so addFolder and
    // the remove methods never touch the list directly.
    connect(&bookmarkManager_, &SandboxBookmarkManager::accessedFoldersChanged, this,
            &PermissionsSettingsView::reloadList);
    // selectedFolder_ is empty here, so no row is selected and the remove button starts disabled.
    reloadList();
    refreshRemoveButton();
}

void PermissionsSettingsView::addFolder()
{
    // An empty optional means the panel was cancelled.
    const std::optional<PlivonKit::Url> chosen = desktop_.runOpenPanel(openPanelRequest());
    if (chosen) {
        // The list updates through the manager's change signal, not here.
        bookmarkManager_.addFolderAccess(chosen->withDirectoryFlag(true));
    }
}

void PermissionsSettingsView::removeSelectedFolder()
{
    if (!selectedFolder_) {
        return;
    }
    // The manager gets its own copy of the URL rather than a reference into selectedFolder_.
    const PlivonKit::Url folder = *selectedFolder_;
    bookmarkManager_.removeFolderAccess(folder);
    // The reset and clearSelection drop any row that a reload selected while signals were blocked,
    // so the list and selectedFolder_ agree again.
    selectedFolder_.reset();
    list_->clearSelection();
    refreshRemoveButton();
}

void PermissionsSettingsView::removeAllFolders()
{
    bookmarkManager_.removeAllFolderAccess();
}

void PermissionsSettingsView::reloadList()
{
    // Rebuilding the rows is no choice of the user's: the selection is kept as it is.
    const QSignalBlocker blocker(list_);
    list_->clear();
    // rows_ is replaced together with the items, so row i of the widget is rows_[i], which
    // listSelectionChanged relies on.
    rows_ = bookmarkManager_.accessedFolders();
    const QIcon folderIcon = SettingsPaneStyle::symbolIcon("folder", QSizeF(16, 16), Color::Platform::secondaryLabel);
    // Paths are compared in standardized form, so two spellings of one folder that standardize
    // alike still match.
    const std::string selected =
        selectedFolder_ ? SandboxBookmarkManager::standardizedPath(*selectedFolder_) : std::string();
    for (const PlivonKit::Url& folder : rows_) {
        // decodeName turns the path's bytes from the local 8-bit file-name encoding into a
        // QString.
        const QString path = QFile::decodeName(folder.path().c_str());
        auto* item = new QListWidgetItem(folderIcon, path, list_);
        item->setToolTip(path);
        if (selectedFolder_ && SandboxBookmarkManager::standardizedPath(folder) == selected) {
            item->setSelected(true);
        }
    }
}

void PermissionsSettingsView::listSelectionChanged()
{
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) {
        selectedFolder_.reset();
    } else {
        // The index of the first selected item indexes rows_, which is kept in step with the list.
        const int row = list_->row(items.front());
        // Guards the index into rows_; if the row is out of range, the previous selectedFolder_ is
        // left as it was.
        if (row >= 0 && static_cast<size_t>(row) < rows_.size()) {
            selectedFolder_ = rows_[static_cast<size_t>(row)];
        }
    }
    refreshRemoveButton();
}

void PermissionsSettingsView::refreshRemoveButton()
{
    removeButton_->setEnabled(selectedFolder_.has_value());
    removeButton_->setToolTip(selectedFolder_ ? QStringLiteral("Remove selected folder") : QString());
}

} // namespace Plivon
