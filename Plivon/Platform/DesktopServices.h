#pragma once
// What the application asks of the desktop: the critical alert, open panels, opening a web address, showing files
// in the file manager, the clipboard, the recent documents, what the build says about itself, and the environment.
// The shell and the views reach the desktop only through this interface, so their tests hand in a recording fake
// (tests/support/app/RecordingDesktopServices.h); SystemDesktopServices is the real one.
//
// Every call is made on the main thread. File locations are PlivonKit::Url values, whose text is not
// percent-encoded; whatever leaves the process goes through QUrl::fromLocalFile.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "PlivonKit/Platform/Url.h"

namespace Plivon {

/// The texts of the critical alert for an error.
struct AlertText {
    /// The error's description.
    QString messageText;
    /// The failure reason (empty when there is none), then "\n\n" and the recovery suggestion when there is one.
    QString informativeText;

    /// The texts for an error: a PlivonKit::LocalizedError gives its three texts; any other exception gives its
    /// what() as the description and no informative text.
    static AlertText forError(const std::exception& error);
    /// The same for a captured exception (as carried from a worker); an exception of no std::exception type gives
    /// a generic description.
    static AlertText forError(const std::exception_ptr& error);

    struct Failure;
    /// One alert for several failures: the alert itself for one; for more, "N files or folders couldn't be opened."
    /// with one line per failure (its name, unless its message already holds it, and its message), at most
    /// `listedFailures` of them and then how many more there are.
    static AlertText forFailures(const std::vector<Failure>& failures);
    static constexpr size_t listedFailures = 10;

    bool operator==(const AlertText&) const = default;
};

/// One failure among several: what failed (a file or folder name; empty when unknown) and its alert.
struct AlertText::Failure {
    QString name;
    AlertText text;
};

/// How an open panel is set up.
struct OpenPanelRequest {
    enum class Selects {
        files,   ///< one existing file
        folders, ///< one existing folder
    };

    /// The panel's title.
    QString title;
    /// The line that says what to choose; shown where the panel has room for it.
    QString message;
    /// The confirming button's text; empty: the panel's own ("Open").
    QString prompt;
    Selects selects = Selects::files;
    /// Media types a chosen file must have (shared-mime-info names); empty: any file.
    QStringList mimeTypeFilters;
    /// The folder the panel starts in, looked up off the GUI thread; empty: the user's home folder.
    QString startDirectory;

    /// The panel for one cue sheet: "Choose a cue sheet file".
    static OpenPanelRequest cueSheet();
    /// The panel for a folder of audio files: "Choose a folder with audio files".
    static OpenPanelRequest audioFolder();
    /// The panel that asks for access to a cue sheet's folder (inside the sandbox), starting at that folder.
    static OpenPanelRequest grantFolderAccess(const QString& proposedFolder);

    bool operator==(const OpenPanelRequest&) const = default;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    /// The chosen file or folder, or absent when the panel was cancelled.
    using PanelCompletion = std::function<void(std::optional<PlivonKit::Url>)>;

    /// Shows a critical alert with one "OK" button and waits until it is dismissed (a modal dialog).
    virtual void showCriticalAlert(const AlertText& text) = 0;
    /// The alert for an error (AlertText::forError).
    void showErrorAlert(const std::exception& error) { showCriticalAlert(AlertText::forError(error)); }

    /// Shows an open panel without blocking. The panel starts in `request.startDirectory`, which the caller has
    /// looked up off the GUI thread, or in the user's home folder: never in a folder of its own remembering. What
    /// the panel remembers of earlier ones and would look up as it is made is looked up off the GUI thread first, so
    /// the panel may come a moment after this call. `completion` runs later on the main thread, once, with the
    /// choice or absent on cancel (or when no panel could be made); never when `context` has been destroyed by
    /// then, and never from inside this call.
    virtual void beginOpenPanel(const OpenPanelRequest& request, QObject* context, PanelCompletion completion) = 0;
    /// Shows an open panel modally and answers the choice, absent on cancel; what it remembers is looked up as for
    /// beginOpenPanel, waiting in the event loop.
    virtual std::optional<PlivonKit::Url> runOpenPanel(const OpenPanelRequest& request) = 0;

    /// Hands a web address (or any URL) to the desktop's default handler; false when none takes it.
    virtual bool openURL(const QUrl& url) = 0;

    /// Shows the files selected in the file manager (they are not checked first): through the desktop's
    /// org.freedesktop.FileManager1 service, or, where none answers, by opening their folders with the desktop's
    /// application for folders, never with this one; without such an application, an alert says so.
    virtual void revealFiles(const std::vector<PlivonKit::Url>& files) = 0;

    /// Replaces the clipboard's contents with plain text.
    virtual void setClipboardText(const QString& text) = 0;

    /// Notes a cue sheet that loaded in the desktop's recent documents.
    virtual void noteRecentDocument(const PlivonKit::Url& file) = 0;
    /// Our recent documents, newest first, as listed: whether each still exists is not looked up (a lookup on a share
    /// that lost its server would hold the window); the caller checks them off the GUI thread.
    virtual std::vector<PlivonKit::Url> recentDocuments() = 0;
    /// Takes our documents out of the recent documents.
    virtual void clearRecentDocuments() = 0;

    /// What the build says about the program.
    virtual BuildInfo buildInfo() const = 0;

    /// The value of an environment variable; absent when the variable is not set (an empty value is set).
    virtual std::optional<QString> environmentValue(const QString& name) const = 0;
};

/// A file URL for a core URL: the path percent-encoded as URLs require.
QUrl toQUrl(const PlivonKit::Url& url);

} // namespace Plivon
