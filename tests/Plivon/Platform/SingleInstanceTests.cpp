// One player per user: later launches of the real plivon program hand their files to the running player (this
// test process, or another plivon) over the socket in their runtime folder, as the bytes they were given; stale
// sockets and garbage are survived, and a request whose launch gave up waiting is dropped.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Plivon/Platform/SingleInstance.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/QtPath.h"

using PlivonTest::qpath;

namespace {

using Plivon::SingleInstance;

// Packs a value as four bytes, most significant first, as the request format stores counts and
// lengths; 1324 (0x52C), for example, becomes 00 00 05 2C.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

/// A request written by hand, for paths as raw bytes.
QByteArray request(const std::vector<QByteArray>& paths)
{
    // Lays out a request by hand: the 8-byte header, a 32-bit path count, then each path as a
    // 32-bit length and its bytes, with no terminator. request({"/a"}) is 8 + 4 + 4 + 2 = 18
    // bytes. It skips encodeRequest, which leaves out relative and overlong paths, so the
    // malformed cases can still be built.
    QByteArray bytes("PLVOPEN1");
    bytes += bigEndian32(static_cast<quint32>(paths.size()));
    for (const QByteArray& path : paths) {
        bytes += bigEndian32(static_cast<quint32>(path.size())) + path;
    }
    return bytes;
}

/// The paths of an activation request, as text (for names that are UTF-8).
QStringList textsOf(const QList<QVariant>& request)
{
    QStringList texts;
    // request[0] is the first argument of activationRequested as the spy recorded it. Bytes that
    // are not UTF-8 would not survive fromUtf8, so the test of such names compares the byte lists
    // instead.
    for (const QByteArray& path : request[0].value<QByteArrayList>()) {
        texts.append(QString::fromUtf8(path));
    }
    return texts;
}

/// A shell word that expands to exactly these bytes (QProcess would pass arguments through text).
QString shellWord(const QByteArray& bytes)
{
    // Each byte becomes an escape that printf turns back into that byte. The surrounding double
    // quotes keep the command substitution one word, so spaces in a path do not split it.
    QString word = "\"$(printf '";
    for (const char byte : bytes) {
        // Pads to three octal digits, so 'A' (65) gives \101. The cast to unsigned char keeps
        // bytes above 0x7F positive, so 0xFF gives \377 rather than a negative number.
        word += QString("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QChar('0'));
    }
    return word + "')\"";
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // The runtime folder is made owner-only because the socket-location test shows that a folder
    // others can read is passed over for a fallback; without this, the launched program would not
    // use this folder, and the test and the program would miss each other.
    SingleInstanceTest()
    {
        std::filesystem::create_directories(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        // The relative-path tests use this folder as the working directory of a launch.
        std::filesystem::create_directories(dir / "music/albums");
    }
    ~SingleInstanceTest() override
    {
        // Any launch still running is killed here, so no player outlives its test or holds the
        // socket into the next one.
        for (auto& player : players_) {
            if (player->state() != QProcess::NotRunning) {
                player->kill();
                player->waitForFinished(10000);
            }
        }
    }

    std::filesystem::path runtime() const { return dir / "runtime"; }
    // This must be the path the launched program derives from XDG_RUNTIME_DIR, so that a
    // SingleInstance here and one in a launch meet on the same socket.
    QString socketPath() const { return qpath(runtime() / "com.zobrant.Plivon.socket"); }

    /// Starts the real program with a runtime folder of this test, offscreen, logging at info.
    QProcess& launch(const QStringList& arguments, const QString& workingDirectory = {},
                     const QString& program = PLIVON_PROGRAM)
    {
        // The configuration and data folders point into the temporary folder, so a launch touches
        // no real settings. Offscreen means no display is needed. Logging at info writes the lines
        // the tests search for to standard error.
        auto player = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", qpath(runtime()));
        environment.insert("XDG_CONFIG_HOME", qpath(dir / "config"));
        environment.insert("XDG_DATA_HOME", qpath(dir / "data"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("PLIVON_AUDIO_DEVICE", "null");
        environment.insert("PLIVON_LOG", "info");
        player->setProcessEnvironment(environment);
        // An empty working directory means the root of the temporary folder, which is what
        // relative arguments are expected to resolve against.
        player->setWorkingDirectory(workingDirectory.isEmpty() ? qpath(dir.path()) : workingDirectory);
        player->setProgram(program);
        player->setArguments(arguments);
        player->start();
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a reference.
        EXPECT_TRUE(player->waitForStarted(10000));
        // The vector owns each process through unique_ptr, so the returned reference stays valid
        // when the vector grows.
        players_.push_back(std::move(player));
        return *players_.back();
    }

    /// Starts the real program with arguments given as bytes, through the shell.
    QProcess& launchWithBytes(const QByteArrayList& arguments, const QString& workingDirectory = {})
    {
        // With sh -c, "$0" is the first argument after the script, here the program. exec replaces
        // the shell, so the QProcess's pid, kill and exit code are the program's own.
        QString script = "exec \"$0\"";
        for (const QByteArray& argument : arguments) {
            script += " " + shellWord(argument);
        }
        return launch({"-c", script, PLIVON_PROGRAM}, workingDirectory, "/bin/sh");
    }

    /// Waits, with the event loop running (this process may be the player that must answer), for a launch to end.
    static bool finishes(QProcess& player, int timeoutMs = 30000)
    {
        // qWaitFor keeps handling events while it polls. A blocking waitForFinished would stop a
        // SingleInstance in this process from answering, and the launch would then wait out its
        // patience.
        return QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, timeoutMs);
    }

    /// Waits until a player launched as the first one listens.
    bool listening() const
    {
        // Only an existing socket file is checked, so this tells a new player apart only where no
        // socket file was left behind before.
        return QTest::qWaitFor([&] { return QFileInfo::exists(socketPath()); }, 30000);
    }

    // readAllStandardError drains the buffer, so a later call returns only the output that came
    // after.
    static QString logOf(QProcess& player) { return QString::fromUtf8(player.readAllStandardError()); }

    PlivonTest::TempDir dir;

private:
    std::vector<std::unique_ptr<QProcess>> players_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsOverItsPathsMadeAbsoluteAndExits)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    const QString cwd = qpath(dir / "music/albums");
    // These cover a relative name, ".." with spaces and symbols, "." inside an absolute path, and
    // a trailing slash; only the last two are normalised away.
    QProcess& second = launch({"Disc 1.cue", "../Für Elise #2 100%.cue", "/elsewhere/./x.cue", "sub/"}, cwd);
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << logOf(second).toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    // Made absolute by text: a launch looks nothing up, and ".." is resolved by the player as it checks the path.
    EXPECT_EQ(textsOf(requests[0]),
        (QStringList{cwd + "/Disc 1.cue", cwd + "/../Für Elise #2 100%.cue", "/elsewhere/x.cue", cwd + "/sub"}));
}

TEST_F(SingleInstanceTest, ALaunchWithoutFilesOnlyAsksToComeToTheFront)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    QProcess& second = launch({});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << logOf(second).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(textsOf(requests[0]), QStringList{});
}

TEST_F(SingleInstanceTest, ManyFilesArriveInOrderUpToTheCap)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    // The expected log text spells out 1324, so the second round holds only while maximumPaths is
    // 1024.
    for (const int count : {1000, SingleInstance::maximumPaths + 300}) {
        SCOPED_TRACE(count);
        // The spy is cleared so that index 0 is always this round's request.
        requests.clear();
        QStringList arguments;
        for (int index = 0; index < count; ++index) {
            arguments.append(QString("Disc %1 with a rather long name to make the request bigger.cue").arg(index));
        }
        QProcess& second = launch(arguments);
        ASSERT_TRUE(finishes(second));
        EXPECT_EQ(second.exitCode(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
        const QStringList paths = textsOf(requests[0]);
        // Beyond the cap, the first maximumPaths paths arrive in order and the rest are dropped.
        ASSERT_EQ(paths.size(), std::min(count, SingleInstance::maximumPaths));
        for (int index = 0; index < paths.size(); ++index) {
            ASSERT_EQ(paths[index], qpath(dir.path()) + "/" + arguments[index]);
        }
        const QString log = logOf(second);
        // What it handed, not what it was given.
        EXPECT_TRUE(log.contains(QString("handed %1 paths to the running player").arg(paths.size())))
            << log.toStdString();
        if (count > SingleInstance::maximumPaths) {
            EXPECT_TRUE(log.contains("300 of 1324 paths left out")) << log.toStdString();
        }
    }
}

TEST_F(SingleInstanceTest, ACrashedPlayersSocketNeverBlocksAStart)
{
    // A player that dies without cleaning up leaves its socket behind.
    QProcess& crashed = launch({});
    ASSERT_TRUE(listening());
    // kill sends SIGKILL, so the player gets no chance to remove its socket file.
    crashed.kill();
    ASSERT_TRUE(finishes(crashed));
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    // The next player starts as the one that runs...
    QProcess& next = launch({});
    // ...and takes later launches, here this process's.
    SingleInstance later(socketPath());
    // The leftover file already exists, so only a connection that succeeds shows that the new
    // player is listening.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            return probe.waitForConnected(100);
        },
        30000));
    EXPECT_EQ(later.start({"/music/Disc.cue"}), SingleInstance::Role::handedOff);
    EXPECT_EQ(next.state(), QProcess::Running);

