#pragma once
// Desktop services for the gallery's views: nothing reaches the desktop, panels are cancelled, and no web address,
// file or clipboard text leaves the program. A page may derive from it to answer other build information.

#include <optional>
#include <vector>

#include "Plivon/Platform/DesktopServices.h"

namespace Gallery {

class NoDesktopServices : public Plivon::DesktopServices {
public:
    void showCriticalAlert(const Plivon::AlertText&) override {}
    void beginOpenPanel(const Plivon::OpenPanelRequest&, QObject*, PanelCompletion) override {}
    std::optional<PlivonKit::Url> runOpenPanel(const Plivon::OpenPanelRequest&) override { return std::nullopt; }
    bool openURL(const QUrl&) override { return false; }
    void revealFiles(const std::vector<PlivonKit::Url>&) override {}
    void setClipboardText(const QString&) override {}
    void noteRecentDocument(const PlivonKit::Url&) override {}
    std::vector<PlivonKit::Url> recentDocuments() override { return {}; }
    void clearRecentDocuments() override {}
    Plivon::BuildInfo buildInfo() const override { return Plivon::BuildInfo::current(); }
    std::optional<QString> environmentValue(const QString&) const override { return std::nullopt; }
};

} // namespace Gallery
