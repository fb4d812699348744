// The real program heard as a person hears it: started fresh under Xvfb, playing through a sound server of the test's
// own whose sink is recorded frame by frame, a disc whose every frame names itself, and keys pressed at a person's
// pace. A change of speed, from the first Play after start-up on and on sinks of either block, neither leaves out nor
// repeats more than the fraction of a frame the rate converter stands at, and neither breaks the sound nor ticks; a
// sound server that stops answering never freezes the window, is reported once, plays nothing of what was asked
// meanwhile when it wakes, and Play goes on once it answers again.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/ServerStreamState.h"
#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/HeardChanges.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/PulseAudioTestServer.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonTest;

namespace {

constexpr int64_t rate = 44100;

/// A two-track disc over a WAVE file of `seconds` seconds of self-naming frames (ramp frames, with `ramp`); answers
/// its cue sheet.
std::filesystem::path writeIndexedDisc(const TempDir& folder, int64_t seconds, bool ramp)
{
    if (ramp) {
        writeRampWave(folder, "Indexed/indexed.wav", seconds * rate);
    } else {
        writeIndexedWave(folder, "Indexed/indexed.wav", seconds * rate);
    }
    return folder.write("Indexed/Indexed.cue", "TITLE \"Indexed\"\n"
                                               "FILE \"indexed.wav\" WAVE\n"
                                               "  TRACK 01 AUDIO\n"
                                               "    TITLE \"Frames\"\n"
                                               "    INDEX 01 00:00:00\n"
                                               "  TRACK 02 AUDIO\n"
                                               "    TITLE \"More Frames\"\n"
                                               "    INDEX 01 00:20:00\n");
}

/// The frames of sound in a recording from its frame `from` on (silence left out).
size_t soundFrames(const std::vector<float>& played, size_t from = 0)
{
    size_t frames = 0;
    for (size_t i = from * 2; i + 1 < played.size(); i += 2) {
        frames += played[i] != 0.0f || played[i + 1] != 0.0f ? 1 : 0;
    }
    return frames;
}

/// How many frames of a recording from its frame `from` on go on, one after the other and exactly, from the
/// self-naming frame played just before it.
size_t framesGoingOn(const std::vector<float>& played, size_t from)
{
    if (from == 0 || from * 2 > played.size()) {
        return 0;
    }
    auto previous = indexedFrame(played[from * 2 - 2], played[from * 2 - 1]);
    size_t frames = 0;
    for (size_t i = from; previous && i * 2 + 1 < played.size(); ++i, ++frames) {
        const int64_t next = *previous + 1;
        if (played[i * 2] != indexedLeft(next) || played[i * 2 + 1] != indexedRight(next)) {
            break;
        }
        previous = next;
    }
    return frames;
}

/// Waits until the sink has played what came out of it `duration` after `since` (a sink that wakes from a stop first
/// plays the time it missed, at once), or 30 seconds pass; answers whether it had.
bool waitForSinkTime(const PulseAudioTestServer& server, std::chrono::steady_clock::time_point since,
                     std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const size_t frames = server.playedFrames();
        const auto arrived = frames > 0 ? server.arrivalOfFrame(frames - 1) : std::nullopt;
        if (arrived && *arrived - since >= duration) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QThread::msleep(10);
    }
}

class SoundServerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!endToEndToolsAvailable()) {
            GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
        }
        if (!PulseAudioTestServer::program()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
        }
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->isRunning());
    }

    /// A fresh program playing through the test's sound server (PULSE_SERVER names it while it lives), started with
    /// a disc of self-naming frames.
    std::unique_ptr<PlivonSession> launch(const QString& name, bool ramp)
    {
        auto plivon = std::make_unique<PlivonSession>(*display, name);
        plivon->setEnvironmentVariable("PLIVON_AUDIO_DEVICE", "pulse");
        const auto disc = writeIndexedDisc(plivon->folder(), 40, ramp);
        if (!plivon->start({QString::fromStdString(disc.string())})) {
            return nullptr;
        }
        return plivon;
    }

    std::unique_ptr<XvfbDisplay> display;
};

} // namespace