    // A socket file nobody listens on, made here, is cleared the same way in this process.
    next.kill();
    ASSERT_TRUE(finishes(next));
    // The killed player's socket file is left again; this start must clear it itself and become
    // primary.
    SingleInstance afterCrash(socketPath());
    EXPECT_EQ(afterCrash.start({}), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, AStaleSocketFileIsRemovedBeforeListening)
{
    // Binding creates the socket file, and closing without listening leaves it there with no one
    // to accept. The zeroed address terminates the copied path.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    SingleInstance running(socketPath());
    EXPECT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);
    QProcess& second = launch({"/music/Disc.cue"});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, LaunchesAtTheSameTimeLeaveOnePlayerRunning)
{
    std::vector<QProcess*> launches;
    // Four launches race for the socket; one should end up listening and the other three should
    // hand off and exit with 0.
    for (int index = 0; index < 4; ++index) {
        launches.push_back(&launch({QString("/music/Disc %1.cue").arg(index)}));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(launches.begin(), launches.end(),
                       [](QProcess* p) { return p->state() == QProcess::NotRunning; })
                == 3;
        },
        60000));
    // A short extra wait, so that a late exit of the fourth launch would show up in the count.
    QTest::qWait(200);
    int running = 0;
    for (QProcess* player : launches) {
        if (player->state() == QProcess::NotRunning) {
            EXPECT_EQ(player->exitCode(), 0) << logOf(*player).toStdString();
        } else {
            ++running;
        }
    }
    EXPECT_EQ(running, 1);
}

