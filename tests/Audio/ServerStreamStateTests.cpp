// The sound-server output's rules on their own, over timelines of server replies on a clock the test moves: where a
// new rate's audio goes and when it is too late to go there, what is heard, where writes after a flush land, how the
// sink's block is learnt, and when writes wait for a server that does not answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PlivonKit/Audio/ServerStreamState.h"
#include "PlivonKit/Audio/SinkBlockEstimate.h"
#include "PlivonKit/Audio/WriteRecord.h"
#include "PlivonKit/Platform/TickClock.h"

using namespace PlivonKit;
using namespace std::chrono_literals;
using Kind = ServerStreamState::Write::Kind;
using Rewrite = ServerStreamState::Rewrite;
using TimePoint = TickClock::TimePoint;

namespace {

constexpr double rate = 44100;

int64_t framesIn(std::chrono::duration<double> duration) { return std::llround(duration.count() * rate); }

// MARK: - The write record

TEST(WriteRecord, MapsStreamFramesAndOutputFramesBothWays)
{
    WriteRecord record;
    record.reset(100);
    record.wrote(0, 50);   // stream 100..149: output 0..49
    record.wrote(50, 50);  // follows on: one span
    record.wrote(500, 20); // a jump in the output (the engine dropped frames): stream 200..219
    struct Case {
        int64_t position;
        std::optional<uint64_t> output;
    };
    for (const Case& c : std::vector<Case>{{99, std::nullopt}, {100, 0}, {149, 49}, {150, 50}, {199, 99}, {200, 500},
                                           {219, 519}, {220, 520}, {5000, 520}}) {
        EXPECT_EQ(record.outputAt(c.position), c.output) << c.position;
    }
    EXPECT_EQ(record.streamAt(0), 100);
    EXPECT_EQ(record.streamAt(99), 199);
    EXPECT_EQ(record.streamAt(100), std::nullopt) << "never written";
    EXPECT_EQ(record.streamAt(510), 210);

    // New audio written over what lay from stream frame 150 on: what was written there is gone.
    record.wrote(1000, 30, 150);
    EXPECT_EQ(record.end(), 180);
    EXPECT_EQ(record.outputAt(149), 49u);
    EXPECT_EQ(record.outputAt(150), 1000u);
    EXPECT_EQ(record.streamAt(60), std::nullopt);
    EXPECT_EQ(record.streamAt(500), std::nullopt);

    record.forgetBefore(170);
    EXPECT_EQ(record.outputAt(120), std::nullopt) << "spans long heard are forgotten";
    EXPECT_EQ(record.outputAt(170), 1020u) << "but not the last";
}

TEST(WriteRecord, WritesAfterAFlushArePlacedByWhereTheServerSaysTheyEnd)
{
    WriteRecord record;
    record.reset(0);
    record.wrote(0, 1000);
    record.forget();
    EXPECT_FALSE(record.placed());
    record.wrote(5000, 300);
    record.wrote(5300, 200);
    record.place(2700); // the server's write index, with these writes counted in
    EXPECT_TRUE(record.placed());
    EXPECT_EQ(record.outputAt(2200), 5000u);
    EXPECT_EQ(record.outputAt(2699), 5499u);
    record.place(9999); // placed once
    EXPECT_EQ(record.end(), 2700);
}

// MARK: - The sink's block

/// A sink that takes `block` frames at a time (0: one that reads with its clock) whenever it has played what it took,
/// asked for its read index at the times `replies` (seconds) gives; answers the estimate after all of them.
SinkBlockEstimate estimateOf(int64_t block, const std::vector<double>& replies, double phase = 0.37)
{
    SinkBlockEstimate estimate(rate);
    const TimePoint origin{std::chrono::hours(24)};
    for (double seconds : replies) {
        const double played = seconds * rate + phase * static_cast<double>(block);
        const auto read = block == 0 ? static_cast<int64_t>(played)
                                     : static_cast<int64_t>(std::ceil(played / static_cast<double>(block))) * block;
        estimate.note(read, origin + std::chrono::duration_cast<TickClock::Duration>(
                                         std::chrono::duration<double>(seconds)));
    }
    return estimate;
}

/// Reply times of the output's tick (43 to 55 ms apart, in a pattern), each wavering by up to `jitter` either way and
/// one in seven `late` seconds later, at random.
std::vector<double> ticks(int count, double jitter, double late, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> waver(-jitter, jitter);
    std::bernoulli_distribution isLate(1.0 / 7);
    std::vector<double> times;
    double at = 0.2;
    for (int i = 0; i < count; ++i) {
        at += 0.043 + 0.001 * (i * 7 % 13) + waver(random);
        times.push_back(at + (isLate(random) ? late : 0.0));
    }
    return times;
}

TEST(SinkBlockEstimate, TheBlockIsLearntFromTheReadIndexAgainstTheClockWhateverTheTicksDo)
{
    // What a rewrite must allow for is the block: never much less (the new audio would land where the sink read
    // already), never much more (a new rate heard later than it need be). Replies come at a wavering pace, some late;
    // each is placed by when the server made it, so neither jitter nor lateness makes a block of its own.
    struct Case {
        const char* sink;
        int64_t block;
        double jitter;
        double late;
    };
    const std::vector<Case> cases{
        {"a pipe sink of float32, 512 frames a block, steady ticks", 512, 0.0005, 0},
        {"a pipe sink of 16 bits, 1024 frames a block, jittered ticks", 1024, 0.004, 0},
        {"PipeWire, a quantum of 2048, late replies", 2048, 0.003, 0.025},
        {"a block that divides 50 ms", 441, 0.0002, 0},
        {"a sink that reads with its clock, jittered and late", 0, 0.006, 0.025},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const auto replies = ticks(40, c.jitter, c.late, seed);
            const SinkBlockEstimate estimate = estimateOf(c.block, replies);
            ASSERT_TRUE(estimate.frames().has_value()) << c.sink;
            const auto block = *estimate.frames();
            // A run of replies catches the sink at most phases of its block, not always at both ends: the estimate
            // may fall a little short, which the slack beyond it covers.
            EXPECT_GE(block, c.block * 85 / 100) << c.sink << ", seed " << seed;
            EXPECT_LE(block, c.block + c.block / 4 + 8) << c.sink << ", seed " << seed;
            EXPECT_EQ(estimate.bound(), block) << c.sink;
        }
    }
}

