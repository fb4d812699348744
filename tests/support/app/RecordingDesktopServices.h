#pragma once
// Desktop services for tests: every call is recorded, nothing reaches the desktop, and answers are scripted.
// Open panels answer from `panelAnswers` (delivered from the event loop, as a real panel would); a panel begun with
// no scripted answer left stays open until finishPanel().

#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Plivon/Platform/DesktopServices.h"

namespace PlivonTest {

class RecordingDesktopServices final : public Plivon::DesktopServices {
public:
    struct PanelCall {
        Plivon::OpenPanelRequest request;
        bool modal = false;
    };

    // What was asked, per kind, in call order.
    std::vector<Plivon::AlertText> alerts;
    std::vector<PanelCall> panels;
    std::vector<QUrl> openedURLs;
    std::vector<std::vector<PlivonKit::Url>> revealedFiles;
    std::vector<QString> clipboardTexts;
    std::vector<PlivonKit::Url> notedRecentDocuments;
    int recentDocumentsClears = 0;
    /// Every call by its name ("showCriticalAlert", "beginOpenPanel", "runOpenPanel", "openURL", "revealFiles",
    /// "setClipboardText", "noteRecentDocument", "recentDocuments", "clearRecentDocuments", "buildInfo",
    /// "environmentValue"), in order.
    mutable std::vector<std::string> calls;

    /// Runs inside showCriticalAlert, as a modal alert runs the event loop until it is dismissed.
    std::function<void()> whileAlertIsUp;
    /// The most alerts that were up at once (an alert shown while another is up counts two).
    int deepestAlert = 0;

    // Scripted answers.
    /// Choices of the next open panels (absent: cancelled), first in first out.
    std::deque<std::optional<PlivonKit::Url>> panelAnswers;
    bool openURLAnswer = true;
    /// The recent documents, newest first: noteRecentDocument puts a file at the front (once), clear empties it.
    std::vector<PlivonKit::Url> recentList;
    Plivon::BuildInfo buildInfoAnswer = Plivon::BuildInfo::current();
    /// The environment seen through environmentValue; nothing of the real one.
    std::map<QString, QString> environment;

    /// Finishes the oldest open panel that is waiting (begun with no scripted answer left) with a choice; runs its
    /// completion unless its context is gone. False when no panel is waiting.
    bool finishPanel(std::optional<PlivonKit::Url> choice);
    /// How many begun panels wait for finishPanel.
    size_t waitingPanelCount() const { return waiting_.size(); }

    void showCriticalAlert(const Plivon::AlertText& text) override;
    void beginOpenPanel(const Plivon::OpenPanelRequest& request, QObject* context, PanelCompletion completion) override;
    std::optional<PlivonKit::Url> runOpenPanel(const Plivon::OpenPanelRequest& request) override;
    bool openURL(const QUrl& url) override;
    void revealFiles(const std::vector<PlivonKit::Url>& files) override;
    void setClipboardText(const QString& text) override;
    void noteRecentDocument(const PlivonKit::Url& file) override;
    std::vector<PlivonKit::Url> recentDocuments() override;
    void clearRecentDocuments() override;
    Plivon::BuildInfo buildInfo() const override;
    std::optional<QString> environmentValue(const QString& name) const override;

private:
    int alertDepth_ = 0;
    struct WaitingPanel {
        bool hasContext;
        QPointer<QObject> context;
        PanelCompletion completion;
    };
    std::deque<WaitingPanel> waiting_;
};

} // namespace PlivonTest