/// Reads a launch's log as it comes, without the event loop, until it holds `text`; false after `timeoutMs`.
bool logHolds(QProcess& player, QByteArray& log, const QByteArray& text, int timeoutMs = 60000)
{
    // Reads without the event loop, polling in 100 ms steps, because the player may be stopped or
    // this process may be the one that must stay busy. The log carries over between calls, since
    // output already drained cannot be read again.
    QElapsedTimer waited;
    waited.start();
    while (!log.contains(text)) {
        // After a timeout or an exit, one last read picks up whatever was written at the end
        // before the verdict.
        if (waited.elapsed() > timeoutMs || player.state() == QProcess::NotRunning) {
            log += player.readAllStandardError();
            return log.contains(text);
        }
        player.waitForReadyRead(100);
        log += player.readAllStandardError();
    }
    return true;
}

/// The same for a log of UTF-8 text.
bool logShows(QProcess& player, QString& log, const QString& text, int timeoutMs = 60000)
{
    // Converts to bytes and back, because logHolds matches raw bytes.
    QByteArray bytes = log.toUtf8();
    const bool shown = logHolds(player, bytes, text.toUtf8(), timeoutMs);
    log = QString::fromUtf8(bytes);
    return shown;
}

TEST_F(SingleInstanceTest, ALaunchWaitsForABusyPlayerInsteadOfStartingAnother)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    // This process is the player, and busy: its event loop does not run until the launch says it waits.
    QProcess& second = launch({"/music/Disc.cue"});
    QString log;
    ASSERT_TRUE(logShows(second, log, "the running player is busy; waiting for its answer")) << log.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);

    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << (log + logOf(second)).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(textsOf(requests[0]), QStringList{"/music/Disc.cue"});
}