TEST(SinkBlockEstimate, UntilABlockIsLearntTwoCommonBlocksAreAllowedFor)
{
    const int64_t twoBlocks = static_cast<int64_t>(std::ceil(2 * SinkBlockEstimate::commonBlockSeconds * rate));
    SinkBlockEstimate fresh(rate);
    EXPECT_FALSE(fresh.frames().has_value());
    EXPECT_EQ(fresh.bound(), twoBlocks);

    // A few replies of a sink of small blocks: not yet enough to go by.
    const SinkBlockEstimate few = estimateOf(512, ticks(SinkBlockEstimate::repliesToLearn - 1, 0.001, 0, 3));
    EXPECT_FALSE(few.frames().has_value());
    EXPECT_EQ(few.bound(), twoBlocks);

    // A few replies that already show a larger block than that allow for it.
    const SinkBlockEstimate large = estimateOf(8192, ticks(6, 0.001, 0, 4));
    EXPECT_GT(large.bound(), twoBlocks);

    // What a run taught holds in the next one until that one has taught anew.
    SinkBlockEstimate learnt = estimateOf(512, ticks(20, 0.001, 0, 5));
    ASSERT_TRUE(learnt.frames().has_value());
    const auto block = *learnt.frames();
    learnt.restart();
    EXPECT_EQ(learnt.bound(), block);
}

TEST(SinkBlockEstimate, TheLeapOfAStreamThatStartsIsNoBlock)
{
    // A stream that starts playing is mixed in at once: its read index leaps by what the sink holds (here 8192
    // frames) just after the first reply of the run.
    SinkBlockEstimate estimate(rate);
    const TimePoint origin{std::chrono::hours(24)};
    for (int i = 0; i < 20; ++i) {
        const double seconds = 0.05 * i;
        const auto read = (i == 0 ? 0 : 8192) + static_cast<int64_t>(seconds * rate);
        estimate.note(read, origin + std::chrono::duration_cast<TickClock::Duration>(
                                         std::chrono::duration<double>(seconds)));
    }
    ASSERT_TRUE(estimate.frames().has_value());
    EXPECT_LE(*estimate.frames(), 8);
}

