// The desktop services of a real session: the alert's texts, the open panels (and what Qt's file dialog remembers of
// earlier ones, on a share whose lookups hang: tests/Plivon/Platform/HeldLookups.c), web addresses, the file manager
// on a private session bus (and the folders opened when it does not answer), the clipboard, recent documents, build
// information and the environment. Nothing here reaches the developer's desktop: URL handlers are taken over and
// the bus is a dbus-daemon of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Platform/AtomicFile.h"
#include "Plivon/Platform/DefaultApplication.h"
#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/SystemDesktopServices.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "tests/Plivon/Platform/HeldLookups.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/QtPath.h"

// Classes with signals and slots live outside the unnamed namespace, where moc can name them.
namespace DesktopServicesTestSupport {

/// Takes over the desktop's handler of one URL scheme for the life of the object.
class UrlHandlerRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlHandlerRecorder(const char* scheme) : scheme_(scheme)
    {
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~UrlHandlerRecorder() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString scheme_;
};

/// The desktop's file manager as far as showing items goes.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    bool failing = false;
    std::vector<std::pair<QStringList, QString>> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        if (failing) {
            sendErrorReply(QDBusError::Failed, "cannot show");
            return;
        }
        shown.emplace_back(uris, startupId);
    }
};

} // namespace DesktopServicesTestSupport

namespace {

using DesktopServicesTestSupport::FakeFileManager;
using DesktopServicesTestSupport::UrlHandlerRecorder;
using Plivon::AlertText;
using Plivon::OpenPanelRequest;
using Plivon::SystemDesktopServices;
using PlivonKit::Url;
using PlivonTest::qpath;

/// An error with each of the three texts present or not.
class TextError final : public PlivonKit::LocalizedError {
public:
    TextError(std::optional<std::string> description, std::optional<std::string> reason,
        std::optional<std::string> suggestion)
        : description_(std::move(description)), reason_(std::move(reason)), suggestion_(std::move(suggestion))
    {
    }
    std::optional<std::string> errorDescription() const override { return description_; }
    std::optional<std::string> failureReason() const override { return reason_; }
    std::optional<std::string> recoverySuggestion() const override { return suggestion_; }
    std::string typeName() const override { return "TextError.sample"; }
    std::optional<int64_t> lineNumber() const override { return 12; }

private:
    std::optional<std::string> description_, reason_, suggestion_;
};


SystemDesktopServices servicesWithoutBus(const std::filesystem::path& folder)
{
    return SystemDesktopServices(Plivon::RecentDocuments(qpath(folder / "recently-used.xbel"), "Plivon", "/bin/plivon"),
        QDBusConnection(QStringLiteral("no bus")));
}

TEST(AlertText, IsBuiltFromTheErrorsThreeTexts)
{
    struct Case {
        const char* name;
        TextError error;
        AlertText expected;
    };
    const Case cases[] = {
        {"all three", {"Description", "Reason", "Suggestion"}, {"Description", "Reason\n\nSuggestion"}},
        {"no suggestion", {"Description", "Reason", std::nullopt}, {"Description", "Reason"}},
        {"empty suggestion", {"Description", "Reason", ""}, {"Description", "Reason"}},
        {"no reason", {"Description", std::nullopt, "Suggestion"}, {"Description", "Suggestion"}},
        {"empty reason", {"Description", "", "Suggestion"}, {"Description", "Suggestion"}},
        {"neither", {"Description", std::nullopt, std::nullopt}, {"Description", ""}},
        {"no description",
            {std::nullopt, std::nullopt, std::nullopt},
            {"The operation couldn't be completed. (TextError.sample, line 12)", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlertText::forError(c.error), c.expected);
        EXPECT_EQ(AlertText::forError(std::make_exception_ptr(c.error)), c.expected);
    }
    EXPECT_EQ(AlertText::forError(std::runtime_error("plain failure")), (AlertText{"plain failure", ""}));
    // The disc model's catch-all error (cues beyond a truncated file's end, say) is explained instead of showing
    // its placeholder; its other errors keep their own texts.
    for (const AlertText& text : {AlertText::forError(PlivonKit::AudioDiscError::dummy()),
                                  AlertText::forError(std::make_exception_ptr(PlivonKit::AudioDiscError::dummy()))}) {
        EXPECT_EQ(text.messageText, "The disc couldn't be opened.");
        EXPECT_TRUE(text.informativeText.contains("beyond the end of the audio")) << text.informativeText.toStdString();
    }
    EXPECT_EQ(AlertText::forError(PlivonKit::AudioDiscError::audioFileNotFound("a.flac")),
        (AlertText{"Couldn't find the audio file.",
            "The audio file 'a.flac' isn't in the same directory as the cue sheet file."}));
    EXPECT_EQ(AlertText::forError(std::make_exception_ptr(42)),
        (AlertText{"The operation couldn't be completed.", ""}));
}

TEST(SystemDesktopServices, TheAlertIsCriticalWithOneOKButtonAndItsTexts)
{
    const AlertText text{"Disc.cue could not be read", "Line 3: unknown command\n\nFix the sheet."};
    const auto box = SystemDesktopServices::makeCriticalAlert(text, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), text.messageText);
    EXPECT_EQ(box->informativeText(), text.informativeText);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->buttons().size(), 1);

