#pragma once
// One running player per user. The first launch listens on a local socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder of ours); a later launch connects, hands over the absolute paths it was
// given and ends, and the running player is asked to open them and come to the front. A launch without files only
// asks for the front. A player that is busy (still starting, or loading) answers late: the later launch waits for
// it as long as its connection stays open, up to a patience of a minute, and never starts a second player beside
// it; should the player end before it answers, the launch takes its place. A launch that gave up waiting has told
// its user so: the player, when it gets to the request (a player that was stopped and goes on, say), drops it.
//
// Lifecycle: construct with the socket's path, call start() once, right after the application object exists.
// As primary the object listens until it is destroyed (which removes the socket); it emits activationRequested on
// the main thread for each well-formed request. A socket left by a crashed player is removed and never blocks a
// start; starting and handing over run under a lock file beside the socket, so two launches at once cannot both
// become primary.
//
// The request is one length-prefixed list: the 8 bytes "PLVOPEN1", a 32-bit big-endian count, then per path a
// 32-bit big-endian byte length and that many bytes, the path as the file system names it (not always UTF-8). The
// primary answers one byte "K" once it has read a whole request; the launch, still there, confirms with one byte
// "Y", and only then does the primary act on it. A launch that gave up has closed its end, so the request is dropped
// with one log line. Only the user's own processes may connect (the socket is private and the peer's user is
// checked); a message that is not one well-formed list (bad header, counts or lengths over the caps, a path that is
// not absolute or holds a NUL, bytes after the list, a sender that stops or stalls, a confirmation that is not "Y")
// is dropped with one log line.

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace Plivon {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,    ///< this process runs the player and listens for later launches
        handedOff,  ///< a running player took the request: this process ends with status 0
        standalone, ///< neither (logged): this process runs on its own
        unanswered, ///< a player runs but did not answer within the patience (logged): this process ends with status 1
    };

    /// Caps of one request.
    static constexpr int maximumPaths = 1024;
    static constexpr int maximumPathBytes = 4096;
    static constexpr int maximumRequestBytes = 1024 * 1024;
    /// How long either side waits for the other before it gives up on a connection or a lock, or, for a later
    /// launch, before it logs that the player is busy.
    static constexpr int timeoutMs = 5000;
    /// How long a later launch waits for a busy player's answer.
    static constexpr int defaultAnswerPatienceMs = 60000;

    /// `answerPatienceMs`: how long a later launch waits for the running player's answer.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr,
                            int answerPatienceMs = defaultAnswerPatienceMs);
    ~SingleInstance() override;

    /// $XDG_RUNTIME_DIR/com.zobrant.Plivon.socket when that folder is private to the user (and the path fits a
    /// socket address), else the same name in a private folder of ours below the temporary folder; empty when no
    /// private folder can be had.
    static QString defaultSocketPath();

    /// Hands `absolutePaths` to a running player, or becomes the one that runs. Call once.
    Role start(const QByteArrayList& absolutePaths);
    /// As primary: stops listening and removes the socket, so that a later launch becomes primary at once (the
    /// destructor does the same, for a process that ends without destructors).
    void stopListening();

    const QString& socketPath() const { return socketPath_; }

    /// The request for paths. Relative paths, paths over the length cap and paths beyond the count or size caps
    /// are left out (logged).
    static QByteArray encodeRequest(const QByteArrayList& absolutePaths);

    enum class Parse {
        incomplete, ///< a prefix of a well-formed request: wait for more
        complete,   ///< exactly one well-formed request
        malformed,  ///< anything else
    };
    /// Reads a request; `paths` is filled when complete, `error` says why when malformed.
    static Parse parseRequest(const QByteArray& bytes, QByteArrayList& paths, QString& error);

Q_SIGNALS:
    /// A later launch asks to open these absolute paths (none: only to come to the front). Emitted from the event
    /// loop, never from inside start().
    void activationRequested(const QByteArrayList& paths);

private:
    enum class HandOff {
        taken,      ///< the player answered
        gone,       ///< the player closed the connection without an answer (it ended)
        unanswered, ///< the connection stayed open past the patience
        failed,     ///< the player answered something else
    };
    /// Sends the request over a connected socket, waits for the answer and confirms it.
    HandOff handOff(QLocalSocket& socket, const QByteArrayList& absolutePaths);
    bool listen();
    void acceptConnections();

    QString socketPath_;
    int answerPatienceMs_;
    QLocalServer* server_ = nullptr;
    bool started_ = false;
};

} // namespace Plivon