// MARK: - The stream

/// A stream at a server: the state under test, the server's read index, what the engine hands over next, and the
/// clock. Each step says in words what the state asked, so that a timeline reads as a table.
class Timeline {
public:
    Timeline()
    {
        state.created();
        state.resume();
        write(8192);
        reply(0);
    }

    ServerStreamState state{rate};
    TimePoint now{std::chrono::hours(24)};
    uint64_t nextOutput = 0; // the engine's next output frame

    void advance(std::chrono::duration<double> by) { now += std::chrono::duration_cast<TickClock::Duration>(by); }

    /// The server says where its sink reads, that it plays, and what its sink holds, in a reply it made `age` ago.
    std::string reply(int64_t read, bool playing = true, double sinkFrames = 0, std::optional<int64_t> write = {},
                      std::chrono::milliseconds age = 0ms)
    {
        ServerStreamState::Timing timing;
        timing.read = read;
        timing.write = write;
        timing.sinkFrames = sinkFrames;
        timing.playing = playing;
        timing.at = now - age;
        return describe(state.timing(timing, now));
    }
    std::string rewrite() { return describe(state.rewrite(now)); }
    /// The engine hands over `frames` frames; `fresh`: the new audio of the last request to render again.
    std::string write(uint32_t frames, bool fresh = false)
    {
        AudioDevice::Client::Taken taken{frames, nextOutput, std::nullopt, 0};
        if (fresh) {
            nextOutput += 100'000; // the engine numbers what it renders again anew
            taken = {frames, nextOutput, renderFrom, request};
        }
        const auto write = state.offer(taken, now);
        nextOutput += frames;
        std::string text = write.kind == Kind::drop     ? (write.late ? "late" : "drop")
                           : write.kind == Kind::append ? "append"
                           : write.kind == Kind::keep   ? "keep"
                                                        : "at " + std::to_string(write.position);
        if (write.kind == Kind::at && write.kept > 0) {
            text += " after " + std::to_string(write.kept) + " kept";
        }
        const std::string asked = describe(write.requests);
        return asked == "-" ? text : text + " " + asked;
    }

    std::string describe(const ServerStreamState::Requests& requests)
    {
        std::string text;
        auto add = [&](const std::string& word) { text += text.empty() ? word : " " + word; };
        if (requests.flush) {
            add("flush");
        }
        if (requests.renderFrom) {
            renderFrom = *requests.renderFrom;
            state.renderRequested(++request);
            add("render-from " + std::to_string(*requests.renderFrom));
        }
        if (requests.askTiming) {
            add("ask-timing");
        }
        return text.empty() ? "-" : text;
    }

    uint64_t renderFrom = 0; // the last frame the engine was asked to render again from
    uint64_t request = 0;    // and the request's number

    /// New audio the engine rendered for request `old`, from the same frame as the last request.
    std::string writeOfRequest(uint64_t old, uint32_t frames)
    {
        nextOutput += 100'000;
        const auto write = state.offer({frames, nextOutput, renderFrom, old}, now);
        nextOutput += frames;
        return write.kind == Kind::drop ? "drop" : "written";
    }
};

/// The margin a rewrite of a fresh stream leaves: two common blocks and the slack.
const int64_t freshMargin = static_cast<int64_t>(std::ceil(2 * SinkBlockEstimate::commonBlockSeconds * rate)) +
                            framesIn(ServerStreamState::rewriteSlack);