TEST_F(SoundServerEndToEnd, SpeedChangesFromTheFirstPlayLeaveNothingOutAndDoNotBreakTheSound)
{
    // Space, then Page Up about a second later (also sooner and later, in the first second after Play and beyond it),
    // Home, Alt+Page Up and Home, a second apart: four changes of speed, the first while the stream the first Play
    // made is young. On a sink of float32 samples, which takes 512 frames at a time, and on one of 16-bit samples,
    // which takes 1024 as a sound card's does: the new rate must land beyond a block the sink has taken.
    // Ramp frames are exact in 16 bits, so the old rate's frames are heard exactly on either sink; the converter's
    // are rounded to the nearest step on the s16 one, which moves a sample by up to half a step of the ramp.
    struct Sink {
        const char* name;
        PulseAudioTestServer::SinkFormat format;
        double rounding; ///< how far the sink's samples may lie from the converter's, in steps of the ramp
    };
    const Sink sinks[] = {{"float32", PulseAudioTestServer::SinkFormat::float32, 0.0},
                          {"s16", PulseAudioTestServer::SinkFormat::s16, 0.5}};
    const std::vector<double> rates{1.0, 1.01, 1.0, 1.05, 1.0};
    const QStringList keys{"Page_Up", "Home", "alt+Page_Up", "Home"};
    const qint64 firstKeyAfter[] = {1000, 400, 1600};
    for (const Sink& sink : sinks) {
        for (int run = 1; run <= 3; ++run) {
            const std::string name = std::string("speed-changes-") + sink.name + "-" + std::to_string(run);
            SCOPED_TRACE(name);
            PulseAudioTestServer server(PulseAudioTestServer::Options{.format = sink.format});
            auto plivon = launch(QString::fromStdString(name), true);
            ASSERT_NE(plivon, nullptr);
            const QString window = plivon->findWindow("Plivon");
            ASSERT_FALSE(window.isEmpty()) << plivon->log().toStdString();
            ASSERT_TRUE(plivon->waitForLog("Inserted the disc")) << plivon->log().toStdString();

            ASSERT_TRUE(plivon->sendKeys(window, {"space"}));
            QElapsedTimer sincePlay;
            sincePlay.start();
            // The first change never comes before the sound has begun (a busy machine can take longer than that to
            // start it): one that comes sooner plays everything at the new rate, with no change to hear. Frames of
            // the ramp's first leg are self-naming frames of TestAudioDevices.h too.
            ASSERT_TRUE(server.waitForIndexedFrame(rate / 10, 30)) << plivon->log().toStdString();
            for (const QString& key : keys) {
                const qint64 after = key == keys.front() ? firstKeyAfter[run - 1] - sincePlay.elapsed() : 1000;
                QThread::msleep(static_cast<unsigned long>(std::max<qint64>(after, 0)));
                ASSERT_TRUE(plivon->sendKeys(window, {key}));
            }
            // The last rate plays long enough to be fitted.
            ASSERT_TRUE(server.waitForFrames(server.playedFrames() + rate, 30));
            const auto played = server.played();

            // Kept beside the screenshots (raw float32 stereo at 44.1 kHz, whatever the sink's format), for a look at
            // what went wrong.
            std::ofstream(PlivonSession::outputFolder() / (name + ".f32"), std::ios::binary)
                .write(reinterpret_cast<const char*>(played.data()),
                       static_cast<std::streamsize>(played.size() * sizeof(float)));
            std::string why;
            const auto changes = heardChanges(played, rates, &why);
            ASSERT_TRUE(changes.has_value()) << why << "\n" << plivon->log().toStdString();
            for (const HeardChange& change : *changes) {
                std::printf("%s: %g -> %g at recording frame %zu: left out %.2f, silence %zu, transient %.2f\n",
                            name.c_str(), change.oldRate, change.newRate, change.recordingFrame, change.skipped(),
                            change.silentFrames, change.transient);
                // The new audio goes where the sink has not read yet (new audio too late for its place is not
                // written there: the rate starts later), and the new rate starts on the source frame the old one had
                // reached: less than a frame either way. The fitted lines measure that to within a tenth of a frame
                // on the float32 sink. On the s16 one, rounding blurs where between two lines still close the change
                // lies, by a few dozen frames; but a split there measures only the lines' distance, which is as
                // small. Only a server that takes a write later than the player leaves it time for would lose or
                // repeat more; the test's server runs at real-time priority (where the test may grant it), as a
                // desktop's does, and takes it at once.
                EXPECT_LE(change.skipped(), 1.5) << "frames were left out: " << describe(change);
                EXPECT_GE(change.skipped(), -1.5) << "frames were heard twice: " << describe(change);
                EXPECT_EQ(change.silentFrames, 0u) << "the sound broke: " << describe(change);
                // A converter that starts from nothing makes its first frames of its filter's zeros: a tick of
                // thousands of steps. One primed with the music strays from it by a fraction of a step, and by the
                // sink's rounding.
                EXPECT_LE(change.transient, 2.0 + sink.rounding) << "a tick at the change: " << describe(change);
            }
            EXPECT_EQ(plivon->quit(window), 0) << plivon->log().toStdString();
        }
    }
}