TEST_F(SingleInstanceTest, APlayerThatNeverAnswersIsWaitedForOnlyAsLongAsThePatience)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    PlivonKit::ScopedLogCapture capture;
    // The same thread: the player cannot answer while the launch waits.
    SingleInstance later(socketPath(), nullptr, 300);
    EXPECT_EQ(later.start({"/music/Disc.cue"}), SingleInstance::Role::unanswered);
    const auto lines = capture.lines("SingleInstance");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "the running player did not answer within 300 ms: not starting another player beside it"),
              lines.end());
}

TEST_F(SingleInstanceTest, AStoppedPlayerDropsTheRequestOfALaunchThatGaveUpWaiting)
{
    QProcess& player = launch({});
    ASSERT_TRUE(listening());
    const auto playerID = static_cast<pid_t>(player.processId());
    // SIGSTOP freezes the player, while its socket can still take the launch's connection and
    // request.
    ASSERT_EQ(::kill(playerID, SIGSTOP), 0);
    // The launch tells its user the player did not answer, and ends...
    SingleInstance later(socketPath(), nullptr, 300);
    EXPECT_EQ(later.start({"/music/Disc.cue"}), SingleInstance::Role::unanswered);
    // ...so the player, going on, must not open the disc after all.
    ASSERT_EQ(::kill(playerID, SIGCONT), 0);
    QString log;
    ASSERT_TRUE(logShows(player, log, "open request dropped: the launch gave up waiting for the answer"))
        << log.toStdString();

    // A launch that waits is served as ever.
    QProcess& next = launch({"/music/Other.cue"});
    ASSERT_TRUE(finishes(next));
    EXPECT_EQ(next.exitCode(), 0) << logOf(next).toStdString();
    ASSERT_TRUE(logShows(player, log, "open request with 1 path\n")) << log.toStdString();
    // Exactly one open request means the dropped request was never counted as one.
    EXPECT_EQ(log.count("open request with"), 1) << log.toStdString();
}

TEST_F(SingleInstanceTest, PathsThatAreNotUTF8ArriveAsTheBytesGiven)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    // Names from old archives, in Windows code pages.
    const QString cwd = qpath(dir / "music/albums");
    // These go through the shell because QProcess passes arguments as text. The literal is split
    // after "\xc8" because a hex escape would otherwise swallow the hex digit 'e' that follows.
    QProcess& second = launchWithBytes({"caf\xe9.cue", "../\xc8" "esk\xe1/x.cue", "/old/Dvo\xf8\xe1k.cue"}, cwd);
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << logOf(second).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(requests[0][0].value<QByteArrayList>(),
              (QByteArrayList{QFile::encodeName(cwd) + "/caf\xe9.cue", QFile::encodeName(cwd) + "/../\xc8" "esk\xe1/x.cue",
                              "/old/Dvo\xf8\xe1k.cue"}));
}