    // Shown modally: the call returns once the alert is dismissed.
    PlivonTest::TempDir dir;
    auto services = servicesWithoutBus(dir.path());
    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (alert != nullptr) {
            shown = alert->text();
            alert->button(QMessageBox::Ok)->click();
        }
    });
    services.showCriticalAlert(text);
    EXPECT_EQ(shown, text.messageText);
}

TEST(SystemDesktopServices, OpenPanelsAreSetUpAsRequested)
{
    {
        const auto request = OpenPanelRequest::cueSheet();
        EXPECT_EQ(request.title, "Choose a cue sheet file");
        EXPECT_EQ(request.message, "Select a cue sheet file");
        const auto panel = SystemDesktopServices::makeOpenPanel(request, nullptr);
        EXPECT_EQ(panel->windowTitle(), "Choose a cue sheet file");
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(panel->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(panel->mimeTypeFilters(), QStringList{"application/x-cue"});
        EXPECT_TRUE(panel->nameFilters().join(' ').contains("*.cue")) << panel->nameFilters().join(' ').toStdString();
    }
    {
        const auto request = OpenPanelRequest::audioFolder();
        EXPECT_EQ(request.title, "Choose a folder with audio files");
        EXPECT_EQ(request.message, "Select a folder with audio files");
        const auto panel = SystemDesktopServices::makeOpenPanel(request, nullptr);
        EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(panel->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_TRUE(panel->testOption(QFileDialog::ReadOnly));
    }
    {
        PlivonTest::TempDir dir;
        const auto request = OpenPanelRequest::grantFolderAccess(qpath(dir.path()));
        EXPECT_EQ(request.title, "Grant Folder Access");
        EXPECT_EQ(request.message,
            "Plivon needs access to this folder to read the audio files referenced by the cue sheet.");
        const auto panel = SystemDesktopServices::makeOpenPanel(request, nullptr);
        EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Grant Access");
        EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(qpath(dir.path())).canonicalPath());
    }
}

/// The file dialog that beginOpenPanel showed.
QFileDialog* shownPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget); panel != nullptr && panel->isVisible()) {
            return panel;
        }
    }
    return nullptr;
}