TEST_F(SoundServerEndToEnd, AServerThatStopsAnsweringNeverFreezesTheWindow)
{
    PulseAudioTestServer server;
    auto plivon = launch("frozen-server", false);
    ASSERT_NE(plivon, nullptr);
    const QString window = plivon->findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon->log().toStdString();
    ASSERT_TRUE(plivon->waitForLog("Inserted the disc")) << plivon->log().toStdString();
    ASSERT_TRUE(plivon->sendKeys(window, {"space"}));
    ASSERT_TRUE(server.waitForIndexedFrame(rate / 2, 30)) << plivon->log().toStdString();

    // The window's own pace on this machine now, with the server answering: a key, and the Settings window opened
    // by its shortcut and closed again.
    const auto keyThenSettings = [&](const QString& key) {
        QElapsedTimer timer;
        timer.start();
        const bool sent = plivon->sendKeys(window, {key}) && plivon->sendKeys(window, {"ctrl+comma"});
        const QString found = plivon->findWindow("Settings", 20000);
        return std::pair(sent && !found.isEmpty() ? found : QString(), timer.elapsed());
    };
    const auto [settingsBefore, floor] = keyThenSettings("F12");
    ASSERT_FALSE(settingsBefore.isEmpty()) << plivon->log().toStdString();
    ASSERT_TRUE(plivon->sendKeys(settingsBefore, {"Escape"}));
    for (int wait = 0;
         wait < 200 && !display->run("xdotool", {"search", "--onlyvisible", "--name", "^Settings$"}).isEmpty();
         ++wait) {
        QThread::msleep(50);
    }

    // A server that hangs (a sink being switched, a Bluetooth device waking): the keys a person presses meanwhile, a
    // change of speed, a pause and, a moment later, the next track (which plays from a pause), are taken at once, and
    // so is the Settings window. By the next track the server's answers are overdue long enough that the player
    // writes nothing more to it: what it renders for that track must not reach the server.
    server.freeze();
    QElapsedTimer answered;
    answered.start();
    ASSERT_TRUE(plivon->sendKeys(window, {"Page_Up"}));
    ASSERT_TRUE(plivon->sendKeys(window, {"space"}));
    const qint64 moment = std::max<qint64>(
        0, std::chrono::milliseconds(2 * PlivonKit::ServerStreamState::writeHoldAfter).count() - answered.elapsed());
    QThread::msleep(static_cast<unsigned long>(moment));
    const auto [settings, settingsAfter] = keyThenSettings("Right");
    ASSERT_FALSE(settings.isEmpty()) << plivon->log().toStdString();
    EXPECT_TRUE(plivon->waitForLog("Playback paused.", 1, 1000)) << plivon->log().toStdString();
    // A window that waited on the frozen server would have answered only once the player gave the server up, the
    // answer timeout after its first unanswered request: that much, less the moment, later than the window's own
    // pace. Half of it tells the two apart on a machine however busy, as long as it is as busy throughout.
    const qint64 lost = std::chrono::milliseconds(PlivonKit::ServerStreamState::answerTimeout).count() - moment;
    std::printf("a key and the Settings window while the server is frozen: %lld ms (with it answering: %lld ms)\n",
                static_cast<long long>(settingsAfter), static_cast<long long>(floor));
    EXPECT_LT(settingsAfter, floor + lost / 2)
        << "the window answered only after " << settingsAfter << " ms, against " << floor << " ms with the server "
        << "answering";
    ASSERT_TRUE(plivon->sendKeys(settings, {"Escape"}));

    // What the player asked of the server meanwhile went unanswered: after a few seconds that is reported once, as a
    // server gone away is, however many requests wait.
    ASSERT_TRUE(plivon->waitForLog("The sound server stopped answering", 1, 20000)) << plivon->log().toStdString();
    QThread::msleep(3000);
    EXPECT_EQ(plivon->log().count("The sound server stopped answering"), 1) << plivon->log().toStdString();

    // Once it answers again, nothing of the next track plays, nor anything else, until Play is pressed: the player
    // gave the server up where the sound ended. The server wakes where it stopped, so what it held of the first track
    // then (no more than the stream's target buffer) plays out before it reads the pause; after that, the sink plays
    // silence.
    const size_t thawedAt = server.playedFrames();
    server.thaw();
    const auto thawed = std::chrono::steady_clock::now();
    const QStringList plivonWindows =
        display->run("xdotool", {"search", "--onlyvisible", "--name", "^Plivon$"}).split('\n', Qt::SkipEmptyParts);
    for (const QString& alert : plivonWindows) {
        if (alert.trimmed() != window) {
            ASSERT_TRUE(plivon->sendKeys(alert.trimmed(), {"Return"}));
        }
    }
    // Two seconds of the sink after the thaw: longer than anything a player that went on writing would take to be
    // heard.
    ASSERT_TRUE(waitForSinkTime(server, thawed, std::chrono::seconds(2)));
    const auto afterThaw = server.played();
    // Kept beside the screenshots (raw float32 stereo at 44.1 kHz), for a look at what played.
    std::ofstream(PlivonSession::outputFolder() / "frozen-server.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(afterThaw.data()),
               static_cast<std::streamsize>(afterThaw.size() * sizeof(float)));
    const size_t held = framesGoingOn(afterThaw, thawedAt);
    const size_t otherSound = soundFrames(afterThaw, thawedAt + held);
    std::printf("after the thaw, before Play: %zu frames (%.1f ms) of what the server held, %zu frames of other "
                "sound\n",
                held, static_cast<double>(held) * 1000.0 / rate, otherSound);
    EXPECT_LE(held, static_cast<size_t>(rate * PlivonKit::PulseAudioDevice::targetLatency.count() / 1000))
        << "the server held more than the stream's target buffer";
    EXPECT_EQ(otherSound, 0u) << "sound at the thaw that did not go on from what the server held (from frame "
                              << thawedAt + held << " of the recording)\n"
                              << plivon->log().toStdString();

    // Play goes on where the sound stopped.
    const size_t heardBefore = soundFrames(server.played());
    ASSERT_TRUE(plivon->sendKeys(window, {"space"}));
    const size_t wanted = heardBefore + static_cast<size_t>(rate);
    bool playsOn = false;
    for (int wait = 0; wait < 300 && !playsOn; ++wait) {
        playsOn = soundFrames(server.played()) >= wanted;
        QThread::msleep(100);
    }
    EXPECT_TRUE(playsOn) << plivon->log().toStdString();
    EXPECT_EQ(plivon->quit(window), 0) << plivon->log().toStdString();
}