TEST(ServerStreamState, ANewRateGoesAMarginBeyondWhereTheSinkReadsOverWhatTheServerHeld)
{
    Timeline t;
    EXPECT_EQ(t.rewrite(), "ask-timing");
    EXPECT_EQ(t.state.rewriteStep(), Rewrite::askingWhereTheServerReads);
    t.advance(2ms);
    const int64_t at = 1000 + freshMargin;
    EXPECT_EQ(t.reply(1000), "render-from " + std::to_string(at)); // output frames were written at their own number
    EXPECT_EQ(t.state.rewriteStep(), Rewrite::awaitingTheNewAudio);
    t.advance(1ms);
    EXPECT_EQ(t.write(512), "drop") << "rendered before the engine took the request: held back";
    // All the server held from there on is to be written over, though the server did not ask for it; the new audio
    // is gathered until it covers that, and goes out in one write.
    const auto toCover = static_cast<uint32_t>(8192 - at);
    EXPECT_EQ(t.state.framesToWrite(0, t.now), toCover);
    EXPECT_EQ(t.write(512, true), "keep");
    EXPECT_EQ(t.write(1000), "keep");
    EXPECT_EQ(t.write(toCover - 1512), "at " + std::to_string(at) + " after 1512 kept");
    EXPECT_EQ(t.state.rewriteStep(), Rewrite::idle);
    EXPECT_EQ(t.state.framesToWrite(0, t.now), 0u);
    EXPECT_EQ(t.write(512), "append");
    EXPECT_EQ(t.state.record().outputAt(at), t.nextOutput - 512 - toCover) << "the new audio's first frame";
}