TEST(SystemDesktopServices, AnOpenPanelAnswersLaterAndOnlyWhileItsContextLives)
{
    PlivonTest::TempDir dir;
    const auto sheet = dir.write("Disc 1.cue", "FILE \"a.wav\" WAVE\n");
    auto services = servicesWithoutBus(dir.path());
    // Nothing remembered of earlier panels, whose folders would be looked up on a worker before a panel is made.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));

    // Chosen: the completion runs once, after the call, with the file.
    {
        QObject context;
        std::vector<std::optional<Url>> answers;
        services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context,
            [&answers](std::optional<Url> choice) { answers.push_back(choice); });
        EXPECT_TRUE(answers.empty());
        QFileDialog* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        panel->setDirectory(qpath(dir.path()));
        panel->selectFile(qpath(sheet));
        static_cast<QDialog*>(panel)->accept();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].has_value());
        EXPECT_EQ(answers[0]->path(), sheet.string());
        EXPECT_FALSE(answers[0]->hasDirectoryPath());
    }
    // A folder panel answers a directory URL.
    {
        QObject context;
        std::vector<std::optional<Url>> answers;
        services.beginOpenPanel(OpenPanelRequest::audioFolder(), &context,
            [&answers](std::optional<Url> choice) { answers.push_back(choice); });
        QFileDialog* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        panel->setDirectory(qpath(dir.path()));
        static_cast<QDialog*>(panel)->accept();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0].has_value());
        EXPECT_EQ(QDir(QString::fromStdString(answers[0]->path())).canonicalPath(),
            QDir(qpath(dir.path())).canonicalPath());
        EXPECT_TRUE(answers[0]->hasDirectoryPath());
    }
    // Cancelled: absent.
    {
        QObject context;
        std::vector<std::optional<Url>> answers;
        services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context,
            [&answers](std::optional<Url> choice) { answers.push_back(choice); });
        ASSERT_NE(shownPanel(), nullptr);
        shownPanel()->reject();
        EXPECT_EQ(answers, (std::vector<std::optional<Url>>{std::nullopt}));
    }
    // The context went away while the panel was open: nothing runs.
    {
        auto context = std::make_unique<QObject>();
        int calls = 0;
        services.beginOpenPanel(OpenPanelRequest::cueSheet(), context.get(), [&calls](std::optional<Url>) { ++calls; });
        context.reset();
        QFileDialog* panel = shownPanel();
        ASSERT_NE(panel, nullptr);
        panel->selectFile(qpath(sheet));
        static_cast<QDialog*>(panel)->accept();
        EXPECT_EQ(calls, 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownPanel(), nullptr);
}


// MARK: - What Qt remembers of earlier panels

/// Writes what Qt's file dialog remembers of earlier ones, as Qt writes it in its settings file of every Qt program:
/// the last folder one showed, and the places of its sidebar after the computer and the home folder.
void rememberInQtsFileDialog(const std::filesystem::path& lastVisited, const std::vector<std::filesystem::path>& places)
{
    QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
    qt.remove(QStringLiteral("FileDialog"));
    qt.beginGroup(QStringLiteral("FileDialog"));
    qt.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(qpath(lastVisited)).toString());
    QStringList shortcuts{QStringLiteral("file:"), QUrl::fromLocalFile(QDir::homePath()).toString()};
    for (const auto& place : places) {
        shortcuts.append(QUrl::fromLocalFile(qpath(place)).toString());
    }
    qt.setValue(QStringLiteral("shortcuts"), shortcuts);
    // Written with the places: without it Qt puts none of them in the sidebar.
    qt.setValue(QStringLiteral("sidebarWidth"), 120);
}

/// Qt's record of one key of its file dialog.
QVariant rememberedByQt(const char* key)
{
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject")).value(QStringLiteral("FileDialog/") + key);
}

/// Lets the answers of the lookups that were let go reach the services.
bool deliverLookupAnswers()
{
    const bool answered = QTest::qWaitFor([] { return Plivon::OffThreadLookup::unanswered() == 0; }, 20000);
    QCoreApplication::processEvents();
    return answered;
}

/// What became of the lookups of a share that stopped answering while a panel was made.
struct HeldOutcome {
    bool shown = false;
    /// Whether lookups were held on workers when the panel showed.
    bool heldOnWorkers = false;
    int onTheGUIThread = -1;
    std::string pathsOnTheGUIThread;
};

/// Once the panel shows: notes what was held and looked up, lets the share answer again, and cancels the panel.
void takeHeldOutcome(HeldOutcome& outcome)
{
    QFileDialog* panel = shownPanel();
    outcome.shown = panel != nullptr;
    outcome.heldOnWorkers = plivonTestWaitUntilLookupsHeld(1, 0) != 0;
    outcome.pathsOnTheGUIThread = plivonTestMainThreadLookups();
    outcome.onTheGUIThread = plivonTestReleaseLookups();
    if (panel != nullptr) {
        panel->reject();
    }
}

