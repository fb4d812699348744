#pragma once
// Disc-open actions for the gallery's views: the gallery opens nothing.

#include "Plivon/ViewModel/DiscOpenActions.h"

namespace Gallery {

class NoDiscOpenActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override {}
    void openFolderAsDisc() override {}
    void openDroppedItem(const PlivonKit::Url&) override {}
};

} // namespace Gallery
