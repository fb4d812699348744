/*
 * Decides at launch whether this process runs the player or passes its paths to one already
 * running, over a local Unix socket whose path defaultSocketPath picks. start() connects under a
 * lock file beside the socket: a missing or refusing server makes this process listen, and a live
 * one is sent the request built by encodeRequest through handOff, which waits in short slices for
 * one acknowledgement byte and replies with a confirmation byte. On the listening side,
 * acceptConnections keeps a shared Exchange per connection, fed by readyRead, by disconnected and
 * by a timer, and reparses its growing buffer with parseRequest until the request is complete or
 * malformed. Only after the confirmation arrives is activationRequested queued onto the event
 * loop.
 */
#include "Plivon/Platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

#include "Plivon/Platform/ApplicationIdentity.h"

namespace Plivon {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("SingleInstance");
    return instance;
}

// magicSize must equal the header's length without the literal's terminating NUL, because
// QByteArray(magic, magicSize) and the offset of the count both depend on it.
constexpr char magic[] = "PLVOPEN1";
constexpr qsizetype magicSize = 8;
constexpr char acknowledgement = 'K';
constexpr char confirmation = 'Y';

/// A folder only the user can enter: a real directory (not a link), owned by the user, closed to everyone else.
bool isPrivateFolder(const QByteArray& path)
{
    // lstat rather than stat: a symbolic link is not a directory, so it is refused instead of
    // followed. The mask 077 demands that no group or other permission bit is set.
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

bool fitsSocketAddress(const QString& path)
{
    // Strictly less than sun_path's size, which leaves room for the terminating NUL that a socket
    // address path needs.
    return QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

bool peerIsThisUser(const QLocalSocket& socket)
{
    // SO_PEERCRED gives the uid of the process at the other end of a connected Unix socket; a
    // failed call counts as another user.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size)
        == 0
        && credentials.uid == ::getuid();
}

quint32 readBigEndian32(const QByteArray& bytes, qsizetype at)
{
    // Callers make sure four bytes follow `at`; parseRequest checks the remaining length before
    // each read.
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

void appendBigEndian32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

/// "1 path", "2 paths".
std::string pathCount(size_t count)
{
    // For example, 1 gives "1 path" and 3 gives "3 paths".
    return std::to_string(count) + (count == 1 ? " path" : " paths");
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent, int answerPatienceMs)
    : QObject(parent), socketPath_(std::move(socketPath)), answerPatienceMs_(answerPatienceMs)
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
}

void SingleInstance::stopListening()
{
    if (server_ != nullptr) {
        server_->close();
    }
}

QString SingleInstance::defaultSocketPath()
{
    const QString name = QString::fromLatin1(applicationId) + QStringLiteral(".socket");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is absolute, private in the sense of
    // isPrivateFolder, and leaves room for the socket name; otherwise the folder below the
    // temporary folder is tried.
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime)) {
        const QString path = QFile::decodeName(runtime) + QLatin1Char('/') + name;
        if (fitsSocketAddress(path)) {
            return path;
        }
    }
    // One folder per uid: uid 1000 gives <temp>/plivon-1000. The result of mkdir is not checked,
    // because a folder that already exists is accepted if it passes the private check that
    // follows; one owned by another user or open to others fails that check.
    const QString folder = QDir::tempPath() + QStringLiteral("/plivon-") + QString::number(::getuid());
    const QByteArray nativeFolder = QFile::encodeName(folder);
    ::mkdir(nativeFolder.constData(), 0700);
    if (!isPrivateFolder(nativeFolder)) {
        logger().error(("no private folder for the single-instance socket: " + folder).toStdString());
        return {};
    }
    const QString path = folder + QLatin1Char('/') + name;
    // Empty when the path would not fit a socket address, and start() then runs standalone.
    return fitsSocketAddress(path) ? path : QString();
}