// Qt's file dialog looks up, on the GUI thread as it is made, the last folder it showed and the places of its
// sidebar, remembered in its settings file, whatever folder it is given. On a share that stopped answering they are
// looked up on workers first, and forgotten when they do not answer: each panel still comes, the one that answers
// later and the modal one alike, and nothing of the share is looked up on the GUI thread. While the share answers,
// what Qt remembers is kept: its places show in the sidebar.
TEST(SystemDesktopServices, WhatQtRemembersOfEarlierPanelsIsLookedUpOnWorkersFirst)
{
    PlivonTest::TempDir dir;
    const auto share = dir.path() / "share";
    std::filesystem::create_directories(share / "Last");
    std::filesystem::create_directories(share / "Place");
    auto services = servicesWithoutBus(dir.path());

    struct EntryPoint {
        const char* name;
        /// Opens a panel; `shown` runs once it shows, and closes it.
        std::function<void(const std::function<void()>& shown)> open;
    };
    const EntryPoint entryPoints[] = {
        {"beginOpenPanel",
            [&services](const std::function<void()>& shown) {
                QObject context;
                services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context, [](std::optional<Url>) {});
                ASSERT_TRUE(QTest::qWaitFor([] { return shownPanel() != nullptr; }, 20000));
                shown();
            }},
        {"runOpenPanel",
            [&services](const std::function<void()>& shown) {
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&poll, &shown] {
                    if (shownPanel() != nullptr) {
                        poll.stop();
                        shown();
                    }
                });
                poll.start(20);
                EXPECT_EQ(services.runOpenPanel(OpenPanelRequest::audioFolder()), std::nullopt);
            }},
    };
    for (const EntryPoint& entryPoint : entryPoints) {
        SCOPED_TRACE(entryPoint.name);
        rememberInQtsFileDialog(share / "Last", {share / "Place"});
        plivonTestHoldLookupsUnder(share.c_str());
        HeldOutcome outcome;
        entryPoint.open([&outcome] { takeHeldOutcome(outcome); });
        EXPECT_TRUE(outcome.shown);
        EXPECT_TRUE(outcome.heldOnWorkers);
        EXPECT_EQ(outcome.onTheGUIThread, 0) << "looked up on the GUI thread:\n" << outcome.pathsOnTheGUIThread;
        // The place that did not answer is forgotten, as Qt forgets one that is not there.
        EXPECT_FALSE(rememberedByQt("shortcuts").toStringList().join(' ').contains("Place"))
            << rememberedByQt("shortcuts").toStringList().join(' ').toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(deliverLookupAnswers());
    }

    // The share answers: nothing is forgotten, and the panel shows the place.
    rememberInQtsFileDialog(share / "Last", {share / "Place"});
    QObject context;
    services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context, [](std::optional<Url>) {});
    ASSERT_TRUE(QTest::qWaitFor([] { return shownPanel() != nullptr; }, 20000));
    EXPECT_TRUE(shownPanel()->sidebarUrls().contains(QUrl::fromLocalFile(qpath(share / "Place"))));
    EXPECT_EQ(rememberedByQt("lastVisited").toUrl(), QUrl::fromLocalFile(qpath(share / "Last")));
    shownPanel()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
}

