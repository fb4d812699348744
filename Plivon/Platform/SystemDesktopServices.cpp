#include "Plivon/Platform/SystemDesktopServices.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/QtFileDialogMemory.h"
#include "PlivonKit/Platform/PathLookup.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& desktopLogger()
{
    static const PlivonKit::Logger instance = appLogger("DesktopServices");
    return instance;
}

/// Qt's file dialog, which empties Qt's memory of the folder it showed as it goes. Qt keeps the last folder any file
/// dialog of the process showed, and the next one it makes of its own widgets goes there, looking it up on the GUI
/// thread, before it goes to the folder it is given; that folder's share may have stopped answering by then. Emptied,
/// it is nothing Qt looks up. Emptying it looks up no folder of the user's on this thread (Qt's file model lists the
/// computer's root, on its own thread). Qt then records no last folder in its settings file, which every Qt program
/// shares: once Qt has written it, the folder shown goes there again, where the next panel looks it up on a worker
/// first, and other programs find it as they would have. A dialog of the desktop's (no widgets of Qt's: no item
/// delegate) is given its folder before Qt's memory is read, and is left alone.
class OpenPanel final : public QFileDialog {
public:
    OpenPanel(QWidget* parent, const QString& caption, const QString& directory)
        : QFileDialog(parent, caption, directory)
    {
        // Emitted once QFileDialog's destructor has written its settings.
        connect(this, &QObject::destroyed, [shown = shown_] {
            if (!shown->isEmpty()) {
                QtFileDialogMemory::rememberLastFolder(*shown);
            }
        });
    }
    ~OpenPanel() override
    {
        if (itemDelegate() != nullptr) {
            *shown_ = directory().absolutePath();
            setDirectory(QString());
        }
    }

private:
    std::shared_ptr<QString> shown_ = std::make_shared<QString>();
};

std::optional<PlivonKit::Url> chosenURL(QFileDialog& panel, bool folders)
{
    const QStringList files = panel.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) {
        return std::nullopt;
    }
    return PlivonKit::Url::fileURL(QFile::encodeName(files.front()).toStdString(), folders);
}

} // namespace

SystemDesktopServices::SystemDesktopServices(RecentDocuments recentDocuments, QDBusConnection bus, QObject* parent)
    : QObject(parent), recentDocuments_(std::move(recentDocuments)), bus_(std::move(bus)),
      folderApplication_([] { return DefaultApplication::forType(QStringLiteral("inode/directory")); }),
      schemeHandler_([](const QString& scheme) {
          return DefaultApplication::forType(QStringLiteral("x-scheme-handler/") + scheme).has_value();
      })
{
}

AlertText SystemDesktopServices::noFileManagerAlert(bool folderApplicationIsThisOne)
{
    return {QStringLiteral("No file manager was found."),
            folderApplicationIsThisOne
                ? QStringLiteral("Folders open with Plivon itself, which cannot show files. Choose a file manager as "
                                 "the default application for folders.")
                : QStringLiteral("Install a file manager, or choose one as the default application for folders.")};
}

std::unique_ptr<QMessageBox> SystemDesktopServices::makeCriticalAlert(const AlertText& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromLatin1(applicationName),
        text.messageText, QMessageBox::Ok, parent);
    box->setInformativeText(text.informativeText);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

void SystemDesktopServices::showCriticalAlert(const AlertText& text)
{
    makeCriticalAlert(text, parentWindow_)->exec();
}

AlertText SystemDesktopServices::panelMemoryAlert(const QString& reason)
{
    return {QStringLiteral("The panel couldn't be opened."),
            QStringLiteral("A folder it remembers from an earlier panel doesn't answer, and it couldn't be made to "
                           "forget it: ") +
                reason};
}

std::unique_ptr<QFileDialog> SystemDesktopServices::makeOpenPanel(const OpenPanelRequest& request, QWidget* parent)
{
    // Qt's constructor looks up, on this thread, the folders Qt remembers of earlier dialogs, whatever folder it is
    // given (see QtFileDialogMemory): those that did not answer a worker's lookup were forgotten before this. Then it
    // goes to the folder it is given.
    const QString start = request.startDirectory.isEmpty() ? QDir::homePath() : request.startDirectory;
    auto panel = std::make_unique<OpenPanel>(parent, request.title, start);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Read-only: no new folders, no renaming or deleting from inside the panel.
    panel->setOption(QFileDialog::ReadOnly, true);
    if (request.selects == OpenPanelRequest::Selects::folders) {
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        panel->setFileMode(QFileDialog::ExistingFile);
        if (!request.mimeTypeFilters.isEmpty()) {
            panel->setMimeTypeFilters(request.mimeTypeFilters);
        }
    }
    if (!request.prompt.isEmpty()) {
        panel->setLabelText(QFileDialog::Accept, request.prompt);
    }
    // File dialogs here have no line for a message: it describes the panel to assistive technology.
    panel->setAccessibleDescription(request.message);
    return panel;
}

