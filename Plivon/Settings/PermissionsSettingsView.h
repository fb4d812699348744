#pragma once
// The Permissions pane of the settings window (offered only inside an application sandbox): the music folders the
// user has granted the player access to, with buttons to grant another folder through a modal open panel, to
// remove the selected folder and to remove them all. The grants belong to the folder-grant manager; the pane shows
// its list as it changes (a grant made anywhere in the application shows up at once) and calls it.
//
// The selection is the pane's own: it starts empty in every new pane and outlives its row, so after "Remove all
// folders" the remove button stays enabled, and using it changes no list and clears the selection.

#include <QWidget>

#include <optional>
#include <vector>

#include "Plivon/Platform/DesktopServices.h"
#include "PlivonKit/Platform/Url.h"

class QListWidget;
class QPushButton;

namespace Plivon {

class SandboxBookmarkManager;

class PermissionsSettingsView final : public QWidget {
    Q_OBJECT

public:
    /// The pane's fixed frame.
    static constexpr QSize paneSize{680, 392};

    /// The panel the add button runs: "Choose a Folder", one folder, with the prompt "Grant Access".
    static OpenPanelRequest openPanelRequest();

    /// `bookmarkManager` and `desktop` must outlive the pane.
    PermissionsSettingsView(SandboxBookmarkManager& bookmarkManager, DesktopServices& desktop,
                            QWidget* parent = nullptr);

    /// The folder selected in the list; absent while none is.
    const std::optional<PlivonKit::Url>& selectedFolder() const { return selectedFolder_; }

    /// Runs the open panel and grants the chosen folder; a cancelled panel changes nothing.
    void addFolder();
    /// Removes the selected folder's grant and clears the selection; nothing without a selection.
    void removeSelectedFolder();
    /// Removes every grant, without asking; the selection stays.
    void removeAllFolders();

    QListWidget* folderList() const { return list_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* removeAllButton() const { return removeAllButton_; }

    QSize sizeHint() const override { return paneSize; }

private:
    /// Lists the manager's folders and selects the selected folder's row when it is listed.
    void reloadList();
    void listSelectionChanged();
    void refreshRemoveButton();

    SandboxBookmarkManager& bookmarkManager_;
    DesktopServices& desktop_;
    std::optional<PlivonKit::Url> selectedFolder_;
    /// The folders listed, row by row.
    std::vector<PlivonKit::Url> rows_;
    QListWidget* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* removeAllButton_ = nullptr;
};

} // namespace Plivon