QByteArray SingleInstance::encodeRequest(const QByteArrayList& absolutePaths)
{
    // The count starts as a placeholder 0, because only the loop knows how many paths pass the
    // caps.
    QByteArray request(magic, magicSize);
    appendBigEndian32(request, 0);
    quint32 count = 0;
    int dropped = 0;
    for (const QByteArray& bytes : absolutePaths) {
        // Each check mirrors a refusal in parseRequest, so the request built here parses as
        // complete. The size check counts the 4-byte length prefix: with the 12-byte header and
        // one 100-byte path, the request is 116 bytes.
        if (!bytes.startsWith('/') || bytes.size() > maximumPathBytes || bytes.contains('\0')
            || count >= static_cast<quint32>(maximumPaths) || request.size() + 4 + bytes.size() > maximumRequestBytes) {
            ++dropped;
            continue;
        }
        appendBigEndian32(request, static_cast<quint32>(bytes.size()));
        request.append(bytes);
        ++count;
    }
    // Overwrites the placeholder count in place, right after the header's 8 bytes.
    qToBigEndian(count, request.data() + magicSize);
    if (dropped > 0) {
        logger().error("open request: " + std::to_string(dropped) + " of " + pathCount(absolutePaths.size())
            + " left out (not absolute, holding a NUL byte, or over the request's caps)");
    }
    return request;
}

SingleInstance::Parse SingleInstance::parseRequest(const QByteArray& bytes, QByteArrayList& paths, QString& error)
{
    // Checked first, so a buffer that keeps growing is cut off at the cap instead of waiting
    // forever as incomplete.
    if (bytes.size() > maximumRequestBytes) {
        error = QStringLiteral("larger than %1 bytes").arg(maximumRequestBytes);
        return Parse::malformed;
    }
    const qsizetype headerSize = magicSize + 4;
    // A buffer shorter than the header may still be a prefix of it: "PLV" is incomplete, "PLX" is
    // malformed at once, and an empty buffer is incomplete.
    if (bytes.size() < magicSize) {
        if (QByteArray(magic, magicSize).startsWith(bytes)) {
            return Parse::incomplete;
        }
        error = QStringLiteral("no request header");
        return Parse::malformed;
    }
    if (!bytes.startsWith(QByteArray(magic, magicSize))) {
        error = QStringLiteral("no request header");
        return Parse::malformed;
    }
    if (bytes.size() < headerSize) {
        return Parse::incomplete;
    }
    const quint32 count = readBigEndian32(bytes, magicSize);
    // The declared count is refused before any path is read, even when the path bytes have not
    // arrived yet.
    if (count > static_cast<quint32>(maximumPaths)) {
        error = QStringLiteral("%1 paths, more than %2").arg(count).arg(maximumPaths);
        return Parse::malformed;
    }
    QByteArrayList parsed;
    qsizetype at = headerSize;
    for (quint32 index = 0; index < count; ++index) {
        // Each length field and each path is measured against the bytes received so far; a
        // shortfall is incomplete rather than malformed, because more may still arrive.
        if (bytes.size() - at < 4) {
            return Parse::incomplete;
        }
        const quint32 length = readBigEndian32(bytes, at);
        at += 4;
        if (length == 0 || length > static_cast<quint32>(maximumPathBytes)) {
            error = QStringLiteral("path %1 has a length of %2 bytes").arg(index + 1).arg(length);
            return Parse::malformed;
        }
        if (bytes.size() - at < static_cast<qsizetype>(length)) {
            return Parse::incomplete;
        }
        const QByteArray path = bytes.mid(at, length);
        at += length;
        if (path.contains('\0')) {
            error = QStringLiteral("path %1 holds a NUL byte").arg(index + 1);
            return Parse::malformed;
        }
        if (!path.startsWith('/')) {
            error = QStringLiteral("path %1 is not an absolute path").arg(index + 1);
            return Parse::malformed;
        }
        parsed.append(path);
    }
    // Leftover bytes make the message malformed: the buffer must hold exactly one request.
    if (at != bytes.size()) {
        error = QStringLiteral("%1 bytes after the list").arg(bytes.size() - at);
        return Parse::malformed;
    }
    // `paths` is assigned only when the request is complete, so callers find it untouched when it
    // is incomplete or malformed.
    paths = std::move(parsed);
    return Parse::complete;
}