void SystemDesktopServices::prepareQtsMemory(const QString& startFolder, std::function<void(QString)> ready)
{
    QStringList folders = QtFileDialogMemory::rememberedFolders();
    // The caller looked the start folder up already.
    folders.removeAll(QDir::cleanPath(startFolder));
    struct Preparation {
        /// Folders whose lookup this preparation waits for.
        QStringList waiting;
        /// Folders whose lookup of an earlier panel has not answered yet: not looked up again, and forgotten.
        QStringList unanswered;
        bool done = false;
        std::function<void(QString)> ready;
    };
    auto preparation = std::make_shared<Preparation>();
    preparation->ready = std::move(ready);
    for (const QString& folder : folders) {
        (rememberedFoldersLookedUp_.contains(folder) ? preparation->unanswered : preparation->waiting).append(folder);
    }
    // At the last answer or at the end of the patience, whichever comes first: what has not answered is forgotten.
    const auto finish = [preparation] {
        if (std::exchange(preparation->done, true)) {
            return;
        }
        const QStringList forgotten = preparation->unanswered + preparation->waiting;
        QString error;
        if (!forgotten.isEmpty()) {
            desktopLogger().info(("forgetting the folders Qt's file dialog remembers that did not answer: " +
                                  forgotten.join(QStringLiteral(", ")))
                                     .toStdString());
        }
        if (!QtFileDialogMemory::forget(forgotten, &error)) {
            desktopLogger().error(("Qt's file dialog could not be made to forget them: " + error).toStdString());
            preparation->ready(error.isEmpty() ? QStringLiteral("its settings file cannot be written") : error);
            return;
        }
        preparation->ready(QString());
    };
    if (preparation->waiting.isEmpty()) {
        finish();
        return;
    }
    for (const QString& folder : preparation->waiting) {
        rememberedFoldersLookedUp_.insert(folder);
        const std::string path = QFile::encodeName(folder).toStdString();
        OffThreadLookup::run<bool>(
            this, [path] { return PlivonKit::PathLookup::isDirectory(path); },
            [this, preparation, folder, finish](bool) {
                // Answered, a folder or not: Qt's own lookup of it answers as quickly now.
                rememberedFoldersLookedUp_.erase(folder);
                preparation->waiting.removeOne(folder);
                if (preparation->waiting.isEmpty()) {
                    finish();
                }
            });
    }
    QTimer::singleShot(rememberedFolderPatienceMs, this, finish);
}

void SystemDesktopServices::beginOpenPanel(const OpenPanelRequest& request, QObject* context,
    PanelCompletion completion)
{
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    // Answered once the panel is done, or at once (from the event loop) when it could not be made.
    auto answer = std::make_shared<PanelCompletion>(
        [hasContext, guard, completion = std::move(completion)](std::optional<PlivonKit::Url> choice) {
            if ((!hasContext || guard) && completion) {
                completion(std::move(choice));
            }
        });
    prepareQtsMemory(request.startDirectory, [this, request, answer](const QString& failure) {
        if (!failure.isEmpty()) {
            QMetaObject::invokeMethod(
                this,
                [this, failure, answer] {
                    showCriticalAlert(panelMemoryAlert(failure));
                    (*answer)(std::nullopt);
                },
                Qt::QueuedConnection);
            return;
        }
        QFileDialog* panel = makeOpenPanel(request, parentWindow_).release();
        const bool folders = request.selects == OpenPanelRequest::Selects::folders;
        connect(panel, &QDialog::finished, panel, [panel, folders, answer](int result) {
            const auto choice = result == QDialog::Accepted ? chosenURL(*panel, folders) : std::nullopt;
            panel->deleteLater();
            (*answer)(choice);
        });
        panel->open();
    });
}