// A panel that would look up a folder that does not answer, because Qt's settings file cannot be changed to forget
// it (a full disk), is not made: an alert says why, the panel answers as cancelled, and the share is looked up on no
// GUI thread. Qt's record is left as it was.
TEST(SystemDesktopServices, APanelIsNotMadeWhenAFolderThatDoesNotAnswerCannotBeForgotten)
{
    PlivonTest::TempDir dir;
    const auto share = dir.path() / "share";
    std::filesystem::create_directories(share / "Last");
    auto services = servicesWithoutBus(dir.path());
    rememberInQtsFileDialog(share / "Last", {});
    plivonTestHoldLookupsUnder(share.c_str());
    Plivon::AtomicFile::ScopedWriteFailure fullDisk;

    AlertText alert;
    bool panelShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box != nullptr) {
            alert = {box->text(), box->informativeText()};
            box->button(QMessageBox::Ok)->click();
        } else if (QFileDialog* panel = shownPanel(); panel != nullptr) {
            panelShown = true;
            panel->reject();
        }
    });
    poll.start(20);
    QObject context;
    std::vector<std::optional<Url>> answers;
    services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context,
        [&answers](std::optional<Url> choice) { answers.push_back(choice); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 20000));
    poll.stop();
    EXPECT_EQ(answers, (std::vector<std::optional<Url>>{std::nullopt}));
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(alert.messageText, "The panel couldn't be opened.");
    EXPECT_TRUE(alert.informativeText.contains("doesn't answer")) << alert.informativeText.toStdString();
    const std::string onTheGUIThread = plivonTestMainThreadLookups();
    EXPECT_EQ(plivonTestReleaseLookups(), 0) << "looked up on the GUI thread:\n" << onTheGUIThread;
    EXPECT_EQ(rememberedByQt("lastVisited").toUrl(), QUrl::fromLocalFile(qpath(share / "Last")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(deliverLookupAnswers());
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
}

// Qt keeps the last folder a file dialog showed for the rest of the process, and goes there first as it makes the
// next one: a panel looks nothing of a share up on the GUI thread after an earlier one showed a folder of it.
TEST(SystemDesktopServices, TheFolderAPanelShowedIsNotLookedUpAsTheNextIsMade)
{
    PlivonTest::TempDir dir;
    const auto share = dir.path() / "share";
    std::filesystem::create_directories(share / "Browsed");
    auto services = servicesWithoutBus(dir.path());
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));

    QObject context;
    services.beginOpenPanel(OpenPanelRequest::cueSheet(), &context, [](std::optional<Url>) {});
    ASSERT_TRUE(QTest::qWaitFor([] { return shownPanel() != nullptr; }, 20000));
    shownPanel()->setDirectory(qpath(share / "Browsed"));
    shownPanel()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Other Qt programs still find the last folder a panel showed where Qt keeps it.
    EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                  .value(QStringLiteral("FileDialog/lastVisited"))
                  .toUrl()
                  .toLocalFile()
                  .toStdString(),
              (share / "Browsed").string());

    plivonTestHoldLookupsUnder(share.c_str());
    HeldOutcome outcome;
    services.beginOpenPanel(OpenPanelRequest::audioFolder(), &context, [](std::optional<Url>) {});
    ASSERT_TRUE(QTest::qWaitFor([] { return shownPanel() != nullptr; }, 20000));
    takeHeldOutcome(outcome);
    EXPECT_EQ(outcome.onTheGUIThread, 0) << "looked up on the GUI thread:\n" << outcome.pathsOnTheGUIThread;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(deliverLookupAnswers());
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
}

/// A dbus-daemon of the test's own (PlivonTest::PrivateDBus), with Qt's connections to it.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus()
    {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QDBusConnection connect(const QString& name)
    {
        names_.append(name);
        return QDBusConnection::connectToBus(QString::fromStdString(daemon_.address()), name);
    }

private:
    PlivonTest::PrivateDBus daemon_;
    QStringList names_;
};


/// The desktop's application for folders, as the services find it: records what it opens.
struct FolderApplication {
    QString desktopId = "org.example.Files.desktop";
    bool isThisApplication = false;
    bool starts = true;
    QList<QList<QUrl>> opened;
    int lookups = 0;

    Plivon::SystemDesktopServices::FolderApplicationLookup lookup()
    {
        return [this]() -> std::optional<Plivon::DefaultApplication> {
            ++lookups;
            return Plivon::DefaultApplication{desktopId, isThisApplication, [this](const QList<QUrl>& urls) {
                                                  opened.append(urls);
                                                  return starts;
                                              }};
        };
    }
};

/// Dismisses every alert as it appears, keeping its texts (an alert is modal: the call waits for it).
class AlertDismisser {
public:
    AlertDismisser()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.push_back({alert->text(), alert->informativeText()});
                alert->button(QMessageBox::Ok)->click();
            }
        });
        timer_.start();
    }

    std::vector<AlertText> shown;