SingleInstance::Role SingleInstance::start(const QByteArrayList& absolutePaths)
{
    Q_ASSERT(!started_);
    started_ = true;
    if (socketPath_.isEmpty()) {
        logger().error("no socket for a single instance: running on its own");
        return Role::standalone;
    }
    // A player that ends while it is being asked leaves its place to this launch: ask once more, and the socket
    // it left is then found dead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The lock is taken anew on each attempt, and a failed tryLock is only logged: the launch
        // goes on without the lock.
        QLockFile lock(socketPath_ + QStringLiteral(".lock"));
        if (!lock.tryLock(timeoutMs)) {
            logger().error(
                ("the single-instance lock is held elsewhere; going on without it: " + socketPath_).toStdString());
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        // Only a missing socket or a refused connection means that nobody listens, and only then
        // is the socket taken over; any other connection error leaves this process standalone and
        // leaves the socket alone.
        if (!socket.waitForConnected(timeoutMs)) {
            const auto error = socket.error();
            if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
                // listen() runs while the lock is still held, so a launch arriving meanwhile waits
                // until this process listens.
                return listen() ? Role::primary : Role::standalone;
            }
            logger().error(("cannot reach the running player: " + socket.errorString()).toStdString());
            return Role::standalone;
        }
        // A player runs: there is nothing left to decide under the lock, however long the player takes to answer.
        lock.unlock();
        switch (handOff(socket, absolutePaths)) {
        case HandOff::taken:
            return Role::handedOff;
        case HandOff::unanswered:
            return Role::unanswered;
        case HandOff::failed:
            return Role::standalone;
        case HandOff::gone:
            // On gone the loop tries once more; by then the socket of the player that ended is
            // expected to be missing or refused.
            break;
        }
    }
    logger().error("the running player ended twice while it was being asked: running on its own");
    return Role::standalone;
}

SingleInstance::HandOff SingleInstance::handOff(QLocalSocket& socket, const QByteArrayList& absolutePaths)
{
    // The waits run in 250 ms slices, so patient() can check the connection and the elapsed time
    // between them.
    constexpr int pollMs = 250;
    QElapsedTimer waited;
    waited.start();
    bool toldBusy = false;
    // Whether to go on waiting: the player may be busy (starting, loading a disc) as long as the connection holds.
    const auto patient = [&] {
        if (socket.state() != QLocalSocket::ConnectedState) {
            return false;
        }
        // The busy notice is logged once, after timeoutMs (5 s); the wait itself goes on until
        // answerPatienceMs_, 60 s by default.
        if (!toldBusy && waited.elapsed() >= timeoutMs) {
            toldBusy = true;
            logger().info("the running player is busy; waiting for its answer");
        }
        return waited.elapsed() < answerPatienceMs_;
    };
    const auto stopped = [&] {
        if (socket.state() != QLocalSocket::ConnectedState) {
            logger().info("the running player ended before it answered");
            return HandOff::gone;
        }
        // 60000 is logged as "60 s", 1500 as "1500 ms".
        const std::string patience = answerPatienceMs_ % 1000 == 0 ? std::to_string(answerPatienceMs_ / 1000) + " s"
                                                                    : std::to_string(answerPatienceMs_) + " ms";
        logger().error("the running player did not answer within " + patience
                       + ": not starting another player beside it");
        return HandOff::unanswered;
    };

    const QByteArray request = encodeRequest(absolutePaths);
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(pollMs) && !patient()) {
            return stopped();
        }
    }
    while (socket.bytesAvailable() < 1) {
        // bytesAvailable is checked again after a timed-out wait, because the byte may have
        // arrived within the same slice.
        if (!socket.waitForReadyRead(pollMs) && socket.bytesAvailable() < 1 && !patient()) {
            return stopped();
        }
    }
    // Anything but exactly the acknowledgement byte is failed, so this launch runs standalone.
    if (socket.read(1) != QByteArray(1, acknowledgement)) {
        logger().error("the running player did not confirm the request");
        return HandOff::failed;
    }
    // This launch is still here to say so: the player may act on the request. A player that acted on the answer
    // alone (an older one) has closed its end by now; it has the request all the same.
    socket.write(QByteArray(1, confirmation));
    // When flush wrote nothing, one blocking wait of up to timeoutMs gives the confirmation a
    // chance to leave before this process ends.
    if (!socket.flush()) {
        socket.waitForBytesWritten(timeoutMs);
    }
    // What went: paths that cannot be sent were left out of the request.
    logger().info("handed " + pathCount(readBigEndian32(request, magicSize)) + " to the running player");
    return HandOff::taken;
}

