#pragma once
// The ways into the player that the views offer: the toolbar's Insert Disc button and the display's status row ask
// for the open panels, and the player window hands over what was dropped on it. The application delegate answers
// them; views are given this interface by whoever creates them, so their tests can record the calls.
//
// Every call is made on the GUI thread and returns at once: panels are shown without blocking, and discs are opened
// from the event loop afterwards.

#include "PlivonKit/Platform/Url.h"

namespace Plivon {

class DiscOpenActions {
public:
    virtual ~DiscOpenActions() = default;

    /// Shows the cue-sheet open panel ("Choose a cue sheet file"); the chosen sheet is opened.
    virtual void openDocument() = 0;
    /// Shows the folder open panel ("Choose a folder with audio files"); the chosen folder is opened as a disc.
    virtual void openFolderAsDisc() = 0;
    /// A file or folder dropped on the player window: what it names is looked up off the GUI thread, then a folder
    /// is opened as a folder disc and a cue sheet is opened (inside the sandbox after the folder-access check);
    /// anything else gets the openers' alert.
    virtual void openDroppedItem(const PlivonKit::Url& item) = 0;
};

} // namespace Plivon
