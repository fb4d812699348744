#include "Plivon/Settings/PreferencesWindowController.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Platform/WindowCloseKeys.h"
#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/Settings/BufferingSettingsView.h"
#include "Plivon/Settings/PermissionsSettingsView.h"
#include "Plivon/Settings/PlaybackSettingsView.h"
#include "Plivon/Settings/SettingsPaneStyle.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

constexpr std::array<std::string_view, 4> rawValues{"Permissions", "Playback", "Buffering", "Appearance"};
constexpr std::array<const char*, 4> icons{"shield.lefthalf.filled", "play.circle", "memorychip", "paintbrush"};

} // namespace

/// The window: it follows the scale of its screen, and closing it only hides it.
class PreferencesWindowController::SettingsWindow final : public QMainWindow {
public:
    explicit SettingsWindow(PreferencesWindowController& controller) : controller_(controller) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        if (windowHandle() != nullptr && !screenWatched_) {
            screenWatched_ = true;
            connect(windowHandle(), &QWindow::screenChanged, this, [this] { controller_.displayScaleChanged(); });
        }
        controller_.displayScaleChanged();
    }

private:
    PreferencesWindowController& controller_;
    bool screenWatched_ = false;
};

std::optional<PreferencesWindowController::PreferencePane>
PreferencesWindowController::PreferencePane::fromRawValue(std::string_view rawValue)
{
    for (const Value pane : allCases) {
        if (rawValues[pane] == rawValue) {
            return PreferencePane(pane);
        }
    }
    return std::nullopt;
}

std::string_view PreferencesWindowController::PreferencePane::rawValue() const
{
    return rawValues[value_];
}

const char* PreferencesWindowController::PreferencePane::icon() const
{
    return icons[value_];
}

std::vector<PreferencesWindowController::PreferencePane> PreferencesWindowController::availablePanes(bool sandboxed)
{
    std::vector<PreferencePane> panes;
    for (const PreferencePane::Value pane : PreferencePane::allCases) {
        if (pane != PreferencePane::permissions || sandboxed) {
            panes.push_back(pane);
        }
    }
    return panes;
}

PreferencesWindowController::PreferencePane PreferencesWindowController::firstPane(bool sandboxed)
{
    return sandboxed ? PreferencePane::permissions : PreferencePane::appearance;
}

QSize PreferencesWindowController::paneSize(PreferencePane pane, double displayScale)
{
    switch (pane) {
    case PreferencePane::permissions: return PermissionsSettingsView::paneSize;
    case PreferencePane::playback: return PlaybackSettingsView::paneSize;
    case PreferencePane::buffering: return BufferingSettingsView::paneSize;
    case PreferencePane::appearance: return AppearanceSettingsView::paneSize(displayScale);
    }
    return {};
}

PreferencesWindowController::PreferencesWindowController(PlayerViewModel& playerVM, const UserSettings& uiSettings,
                                                         SettingsStore& settings,
                                                         SandboxBookmarkManager& bookmarkManager,
                                                         DesktopServices& desktop, bool sandboxed)
    : playerVM_(playerVM), uiSettings_(uiSettings), settings_(settings), bookmarkManager_(bookmarkManager),
      desktop_(desktop), sandboxed_(sandboxed)
{
    window_ = new SettingsWindow(*this);
    window_->setWindowTitle(QStringLiteral("Settings"));
    window_->setObjectName(QStringLiteral("Settings"));
    // No menu to hide the toolbar: the panes are the window's only content.
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    content_ = new QWidget(window_);
    content_->setAutoFillBackground(true);
    auto* layout = new QGridLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    window_->setCentralWidget(content_);
    // The window is as large as its content and cannot be resized.
    window_->layout()->setSizeConstraint(QLayout::SetFixedSize);

    addWindowCloseKeys(*window_);

    setupToolbar();
    laidOutScale_ = displayScale();
    showPane(firstPane(sandboxed_));

    window_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

PreferencesWindowController::~PreferencesWindowController()
{
    delete window_.data();
}

void PreferencesWindowController::setupToolbar()
{
    toolbar_ = new QToolBar(QStringLiteral("Settings"), window_);
    toolbar_->setObjectName(QStringLiteral("SettingsToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    items_ = new QActionGroup(toolbar_);
    items_->setExclusive(true);
    for (const PreferencePane pane : availablePanes(sandboxed_)) {
        const QString identifier = QString::fromLatin1(pane.rawValue().data(), qsizetype(pane.rawValue().size()));
        QAction* item = toolbar_->addAction(
            SettingsPaneStyle::symbolIcon(pane.icon(), QSizeF(24, 24), Color::Platform::primary), identifier);
        item->setObjectName(identifier);
        item->setCheckable(true);
        items_->addAction(item);
        connect(item, &QAction::triggered, this, [this, identifier] { toolbarItemSelected(identifier); });
    }
    window_->addToolBar(Qt::TopToolBarArea, toolbar_);
}

double PreferencesWindowController::displayScale() const
{
    if (displayScaleOverride_) {
        return *displayScaleOverride_;
    }
    return window_ ? SettingsPaneStyle::screenScale(*window_) : 1.0;
}

void PreferencesWindowController::setDisplayScaleOverride(std::optional<double> scale)
{
    displayScaleOverride_ = scale;
    displayScaleChanged();
}

void PreferencesWindowController::displayScaleChanged()
{
    const double scale = displayScale();
    if (scale == laidOutScale_) {
        return;
    }
    laidOutScale_ = scale;
    if (auto* appearance = qobject_cast<AppearanceSettingsView*>(paneView_)) {
        appearance->setDisplayScale(scale);
    }
    fitToPane();
}

void PreferencesWindowController::fitToPane()
{
    const QSize size = paneSize(currentPane_, laidOutScale_);
    if (content_->size() == size && content_->minimumSize() == size && content_->maximumSize() == size) {
        return;
    }
    // A resize keeps the window's top-left corner in place.
    content_->setFixedSize(size);
    window_->layout()->activate();
    window_->adjustSize();
}

void PreferencesWindowController::showWindow()
{
    // A minimized window is brought back as it was (raising and activating leave it minimized).
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::showPane(PreferencePane pane)
{
    currentPane_ = pane;
    QWidget* view = nullptr;
    switch (pane) {
    case PreferencePane::permissions: view = new PermissionsSettingsView(bookmarkManager_, desktop_); break;
    case PreferencePane::playback: view = new PlaybackSettingsView(settings_, desktop_); break;
    case PreferencePane::buffering:
        view = new BufferingSettingsView(playerVM_, uiSettings_, settings_, desktop_);
        break;
    case PreferencePane::appearance: view = new AppearanceSettingsView(uiSettings_, settings_, laidOutScale_); break;
    }
    // The pane before goes with everything it held.
    delete paneView_;
    paneView_ = view;
    static_cast<QGridLayout*>(content_->layout())->addWidget(view, 0, 0, Qt::AlignCenter);
    if (window_->isVisible()) {
        view->show();
    }
    fitToPane();
    const QString identifier = QString::fromLatin1(pane.rawValue().data(), qsizetype(pane.rawValue().size()));
    for (QAction* item : items_->actions()) {
        if (item->objectName() == identifier) {
            item->setChecked(true);
        }
    }
}

void PreferencesWindowController::toolbarItemSelected(const QString& identifier)
{
    if (auto pane = PreferencePane::fromRawValue(identifier.toStdString())) {
        showPane(*pane);
    }
}

} // namespace Plivon