bool SingleInstance::listen()
{
    // Nobody answers at the socket: what is left there is a crashed player's.
    QLocalServer::removeServer(socketPath_);
    // UserAccessOption restricts the socket file to the user; the peer's uid is still checked on
    // each connection.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        logger().error(("cannot listen for later launches (" + server_->errorString() + "): running on its own")
                           .toStdString());
        // On failure server_ is deleted and reset, so stopListening and the destructor find
        // nothing to close.
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    // Takes every queued connection, since one newConnection signal can stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            logger().error("open request from another user ignored");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One exchange: the request, the answer, the launch's confirmation.
        struct Exchange {
            enum class Phase { request, confirmation, finished };
            Phase phase = Phase::request;
            QByteArray buffer;
            QByteArrayList paths;
        };
        // The exchange is shared by the readyRead handler, the disconnected handler and the timer,
        // which outlive this loop pass; each holds its own pointer.
        auto exchange = std::make_shared<Exchange>();
        // The phase is set to finished before the abort, so data or a disconnect that follows
        // changes nothing more.
        const auto finish = [socket, exchange](const std::string& dropped) {
            exchange->phase = Exchange::Phase::finished;
            logger().error(dropped);
            socket->abort();
        };
        const auto receive = [this, socket, exchange, finish] {
            switch (exchange->phase) {
            case Exchange::Phase::finished:
                // Bytes after the end of the exchange are read and thrown away, so they do not
                // keep readyRead firing.
                socket->readAll();
                return;
            case Exchange::Phase::request: {
                exchange->buffer.append(socket->readAll());
                QString error;
                switch (parseRequest(exchange->buffer, exchange->paths, error)) {
                case Parse::incomplete:
                    return;
                case Parse::malformed:
                    finish(("open request ignored: " + error).toStdString());
                    return;
                case Parse::complete:
                    exchange->phase = Exchange::Phase::confirmation;
                    // The acknowledgement goes out only after a whole, well-formed request; the
                    // paths wait in the exchange for the confirmation.
                    socket->write(QByteArray(1, acknowledgement));
                    socket->flush();
                    return;
                }
                return;
            }
            case Exchange::Phase::confirmation: {
                const QByteArray answer = socket->readAll();
                // An empty read keeps the phase until the byte arrives.
                if (answer.isEmpty()) {
                    return;
                }
                // A longer answer, or another byte, drops the request.
                if (answer != QByteArray(1, confirmation)) {
                    finish("open request ignored: the sender did not confirm it");
                    return;
                }
                exchange->phase = Exchange::Phase::finished;
                socket->disconnectFromServer();
                // The queued lambda captures this list by value, so it still has its paths after
                // the socket and the exchange are gone.
                const QByteArrayList paths = exchange->paths;
                logger().info("open request with " + pathCount(static_cast<size_t>(paths.size())));
                // Emitted from the event loop: a receiver may open a modal dialog, which must not run inside
                // this socket's handler.
                QMetaObject::invokeMethod(
                    this, [this, paths] { Q_EMIT activationRequested(paths); }, Qt::QueuedConnection);
                return;
            }
            }
        };
        // What came before the end is read first: a launch's confirmation may arrive together with its end.
        connect(socket, &QLocalSocket::disconnected, socket, [socket, exchange, finish, receive] {
            if (socket->bytesAvailable() > 0) {
                receive();
            }
            // A phase still short of finished means the sender left too early; a finished exchange
            // ends quietly.
            switch (exchange->phase) {
            case Exchange::Phase::request:
                finish("open request ignored: the sender stopped before a whole request");
                break;
            case Exchange::Phase::confirmation:
                finish("open request dropped: the launch gave up waiting for the answer");
                break;
            case Exchange::Phase::finished:
                break;
            }
            socket->deleteLater();
        });
        // receive uses this object as its context, so it is disconnected when the object is
        // destroyed; the disconnected handler uses the socket instead.
        connect(socket, &QLocalSocket::readyRead, this, receive);
        // One timer of timeoutMs covers the whole exchange, request and confirmation together;
        // since the socket is its context, it does not fire once the socket is deleted.
        QTimer::singleShot(timeoutMs, socket, [exchange, finish] {
            if (exchange->phase != Exchange::Phase::finished) {
                finish("open request ignored: the sender stalled");
            }
        });
        // Bytes that arrived before readyRead was connected raise no signal of their own, so they
        // are read here at once.
        if (socket->bytesAvailable() > 0) {
            receive();
        }
    }
}

} // namespace Plivon