private:
    QTimer timer_;
};

TEST(SystemDesktopServices, FilesAreRevealedThroughTheFileManagerWithPercentEncodedURIs)
{
    PrivateBus bus;
    QDBusConnection serviceSide = bus.connect("plivon-test-file-manager");
    FakeFileManager fileManager;
    ASSERT_TRUE(serviceSide.registerObject("/org/freedesktop/FileManager1", &fileManager,
        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService("org.freedesktop.FileManager1"));

    PlivonTest::TempDir dir;
    SystemDesktopServices services(Plivon::RecentDocuments(qpath(dir / "recent.xbel"), "Plivon", "/bin/plivon"),
        bus.connect("plivon-test-client"));
    FolderApplication files;
    services.setFolderApplicationLookup(files.lookup());
    services.revealFiles({Url::fileURL("/music/My Disc #2/100% Für Elise.cue", false),
        Url::fileURL("/music/My Disc #2/track 01.flac", false)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.empty(); }, 5000));
    EXPECT_EQ(fileManager.shown[0].first.join('\n').toStdString(),
        "file:///music/My%20Disc%20%232/100%25%20F%C3%BCr%20Elise.cue\n"
        "file:///music/My%20Disc%20%232/track%2001.flac");
    EXPECT_EQ(fileManager.shown[0].second, "");
    QTest::qWait(50);
    EXPECT_TRUE(files.opened.isEmpty());
    EXPECT_EQ(files.lookups, 0);

    // A file manager that fails: the folder is opened instead, once.
    fileManager.failing = true;
    services.revealFiles({Url::fileURL("/music/A/1.flac", false), Url::fileURL("/music/A/2.flac", false)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files.opened.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(files.opened, QList<QList<QUrl>>{{QUrl::fromLocalFile("/music/A")}});
}

TEST(SystemDesktopServices, WithoutAFileManagerTheFoldersAreOpened)
{
    PrivateBus bus;
    PlivonTest::TempDir dir;
    FolderApplication files;
    {
        SystemDesktopServices services(Plivon::RecentDocuments(qpath(dir / "recent.xbel"), "Plivon", "/bin/plivon"),
            bus.connect("plivon-test-client"));
        services.setFolderApplicationLookup(files.lookup());
        services.revealFiles({Url::fileURL("/music/Disc #1/Disc.cue", false),
            Url::fileURL("/music/Disc #1/a.flac", false), Url::fileURL("/other/b.flac", false)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !files.opened.isEmpty(); }, 5000));
        EXPECT_EQ(files.opened,
            (QList<QList<QUrl>>{{QUrl::fromLocalFile("/music/Disc #1"), QUrl::fromLocalFile("/other")}}));
        EXPECT_EQ(files.opened[0][0].toEncoded(), "file:///music/Disc%20%231");
    }
    // No session bus at all: the same, at once.
    files.opened.clear();
    auto services = servicesWithoutBus(dir.path());
    services.setFolderApplicationLookup(files.lookup());
    services.revealFiles({Url::fileURL("/music/C/1.flac", false)});
    EXPECT_EQ(files.opened, QList<QList<QUrl>>{{QUrl::fromLocalFile("/music/C")}});
    services.revealFiles({});
    EXPECT_EQ(files.opened.size(), 1);
}

TEST(SystemDesktopServices, FoldersNeverOpenWithThePlayerItself)
{
    // A folder opened by the player would be played as a disc in place of the one loaded.
    struct Case {
        const char* name;
        bool found;
        bool isThisApplication;
        bool starts;
        bool opened;
        std::optional<AlertText> alert;
    };
    const std::vector<Case> cases{
        {"another application", true, false, true, true, std::nullopt},
        {"this application", true, true, true, false, SystemDesktopServices::noFileManagerAlert(true)},
        {"none", false, false, true, false, SystemDesktopServices::noFileManagerAlert(false)},
        {"one that does not start", true, false, false, true, SystemDesktopServices::noFileManagerAlert(false)},
    };
    EXPECT_EQ(SystemDesktopServices::noFileManagerAlert(false).messageText, "No file manager was found.");
    EXPECT_EQ(SystemDesktopServices::noFileManagerAlert(true).messageText, "No file manager was found.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlivonTest::TempDir dir;
        auto services = servicesWithoutBus(dir.path());
        FolderApplication files;
        files.isThisApplication = c.isThisApplication;
        files.starts = c.starts;
        if (c.found) {
            services.setFolderApplicationLookup(files.lookup());
        } else {
            services.setFolderApplicationLookup([] { return std::optional<Plivon::DefaultApplication>(); });
        }
        // The desktop's own handler of file URLs is never asked: it could be the player.
        UrlHandlerRecorder fileUrls("file");
        AlertDismisser alerts;
        services.revealFiles({Url::fileURL("/music/D/1.flac", false)});
        EXPECT_EQ(files.opened.size(), c.opened ? 1 : 0);
        EXPECT_TRUE(fileUrls.opened.isEmpty());
        if (c.alert) {
            ASSERT_EQ(alerts.shown.size(), 1u);
            EXPECT_EQ(alerts.shown[0].messageText, c.alert->messageText);
            EXPECT_EQ(alerts.shown[0].informativeText, c.alert->informativeText);
        } else {
            EXPECT_TRUE(alerts.shown.empty());
        }
    }
}

TEST(SystemDesktopServices, WebAddressesGoToTheDesktopsHandler)
{
    PlivonTest::TempDir dir;
    auto services = servicesWithoutBus(dir.path());
    services.setSchemeHandlerLookup([](const QString& scheme) { return scheme == "https"; });
    UrlHandlerRecorder https("https");
    AlertDismisser alerts;
    const QUrl page("https://musicbrainz.org/cdtoc/abc-DEF_123");
    EXPECT_TRUE(services.openURL(page));
    EXPECT_EQ(https.opened, QList<QUrl>{page});
    EXPECT_TRUE(alerts.shown.empty());
}

// A link no program of the desktop opens (no web browser) says so in an alert, as revealing files does without a
// file manager, rather than doing nothing visible.
TEST(SystemDesktopServices, AWebAddressNoProgramOpensGetsAnAlert)
{
    PlivonTest::TempDir dir;
    auto services = servicesWithoutBus(dir.path());
    std::vector<QString> asked;
    services.setSchemeHandlerLookup([&asked](const QString& scheme) {
        asked.push_back(scheme);
        return false;
    });
    UrlHandlerRecorder https("https");
    AlertDismisser alerts;
    EXPECT_FALSE(services.openURL(QUrl("https://musicbrainz.org/cdtoc/abc-DEF_123")));
    EXPECT_EQ(asked, std::vector<QString>{"https"});
    EXPECT_TRUE(https.opened.isEmpty());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "No web browser was found.");
    EXPECT_EQ(alerts.shown[0].informativeText, SystemDesktopServices::noBrowserAlert().informativeText);
}