TEST_F(SingleInstanceTest, APlayerOpensCueSheetsWhoseNamesAreNotUTF8)
{
    for (const char* name : {"music/caf\xe9.cue", "music/Dvo\xf8\xe1k.cue"}) {
        dir.write(name, "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }
    PlivonTest::writeSparseWave(dir, "music/audio.wav", 4 * 44100);
    const QByteArray music = QFile::encodeName(qpath(dir / "music"));

    // From its own command line...
    QProcess& player = launchWithBytes({"caf\xe9.cue"}, qpath(dir / "music"));
    QByteArray log;
    // The log line holds the raw name, so it is matched as bytes with logHolds rather than as
    // text.
    ASSERT_TRUE(logHolds(player, log, "Inserted the disc of the cue sheet " + music + "/caf\xe9.cue"))
        << log.toStdString();
    // ...and from a second launch's.
    QProcess& second = launchWithBytes({music + "/Dvo\xf8\xe1k.cue"});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << logOf(second).toStdString();
    ASSERT_TRUE(logHolds(player, log, "Inserted the disc of the cue sheet " + music + "/Dvo\xf8\xe1k.cue"))
        << log.toStdString();
}

TEST_F(SingleInstanceTest, APlayerThatEndsWhileALaunchWaitsLeavesItsPlaceToTheLaunch)
{
    QProcess& first = launch({});
    ASSERT_TRUE(listening());
    const auto firstID = static_cast<pid_t>(first.processId());
    // With the first player stopped, the second launch connects and then waits for an answer that
    // cannot come.
    ASSERT_EQ(::kill(firstID, SIGSTOP), 0);
    QProcess& second = launch({"/music/Disc.cue"});
    QString log;
    ASSERT_TRUE(logShows(second, log, "waiting for its answer")) << log.toStdString();
    // SIGKILL ends even a stopped process. The waiting launch sees the player end and takes over
    // the socket.
    first.kill();
    ASSERT_TRUE(finishes(first));

    // The launch runs as the player now, and takes the next launch's request.
    SingleInstance next(socketPath());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            return probe.waitForConnected(100);
        },
        30000));
    EXPECT_EQ(next.start({"/music/Other.cue"}), SingleInstance::Role::handedOff);
    EXPECT_EQ(second.state(), QProcess::Running);
    ASSERT_TRUE(logShows(second, log, "open request with 1 path\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("the running player ended before it answered")) << log.toStdString();
}

TEST_F(SingleInstanceTest, GarbageIsIgnoredWithOneLogLineAndTheRunningPlayerCarriesOn)
{
    QProcess& running = launch({});
    ASSERT_TRUE(listening());
    {
        QLocalSocket garbage;
        garbage.connectToServer(socketPath());
        ASSERT_TRUE(garbage.waitForConnected(5000));
        // Not a request: the header check rejects it at once.
        garbage.write("GET / HTTP/1.1\r\nHost: plivon\r\n\r\n");
        ASSERT_TRUE(garbage.waitForBytesWritten(5000));
        // No confirmation: the player drops the connection.
        EXPECT_FALSE(garbage.waitForReadyRead(2000) && garbage.read(1) == "K");
    }
    QProcess& second = launch({"/music/Disc.cue"});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    ASSERT_TRUE(finishes(running));
    const QString log = logOf(running);
    // The garbage produces exactly one line, and the later real request is still served.
    EXPECT_EQ(log.count("open request ignored"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("open request ignored: no request header")) << log.toStdString();
    EXPECT_TRUE(log.contains("open request with 1 path\n")) << log.toStdString();
}

TEST_F(SingleInstanceTest, MalformedRequestsAreIgnoredOneLogLineEach)
{
    SingleInstance running(socketPath());
    ASSERT_EQ(running.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&running, &SingleInstance::activationRequested);

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // Each case expects a single log line carrying its reason. "too many paths" and the two length
    // cases send only the declared numbers, with no path bytes after them. "NUL inside" gives its
    // size of 14 bytes explicitly, because the const char* constructor would stop at the NUL.
    const Case cases[] = {
        {"wrong header", "PLVOPEN2" + bigEndian32(0), "no request header"},
        {"too many paths", "PLVOPEN1" + bigEndian32(SingleInstance::maximumPaths + 1), "paths, more than"},
        {"empty path", request({""}), "has a length of 0 bytes"},
        {"overlong path", "PLVOPEN1" + bigEndian32(1) + bigEndian32(SingleInstance::maximumPathBytes + 1),
            "has a length of"},
        {"huge length", "PLVOPEN1" + bigEndian32(1) + bigEndian32(0xFFFFFFFF), "has a length of"},
        {"relative path", request({"Disc.cue"}), "not an absolute path"},
        {"NUL inside", request({QByteArray("/music/a\0b.cue", 14)}), "path 1 holds a NUL byte"},
        {"bytes after the list", request({"/music/Disc.cue"}) + "x", "bytes after the list"},
        {"cut short", request({"/music/Disc.cue"}).chopped(3), "stopped before a whole request"},
        {"nothing", QByteArray(), "stopped before a whole request"},
        // A whole request, but its sender is gone before the answer: it gave up waiting, so it is not acted on.
        {"gone before the answer", request({"/music/Disc.cue"}), "dropped: the launch gave up waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlivonKit::ScopedLogCapture capture;
        QLocalSocket client;
        client.connectToServer(socketPath());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(c.bytes);
        client.flush();
        // Disconnecting right after writing means a whole request is never confirmed, which is
        // what the last case relies on.
        client.disconnectFromServer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.lines("SingleInstance").empty(); }, 5000));
        // A short extra wait, so that a second log line would be caught by the size check.
        QTest::qWait(20);
        const auto lines = capture.lines("SingleInstance");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_EQ(requests.size(), 0);
    }
    {
        SCOPED_TRACE("answered with something but the confirmation");
        PlivonKit::ScopedLogCapture capture;
        QLocalSocket client;
        client.connectToServer(socketPath());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(request({"/music/Disc.cue"}));
        client.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, 5000));
        // The player answers a whole request with "K" and acts on it only after the sender
        // confirms; "N" is not that confirmation.
        EXPECT_EQ(client.readAll(), "K");
        client.write("N");
        client.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.lines("SingleInstance").empty(); }, 5000));
        const auto lines = capture.lines("SingleInstance");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("the sender did not confirm it"), std::string::npos) << lines[0];
        EXPECT_EQ(requests.size(), 0);
    }
    // Still serving.
    QProcess& later = launch({"/music/Disc.cue"});
    ASSERT_TRUE(finishes(later));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(textsOf(requests[0]), QStringList{"/music/Disc.cue"});
}