std::optional<PlivonKit::Url> SystemDesktopServices::runOpenPanel(const OpenPanelRequest& request)
{
    if (modalPanelStarting_) {
        return std::nullopt; // the panel asked for before is on its way
    }
    // Modal: the lookups of what Qt remembers are waited for here, at most for the patience.
    std::optional<QString> failure;
    QEventLoop waiting;
    modalPanelStarting_ = true;
    prepareQtsMemory(request.startDirectory, [&failure, &waiting](const QString& reason) {
        failure = reason;
        waiting.quit();
    });
    if (!failure) {
        waiting.exec();
    }
    modalPanelStarting_ = false;
    if (!failure->isEmpty()) {
        showCriticalAlert(panelMemoryAlert(*failure));
        return std::nullopt;
    }
    auto panel = makeOpenPanel(request, parentWindow_);
    if (panel->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return chosenURL(*panel, request.selects == OpenPanelRequest::Selects::folders);
}

AlertText SystemDesktopServices::noBrowserAlert()
{
    return {QStringLiteral("No web browser was found."),
            QStringLiteral("Install a web browser, or choose one as the default application for web pages.")};
}

bool SystemDesktopServices::openURL(const QUrl& url)
{
    if (url.isLocalFile()) {
        return QDesktopServices::openUrl(url);
    }
    // The desktop's opener answers yes even where it then finds no program and nothing shows: ask first.
    const bool handled = !schemeHandler_ || schemeHandler_(url.scheme());
    if (handled && QDesktopServices::openUrl(url)) {
        return true;
    }
    desktopLogger().info(("no program opens " + url.toString(QUrl::RemoveUserInfo)).toStdString());
    showCriticalAlert(noBrowserAlert());
    return false;
}

void SystemDesktopServices::revealFiles(const std::vector<PlivonKit::Url>& files)
{
    if (files.empty()) {
        return;
    }
    if (!bus_.isConnected()) {
        desktopLogger().info("no session bus: opening the files' folders");
        openFolders(files);
        return;
    }
    QStringList uris;
    for (const auto& file : files) {
        uris.append(toQUrl(file).toString(QUrl::FullyEncoded));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, fileManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, files](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            desktopLogger().info(("the file manager did not show the files (" + reply.error().name() + "): opening their folders")
                              .toStdString());
            openFolders(files);
        }
    });
}

void SystemDesktopServices::openFolders(const std::vector<PlivonKit::Url>& files)
{
    std::vector<std::string> folders;
    for (const auto& file : files) {
        std::string folder = file.deletingLastPathComponent().path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    }
    QList<QUrl> urls;
    for (const auto& folder : folders) {
        urls.append(QUrl::fromLocalFile(QFile::decodeName(folder.c_str())));
    }
    const std::optional<DefaultApplication> application = folderApplication_ ? folderApplication_() : std::nullopt;
    if (application && !application->isThisApplication && application->open && application->open(urls)) {
        return;
    }
    if (application) {
        desktopLogger().info(("the folders' application " + application->desktopId +
                       (application->isThisApplication ? " is this one" : " did not start"))
                          .toStdString());
    } else {
        desktopLogger().info("no application opens folders");
    }
    showCriticalAlert(noFileManagerAlert(application && application->isThisApplication));
}

void SystemDesktopServices::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void SystemDesktopServices::noteRecentDocument(const PlivonKit::Url& file)
{
    const QByteArray native = QByteArray::fromStdString(file.path());
    const QString path = QFile::decodeName(native);
    // The list is kept as text: a name that is not UTF-8 would be noted as another file, which is not there.
    if (QFile::encodeName(path) != native) {
        desktopLogger().info("not noted among the recent documents, as its name is not UTF-8: " + file.path());
        return;
    }
    recentDocuments_.add(path);
}

std::vector<PlivonKit::Url> SystemDesktopServices::recentDocuments()
{
    std::vector<PlivonKit::Url> files;
    for (const QString& path : recentDocuments_.documents()) {
        files.push_back(PlivonKit::Url::fileURL(QFile::encodeName(path).toStdString(), false));
    }
    return files;
}

void SystemDesktopServices::clearRecentDocuments()
{
    recentDocuments_.clear();
}

BuildInfo SystemDesktopServices::buildInfo() const
{
    return BuildInfo::current();
}

std::optional<QString> SystemDesktopServices::environmentValue(const QString& name) const
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(key.constData());
}

} // namespace Plivon