/// The desktop's launchers and choices as GIO reads them, written before anything asks for them.
TEST(DefaultApplication, IsTheDesktopsChoiceAndKnowsThisApplication)
{
    PlivonTest::TempDir dir;
    const auto data = std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString());
    const auto config = std::filesystem::path(qgetenv("XDG_CONFIG_HOME").toStdString());
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(config.empty());
    // No launchers of the machine: only the ones written here (GIO leaves out a launcher whose program is missing).
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((dir / "system").string()));
    std::filesystem::create_directories(dir / "system");

    const auto output = dir / "opened.txt";
    const auto script = dir.write("files.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + output.string() + ".part && mv " +
                                                  output.string() + ".part " + output.string() + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto writeText = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const auto launcher = [](const std::string& exec, const std::string& types) {
        return "[Desktop Entry]\nType=Application\nName=Test\nExec=" + exec + " %U\nMimeType=" + types + "\n";
    };
    std::filesystem::create_directories(data / "applications");
    writeText(data / "applications/plivon-test-files.desktop",
        launcher(script.string(), "inode/directory;"));
    writeText(data / "applications/com.zobrant.Plivon.desktop",
        launcher("/bin/true", "application/x-plivon-test-ours;"));
    writeText(data / "applications/plivon-test-self.desktop",
        launcher(QCoreApplication::applicationFilePath().toStdString(), "application/x-plivon-test-self;"));
    writeText(config / "mimeapps.list",
        "[Default Applications]\ninode/directory=plivon-test-files.desktop\n"
        "application/x-plivon-test-ours=com.zobrant.Plivon.desktop\n"
        "application/x-plivon-test-self=plivon-test-self.desktop\n");

    const auto folders = Plivon::DefaultApplication::forType("inode/directory");
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->desktopId, "plivon-test-files.desktop");
    EXPECT_FALSE(folders->isThisApplication);
    ASSERT_TRUE(folders->open);
    EXPECT_TRUE(folders->open({QUrl::fromLocalFile("/music/Disc #1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(output); }, 10000));
    const auto bytes = PlivonTest::readFile(output);
    // GIO hands a local folder over as its URI or its path, as the launcher's Exec line allows.
    const std::string opened(bytes.begin(), bytes.end());
    EXPECT_TRUE(opened == "file:///music/Disc%20%231\n" || opened == "/music/Disc #1\n") << opened;

    const auto ours = Plivon::DefaultApplication::forType("application/x-plivon-test-ours");
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(ours->isThisApplication) << "the player's launcher";
    const auto self = Plivon::DefaultApplication::forType("application/x-plivon-test-self");
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->isThisApplication) << "a launcher of the running program";
    EXPECT_FALSE(Plivon::DefaultApplication::forType("application/x-plivon-test-none").has_value());
}

TEST(SystemDesktopServices, ClipboardRecentDocumentsBuildInfoAndEnvironment)
{
    PlivonTest::TempDir dir;
    auto services = servicesWithoutBus(dir.path());

    QGuiApplication::clipboard()->setText("before");
    services.setClipboardText("BONUSTRACKS \"Optional Title\"");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "BONUSTRACKS \"Optional Title\"");

    const auto first = dir.write("a/First #1.cue", "x");
    const auto second = dir.write("a/Second.cue", "x");
    services.noteRecentDocument(Url::fileURL(first.string(), false));
    services.noteRecentDocument(Url::fileURL(second.string(), false));
    const auto recent = services.recentDocuments();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].path(), second.string());
    EXPECT_EQ(recent[1].path(), first.string());
    // A name in Latin-1 bytes is left out, rather than noted as another file that is not there.
    const auto xbel = dir.path() / "recently-used.xbel";
    const auto before = PlivonTest::readFile(xbel);
    services.noteRecentDocument(Url::fileURL(dir.write("a/Caf\xe9.cue", "x").string(), false));
    EXPECT_EQ(PlivonTest::readFile(xbel), before);
    services.clearRecentDocuments();
    EXPECT_TRUE(services.recentDocuments().empty());

    const auto info = services.buildInfo();
    EXPECT_EQ(info.name, "Plivon");
    EXPECT_EQ(info.shortVersion, PLIVON_VERSION);

    qputenv("PLIVON_TEST_SET", "value");
    qputenv("PLIVON_TEST_EMPTY", "");
    qunsetenv("PLIVON_TEST_UNSET");
    EXPECT_EQ(services.environmentValue("PLIVON_TEST_SET"), "value");
    EXPECT_EQ(services.environmentValue("PLIVON_TEST_EMPTY"), "");
    EXPECT_EQ(services.environmentValue("PLIVON_TEST_UNSET"), std::nullopt);
    qunsetenv("PLIVON_TEST_SET");
    qunsetenv("PLIVON_TEST_EMPTY");
}

TEST(ApplicationIcon, IsDrawnAtEverySize)
{
    const QIcon icon = Plivon::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // A rounded square: clear corners, an opaque middle.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255);
        PlivonTest::saveArtifact(image, ("application-icon-" + std::to_string(size)).c_str());
    }
}

} // namespace

#include "DesktopServicesTests.moc"
