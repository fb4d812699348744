/*
 * Records every call by name in calls and in a list for its kind, then answers from the scripted
 * fields. Open panels take their answers from panelAnswers in order. beginOpenPanel delivers its
 * answer through a queued invocation. A panel begun with no answer left waits in waiting_ until
 * finishPanel runs it, oldest first.
 */
#include "tests/support/app/RecordingDesktopServices.h"

#include <QCoreApplication>

#include <algorithm>

namespace PlivonTest {

void RecordingDesktopServices::showCriticalAlert(const Plivon::AlertText& text)
{
    calls.push_back("showCriticalAlert");
    alerts.push_back(text);
    // The depth rises before whileAlertIsUp runs, so an alert shown from inside it makes
    // deepestAlert 2; the depth falls again afterwards.
    ++alertDepth_;
    deepestAlert = std::max(deepestAlert, alertDepth_);
    if (whileAlertIsUp) {
        whileAlertIsUp();
    }
    --alertDepth_;
}

void RecordingDesktopServices::beginOpenPanel(const Plivon::OpenPanelRequest& request, QObject* context,
    PanelCompletion completion)
{
    calls.push_back("beginOpenPanel");
    panels.push_back({request, false});
    if (panelAnswers.empty()) {
        // hasContext records whether a context was given, because a null QPointer alone cannot
        // tell a destroyed context from none at all.
        waiting_.push_back({context != nullptr, QPointer<QObject>(context), std::move(completion)});
        return;
    }
    auto choice = panelAnswers.front();
    panelAnswers.pop_front();
    // As a real panel: the completion comes later, from the event loop, and not at all once its context is gone.
    QObject* target = context != nullptr ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(
        target,
        [choice, completion = std::move(completion)] {
            if (completion) {
                completion(choice);
            }
        },
        Qt::QueuedConnection);
}

bool RecordingDesktopServices::finishPanel(std::optional<PlivonKit::Url> choice)
{
    if (waiting_.empty()) {
        return false;
    }
    WaitingPanel panel = std::move(waiting_.front());
    waiting_.pop_front();
    // The completion runs only when no context was given or the context still lives; either way
    // the panel is removed and true is returned.
    if ((!panel.hasContext || panel.context) && panel.completion) {
        panel.completion(choice);
    }
    return true;
}

std::optional<PlivonKit::Url> RecordingDesktopServices::runOpenPanel(const Plivon::OpenPanelRequest& request)
{
    calls.push_back("runOpenPanel");
    panels.push_back({request, true});
    if (panelAnswers.empty()) {
        return std::nullopt;
    }
    auto choice = panelAnswers.front();
    panelAnswers.pop_front();
    return choice;
}

bool RecordingDesktopServices::openURL(const QUrl& url)
{
    calls.push_back("openURL");
    openedURLs.push_back(url);
    return openURLAnswer;
}

void RecordingDesktopServices::revealFiles(const std::vector<PlivonKit::Url>& files)
{
    calls.push_back("revealFiles");
    revealedFiles.push_back(files);
}

void RecordingDesktopServices::setClipboardText(const QString& text)
{
    calls.push_back("setClipboardText");
    clipboardTexts.push_back(text);
}

void RecordingDesktopServices::noteRecentDocument(const PlivonKit::Url& file)
{
    calls.push_back("noteRecentDocument");
    notedRecentDocuments.push_back(file);
    // Removes any earlier entry for the file before putting it first, so each file appears once.
    recentList.erase(std::remove(recentList.begin(), recentList.end(), file), recentList.end());
    recentList.insert(recentList.begin(), file);
}

std::vector<PlivonKit::Url> RecordingDesktopServices::recentDocuments()
{
    calls.push_back("recentDocuments");
    return recentList;
}

void RecordingDesktopServices::clearRecentDocuments()
{
    calls.push_back("clearRecentDocuments");
    ++recentDocumentsClears;
    recentList.clear();
}

Plivon::BuildInfo RecordingDesktopServices::buildInfo() const
{
    calls.push_back("buildInfo");
    return buildInfoAnswer;
}

std::optional<QString> RecordingDesktopServices::environmentValue(const QString& name) const
{
    calls.push_back("environmentValue");
    const auto found = environment.find(name);
    if (found == environment.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace PlivonTest