TEST(ServerStreamState, TimelinesOfARewrite)
{
    // Each case: what happens after the server's reply placed the new audio at `placed` (read 1000 + the margin), as
    // (step, what the state says); "slow" is the slack less a millisecond, "late" the slack and a millisecond more;
    // "new" is all the new audio that replaces what the server held, "piece" the first 512 frames of it and "rest"
    // the others.
    const int64_t placed = 1000 + freshMargin;
    const auto cover = static_cast<uint32_t>(8192 - placed);
    const auto slack = ServerStreamState::rewriteSlack - ServerStreamState::rewriteLanding;
    struct Step {
        std::string what;
        std::string says;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::string at = "at " + std::to_string(placed);
    const std::vector<Case> cases{
        {"the new audio in time", {{"slow", ""}, {"new", at}}},
        {"the new audio later than the slack allows: asked again, and nothing is written until then",
         {{"late", ""}, {"new", "late ask-timing"}, {"old", "drop"}, {"new", "drop"}}},
        {"frames of before the request held back; the server asked again when the new audio never comes",
         {{"old", "drop"}, {"wait-limit", ""}, {"old", "late ask-timing"}, {"old", "drop"}}},
        {"a change while asked again after late audio: what comes is still held back",
         {{"late", ""}, {"piece", "late ask-timing"}, {"rewrite", "-"}, {"old", "drop"}, {"new", "drop"}}},
        {"two changes close together: the second renders from the same frame to the same place",
         {{"rewrite", "render-from " + std::to_string(placed)}, {"new", at}}},
        {"a change after the new audio went out asks again", {{"new", at}, {"rewrite", "ask-timing"}, {"old", "append"}}},
        {"the new audio in pieces, in time", {{"piece", "keep"}, {"slow", ""}, {"rest", at + " after 512 kept"}}},
        {"the new audio in pieces, the rest later than the slack allows",
         {{"piece", "keep"}, {"late", ""}, {"rest", "late ask-timing"}}},
        {"a change while the new audio is gathered starts it again",
         {{"piece", "keep"}, {"rewrite", "render-from " + std::to_string(placed)}, {"rest", "drop"}, {"new", at}}},
        {"two changes from the same frame: the audio of the first is not the new audio of the second",
         {{"rewrite", "render-from " + std::to_string(placed)}, {"first-request", "drop"}, {"new", at}}},
        {"a flush between the request and the new audio: no request awaits it, and the engine's frames go on",
         {{"flush", ""}, {"new", "append ask-timing"}, {"old", "append"}}},
        {"a flush while the new audio is gathered: nothing of the rewrite is left, and what follows goes where the "
         "server reads",
         {{"piece", "keep"}, {"flush", ""}, {"rest", "append ask-timing"}}},
    };
    for (const Case& c : cases) {
        Timeline t;
        t.rewrite();
        t.advance(2ms);
        t.reply(1000);
        for (const Step& step : c.steps) {
            std::string says;
            if (step.what == "slow") {
                t.advance(slack - 1ms);
            } else if (step.what == "late") {
                t.advance(slack + 1ms);
            } else if (step.what == "wait-limit") {
                t.advance(ServerStreamState::newAudioWaitLimit);
            } else if (step.what == "new") {
                says = t.write(cover, true);
            } else if (step.what == "piece") {
                says = t.write(512, true);
            } else if (step.what == "rest") {
                says = t.write(cover - 512);
            } else if (step.what == "old") {
                says = t.write(512);
            } else if (step.what == "rewrite") {
                says = t.rewrite();
            } else if (step.what == "first-request") {
                says = t.writeOfRequest(t.request - 1, cover);
            } else if (step.what == "flush") {
                t.state.pause();
                t.state.flush();
                t.state.resume();
            }
            EXPECT_EQ(says, step.says) << c.name << ", at " << step.what;
        }
    }
}

TEST(ServerStreamState, ALateRewriteIsPlacedAgainLaterWithMoreTime)
{
    Timeline t;
    t.rewrite();
    t.reply(1000);
    t.advance(ServerStreamState::rewriteSlack);
    EXPECT_EQ(t.write(512, true), "late ask-timing") << "not even kept aside";
    EXPECT_EQ(t.state.framesToWrite(4096, t.now), 0u) << "what the engine renders from the late frame follows nothing";
    t.advance(1ms);
    const int64_t read = 1000 + framesIn(21ms);
    // Twice the slack: a machine that was slow once may be slow again.
    const int64_t margin = freshMargin + framesIn(ServerStreamState::rewriteSlack);
    EXPECT_EQ(t.reply(read), "render-from " + std::to_string(read + margin));
    t.advance(2 * ServerStreamState::rewriteSlack - ServerStreamState::rewriteLanding - 1ms);
    EXPECT_EQ(t.write(static_cast<uint32_t>(8192 - read - margin), true), "at " + std::to_string(read + margin));
}

TEST(ServerStreamState, ThePlaceAllowsForWhatTheSinkReadSinceTheServerMadeItsReply)
{
    Timeline t;
    t.rewrite();
    EXPECT_EQ(t.reply(1000, true, 0, {}, 5ms), "render-from " + std::to_string(1000 + freshMargin + framesIn(5ms)));
}

TEST(ServerStreamState, NewAudioMoreThanTheDeviceCanKeepAsideGoesOutInOneWriteAndTheRestIsCovered)
{
    Timeline t;
    t.state = ServerStreamState(rate, 1000);
    t.state.created();
    t.state.resume();
    t.nextOutput = 0;
    t.write(8192);
    t.reply(0);
    t.rewrite();
    t.reply(1000);
    const auto at = 1000 + freshMargin;
    EXPECT_EQ(t.write(600, true), "keep");
    EXPECT_EQ(t.write(600), "at " + std::to_string(at) + " after 600 kept");
    EXPECT_EQ(t.state.rewriteStep(), Rewrite::coveringWhatTheServerHeld);
    const auto rest = static_cast<uint32_t>(8192 - at - 1200);
    EXPECT_EQ(t.state.framesToWrite(0, t.now), rest) << "what the server held beyond is written over too";
    EXPECT_EQ(t.write(rest), "append");
    EXPECT_EQ(t.state.rewriteStep(), Rewrite::idle);
}

TEST(ServerStreamState, AChangeAskedWhilePausedAndAnsweredAfterTheResumeIsPlacedByAReplyOfThePlay)
{
    // The reply to a change asked while paused comes after the resume, made before the uncork reached the server: it
    // says nothing plays, and the sink takes what it holds the moment it plays again.
    Timeline t;
    t.state.pause();
    t.reply(2000, false);
    EXPECT_EQ(t.rewrite(), "ask-timing");
    t.state.resume();
    EXPECT_EQ(t.reply(2000, false), "ask-timing");
    t.advance(3ms);
    EXPECT_EQ(t.reply(2600), "render-from " + std::to_string(2600 + freshMargin));
}

TEST(ServerStreamState, AReplyThatSaysTheStreamDoesNotPlayIsNoLicenceToBeLate)
{
    // Not paused, the stream plays again as soon as the server has something to play: new audio placed by a reply
    // that saw it stand still is as late as any after the slack.
    Timeline t;
    t.rewrite();
    t.reply(1000, false);
    t.advance(ServerStreamState::rewriteSlack);
    EXPECT_EQ(t.write(static_cast<uint32_t>(8192 - 1000 - freshMargin), true), "late ask-timing");
}

TEST(ServerStreamState, AMarginBeyondWhatTheServerHoldsLeavesTheNewAudioToFollowIt)
{
    Timeline t;
    t.rewrite();
    EXPECT_EQ(t.reply(8192 - 100), "render-from 8192") << "from the frame after the last one written";
    EXPECT_EQ(t.write(512, true), "append");
}

TEST(ServerStreamState, TheMarginAllowsForTheSinksBlockOnceLearnt)
{
    // A sink of 4096-frame blocks (93 ms, more than the two common blocks allowed for before it is known): replies
    // over a second and a half teach it; the new audio then goes about a block and the slack beyond where the sink
    // reads.
    Timeline t;
    t.write(80000); // the server holds all the sink reads meanwhile
    const TimePoint start = t.now;
    int64_t read = 0;
    for (double seconds : ticks(32, 0.001, 0, 7)) {
        t.now = start + std::chrono::duration_cast<TickClock::Duration>(std::chrono::duration<double>(seconds));
        read = static_cast<int64_t>(std::ceil(seconds * rate / 4096)) * 4096;
        t.reply(read);
    }
    t.rewrite();
    t.reply(read);
    const int64_t margin = static_cast<int64_t>(t.renderFrom) - read;
    EXPECT_GE(margin, 4096 * 85 / 100 + framesIn(ServerStreamState::rewriteSlack)) << "the sink's block left out";
    EXPECT_LE(margin, 4096 * 5 / 4 + framesIn(ServerStreamState::rewriteSlack));
}

TEST(ServerStreamState, PausedTheServerDropsWhatItHoldsAndTheNewAudioGoesWhereItReads)
{
    Timeline t;
    t.reply(2000);
    t.state.pause(); // the cork is sent
    EXPECT_EQ(t.rewrite(), "ask-timing");
    // A reply to a request sent before the cork took effect: the sink read on after it.
    EXPECT_EQ(t.reply(2048, true), "ask-timing");
    t.advance(5ms);
    // Corked: where the sink stopped is final.
    EXPECT_EQ(t.reply(2560, false, 512), "flush render-from 2560");
    // A second change while still paused starts from that same frame: nothing has been written since.
    EXPECT_EQ(t.rewrite(), "render-from 2560");
    EXPECT_EQ(t.state.framesToWrite(4096, t.now), 0u) << "paused: nothing is written";
    t.state.resume();
    EXPECT_EQ(t.write(512, true), "append ask-timing") << "after the flush, where it lands is asked";
    EXPECT_EQ(t.reply(3000, true, 0, 2560 + 512), "-");
    EXPECT_EQ(t.state.record().outputAt(2560), t.nextOutput - 512);
}

TEST(ServerStreamState, WhatIsHeardIsWhatTheSinkTookLessWhatItHolds)
{
    Timeline t;
    t.reply(3000, true, 700);
    EXPECT_EQ(t.state.heardFrames(t.now), 2300u) << "the sink's latency";
    t.advance(10ms);
    EXPECT_EQ(t.state.heardFrames(t.now), 2300u + static_cast<uint64_t>(framesIn(10ms)))
        << "played on since the reply";
    t.advance(1s);
    EXPECT_EQ(t.state.heardFrames(t.now), 3000u) << "never beyond what the sink had taken";
    t.state.pause();
    t.reply(3100, false, 300);
    t.advance(1s);
    EXPECT_EQ(t.state.heardFrames(t.now), 2800u) << "paused, nothing more is heard";
    t.reply(3100, true, 300); // a reply made before the cork took effect
    t.advance(1s);
    EXPECT_EQ(t.state.heardFrames(t.now), 2800u) << "paused, a reply from before the cork moves nothing on";
}

TEST(ServerStreamState, OnceTheServerHasAnsweredTheCorkTheStreamStoppedAtItsReadIndex)
{
    // After a cork the sink holds nothing of the stream's still to be heard: a sink that rewinds took it back (and
    // the read index with it), a pipe plays out all it took. Through the tests' server, the pipe sink had played
    // exactly up to the read index of the reply asked once the cork was answered, in 10 tries of 10, while that
    // reply said the sink held 137 to 516 frames (a null sink: 865).
    Timeline t;
    t.reply(3000, true, 700);
    t.state.pause();
    t.reply(3100, true, 500); // made before the cork took effect
    EXPECT_EQ(t.state.heardFrames(t.now), 2600u) << "a reply of before the cork: what the sink holds is to come";
    t.state.corkAnswered();
    t.reply(3150, false, 865);
    EXPECT_EQ(t.state.heardFrames(t.now), 3150u) << "stopped at the read index";
    t.advance(1s);
    t.state.pause(); // paused again: the stream stays corked
    EXPECT_EQ(t.state.heardFrames(t.now), 3150u);

    // Played and paused again: until the new cork is answered, a reply is of before it.
    t.state.resume();
    t.reply(3150, true, 865);
    t.state.pause();
    t.reply(3400, true, 600);
    EXPECT_EQ(t.state.heardFrames(t.now), 2800u);
    t.state.corkAnswered();
    t.reply(3420, false, 600);
    EXPECT_EQ(t.state.heardFrames(t.now), 3420u);
}

TEST(ServerStreamState, WritesAfterAFlushArePlacedByTheServersWriteIndex)
{
    Timeline t;
    t.reply(4000);
    t.state.pause();
    t.state.flush();
    t.state.resume();
    EXPECT_EQ(t.write(4000), "append ask-timing");
    EXPECT_EQ(t.write(1000), "append") << "asked once";
    // The server's read index stands where the flush found it; the write index counts what was written since.
    t.advance(20ms);
    t.reply(4100, true, 0, 9100);
    EXPECT_EQ(t.state.record().outputAt(4100), t.nextOutput - 5000);
    EXPECT_EQ(t.state.heardFrames(t.now), t.nextOutput - 5000) << "heard from the first frame written after the flush";
}

TEST(ServerStreamState, AnswersAreAwaitedFromTheOldestUnansweredAndEachAnswerShowsTheServerLives)
{
    Timeline t;
    t.state.sent(t.now);
    t.advance(2s);
    t.state.sent(t.now); // a later request does not restart the wait
    t.advance(ServerStreamState::answerTimeout - 2s + 1ms);
    EXPECT_TRUE(t.state.stoppedAnswering(t.now));
    t.state.answered(t.now); // one of the two: the server answers
    EXPECT_FALSE(t.state.stoppedAnswering(t.now));
    EXPECT_EQ(t.state.framesToWrite(1024, t.now), 1024u);
    t.advance(ServerStreamState::writeHoldAfter + 1ms);
    EXPECT_EQ(t.state.framesToWrite(1024, t.now), 0u) << "the other is overdue";
}

TEST(ServerStreamState, WritesWaitForAServerThatDoesNotAnswer)
{
    Timeline t;
    t.state.sent(t.now);
    t.advance(ServerStreamState::writeHoldAfter - 1ms);
    EXPECT_EQ(t.state.framesToWrite(1024, t.now), 1024u);
    t.advance(2ms);
    EXPECT_EQ(t.state.framesToWrite(1024, t.now), 0u) << "written, it would play when a hung server wakes";
    EXPECT_FALSE(t.state.stoppedAnswering(t.now));
    t.advance(ServerStreamState::answerTimeout);
    EXPECT_TRUE(t.state.stoppedAnswering(t.now));
    t.state.answered(t.now);
    EXPECT_EQ(t.state.framesToWrite(1024, t.now), 1024u);
    EXPECT_FALSE(t.state.stoppedAnswering(t.now + 1h)) << "nothing awaited";
}

} // namespace