TEST(SingleInstanceRequest, RoundTripsAndParsesInPieces)
{
    // A name from an old archive, in Latin-1 bytes, is a path like any other.
    const QByteArrayList paths{"/music/Disc 1.cue", "/music/Für Elise 🎵.cue", "/music/caf\xe9/\xff.cue", "/"};
    const QByteArray bytes = SingleInstance::encodeRequest(paths);
    QByteArrayList parsed;
    QString error;
    // Every proper prefix, the empty one included, must parse as incomplete, so the parser can be
    // fed bytes as they arrive.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        ASSERT_EQ(SingleInstance::parseRequest(bytes.left(length), parsed, error), SingleInstance::Parse::incomplete)
            << length;
    }
    ASSERT_EQ(SingleInstance::parseRequest(bytes, parsed, error), SingleInstance::Parse::complete);
    EXPECT_EQ(parsed, paths);

    // What cannot be sent is left out rather than sent.
    PlivonKit::ScopedLogCapture capture;
    // encodeRequest leaves out the relative path and the 5001-byte path, and the test expects a
    // single log line covering both.
    const QByteArray filtered = SingleInstance::encodeRequest({"relative.cue", "/ok.cue", "/" + QByteArray(5000, 'x')});
    ASSERT_EQ(SingleInstance::parseRequest(filtered, parsed, error), SingleInstance::Parse::complete);
    EXPECT_EQ(parsed, QByteArrayList{"/ok.cue"});
    EXPECT_EQ(capture.lines("SingleInstance").size(), 1u);
}

TEST(SingleInstanceSocket, LivesInThePrivateRuntimeFolderOrAFolderOfOurOwn)
{
    PlivonTest::TempDir dir;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // A null shared_ptr with a deleter works as a scope guard: the deleter still runs on
    // destruction, so the environment is put back even when an ASSERT returns early.
    const auto restore = std::shared_ptr<void>(nullptr, [&](void*) {
        qputenv("XDG_RUNTIME_DIR", saved);
        if (savedTemp.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", savedTemp);
        }
    });
    // The fallback goes below the temporary folder: this test's own.
    std::filesystem::create_directories(dir / "tmp");
    qputenv("TMPDIR", QFile::encodeName(qpath(dir / "tmp")));
    // The fallback is a per-user folder, plivon-<uid>, below TMPDIR.
    const QString fallback = qpath(dir / "tmp") + QString("/plivon-%1/com.zobrant.Plivon.socket").arg(::getuid());

    std::filesystem::create_directories(dir / "private");
    std::filesystem::permissions(dir / "private", std::filesystem::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(qpath(dir / "private")));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), qpath(dir / "private") + "/com.zobrant.Plivon.socket");

    std::filesystem::create_directories(dir / "shared");
    // A runtime folder that others can read and enter (0755) is not used; the fallback takes its
    // place.
    std::filesystem::permissions(dir / "shared", std::filesystem::perms::owner_all | std::filesystem::perms::group_read
            | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
            | std::filesystem::perms::others_exec);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(qpath(dir / "shared")));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), fallback);

    // A 120-character folder name makes the socket path too long for a Unix socket address, so the
    // fallback is used.
    const auto deep = dir / std::string(120, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::permissions(deep, std::filesystem::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(qpath(deep)));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), fallback);

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::defaultSocketPath(), fallback);
    struct stat info {};
    // lstat does not follow a symbolic link, so the check sees the folder's own mode, which must
    // be 0700.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(fallback).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
