// The read-ahead's rules on their own, over timelines of reads on a clock the test moves, without threads, files or a
// node: reads answered, held, failed and abandoned, a reset, new jumps, a new disc; what goes on the node and when it
// plays; what the owner is told, and when a stall is.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Playback/ReadAheadSchedule.h"
#include "PlivonKit/Playback/StallWatch.h"

using namespace PlivonKit;
using namespace std::chrono_literals;
using Answers = ReadAheadSchedule::Answers;
using Kind = ReadAheadSchedule::Order::Kind;

namespace {

constexpr uint32_t perBuffer = 10;
constexpr int64_t discFrames = 200;

/// A disc of 200 frames read 10 at a time, into a queue of 8 buffers (refills of 2), with a node that renders 20
/// frames ahead (so 5 buffers go on it, and it starts once 30 frames are there). Each step says in words what the
/// schedule answered, so that a timeline reads as a table.
class Timeline {
public:
    explicit Timeline(int capacity = 8)
    {
        ReadAheadSchedule::Layout layout;
        layout.reads = true;
        layout.frameLength = discFrames;
        layout.framesPerBuffer = perBuffer;
        layout.bufferLength = [](int64_t) { return perBuffer; };
        layout.capacity = capacity;
        layout.buffersPerSecond = 4;
        layout.levelStep = 1000; // no levels: told in the engine's own tests
        schedule.configure(std::move(layout));
        Answers answers;
        schedule.reset(0, false, answers);
    }

    ReadAheadSchedule schedule;
    TickClock::TimePoint now{std::chrono::hours(24)};
    ReadAheadSchedule::Node node{true, 128, 2 * perBuffer};
    std::deque<std::shared_ptr<PcmBuffer>> onNode; // scheduled, not yet taken
    std::deque<std::shared_ptr<PcmBuffer>> taken;  // taken, not yet heard
    uint64_t run = 0;                              // the ticket of the run under way
    uint64_t previousRun = 0;
    std::shared_ptr<PcmBuffer> old; // a buffer on the node when the last reset came
    uint64_t oldGeneration = 0;
    uint64_t generation = 0;                       // of the buffers on the node
    uint64_t lookWait = 0;
    uint64_t reads = 0; // reads begun, numbered from 1
    TickClock::TimePoint lastReadBegan{}; // when the last of them began

    /// Does one step, answers what the schedule said.
    std::string step(const std::string& what)
    {
        Answers answers;
        std::string said;
        if (what == "start") {
            schedule.start(node, answers);
        } else if (what == "start-playing") {
            schedule.startPlaying(node, now, answers);
        } else if (what == "read" || what == "read-all") {
            do {
                said = read(run, answers);
            } while (what == "read-all" && said.find("goes on") != std::string::npos);
        } else if (what == "stale-read") {
            // The read a run began before the last ticket returns with its frames.
            const uint64_t stale = run == schedule.ticket() ? previousRun : run;
            auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, perBuffer);
            buffer->setFrameLength(perBuffer);
            said = schedule.read(stale, buffer, 0, answers) ? "kept" : "dropped";
        } else if (what == "stale-next") {
            // A run abandoned between two reads asks what to read next.
            said = schedule.nextRead(run == schedule.ticket() ? previousRun : run, answers).kind == Kind::end
                       ? "end"
                       : "reads on";
        } else if (what == "old-completions") { // taken and heard of a buffer on the node before the reset
            schedule.taken(oldGeneration, node, answers);
            schedule.heard(old, oldGeneration, now, answers);
        } else if (what == "stale-awaits") { // an abandoned run says which read it goes on with
            schedule.awaits(run == schedule.ticket() ? previousRun : run,
                            StallWatch::Read{++reads, ReadStall{"a.wav", {}}, now}, answers);
        } else if (what == "stale-hand-over") { // an abandoned run, its read failed, hands over before its wait
            schedule.handOverNow(run == schedule.ticket() ? previousRun : run, answers);
        } else if (what == "counts") { // what the schedule counts: buffers in memory, and on the node
            const auto counts = schedule.snapshot();
            return "memory " + std::to_string(counts.buffersInMemory) + " node " +
                   std::to_string(counts.currentlyScheduledBuffers);
        } else if (what == "take-over") {
            schedule.takeOver(node, answers);
        } else if (what == "taken") {
            taken.push_back(onNode.front());
            onNode.pop_front();
            schedule.taken(generation, node, answers);
        } else if (what == "heard") {
            const auto buffer = taken.front();
            taken.pop_front();
            schedule.heard(buffer, generation, now, answers);
        } else if (what == "play") { // taken and heard, one buffer after the other, until the node holds nothing
            while (!onNode.empty()) {
                said = join(said, step("taken"));
                said = join(said, step("heard"));
            }
            return said.empty() ? "-" : said;
        } else if (what.rfind("reset ", 0) == 0) {
            if (!onNode.empty()) {
                old = onNode.front(); // its completions may still be on their way when the reset comes
                oldGeneration = generation;
            }
            onNode.clear();
            taken.clear();
            schedule.reset(std::stoll(what.substr(6)), false, answers);
        } else if (what == "tear-down") {
            onNode.clear();
            taken.clear();
            schedule.reset(0, true, answers);
        } else if (what.rfind("jumps ", 0) == 0) { // "jumps FROM>TO" or "jumps FROM>stop"
            const auto arrow = what.find('>');
            ReadAheadSchedule::Jump jump{std::stoll(what.substr(6, arrow - 6)), std::nullopt};
            if (what.substr(arrow + 1) != "stop") {
                jump.to = std::stoll(what.substr(arrow + 1));
            }
            size_t unscheduled = 0;
            schedule.newJumps({jump}, node,
                              [&](size_t count) {
                                  unscheduled = std::min(count, onNode.size());
                                  onNode.resize(onNode.size() - unscheduled);
                                  return unscheduled;
                              },
                              answers);
            if (unscheduled > 0) {
                said = "unscheduled " + std::to_string(unscheduled);
            }
        } else if (what == "awaits") { // the run's next read begins, and does not return
            lastReadBegan = now;
            schedule.awaits(run, StallWatch::Read{++reads, ReadStall{"a.wav", {}}, now}, answers);
        } else if (what == "awaits-held") { // the run waits behind the last read begun, held in its stream
            schedule.awaits(run, StallWatch::Read{reads, ReadStall{"a.wav", {}}, lastReadBegan}, answers);
        } else if (what == "returned") {
            schedule.returned(reads, answers);
        } else if (what.rfind("fails-from ", 0) == 0 || what.rfind("stale-fails-from ", 0) == 0) {
            // "fails-from FROM [READABLE]": the run says what its search found; "stale-" an abandoned run says it
            const bool stale = what[0] == 's';
            const auto rest = what.substr(stale ? 17 : 11);
            const auto space = rest.find(' ');
            const int64_t from = std::stoll(rest.substr(0, space));
            std::optional<int64_t> readable;
            if (space != std::string::npos) {
                readable = std::stoll(rest.substr(space + 1));
            }
            const uint64_t ticket = stale && run == schedule.ticket() ? previousRun : run;
            said = schedule.unreadable(ticket, from, readable, ReadAheadSchedule::ReadFailure{"a.wav", from, "bad", {}})
                       ? "goes on"
                       : "ends";
        } else if (what == "look") {
            schedule.look(now, answers);
        } else if (what == "timer") {
            schedule.stallTimer(lookWait, now, answers);
        } else if (what.rfind("advance ", 0) == 0) {
            now += std::chrono::milliseconds(std::stoll(what.substr(8)));
        } else {
            ADD_FAILURE() << "unknown step " << what;
        }
        return join(said, describe(answers));
    }

    std::string read(uint64_t ticket, Answers& answers)
    {
        const auto order = schedule.nextRead(ticket, answers);
        if (order.kind == Kind::end) {
            return "end";
        }
        auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, order.length);
        buffer->setFrameLength(order.length);
        const std::string what = (order.kind == Kind::silence ? "silence " : "") + std::to_string(order.position) +
                                 "+" + std::to_string(order.length);
        return what + (schedule.read(ticket, buffer, order.position, answers) ? " goes on" : " ends");
    }

    static std::string join(const std::string& a, const std::string& b)
    {
        if (a.empty() || a == "-") {
            return b;
        }
        return b == "-" ? a : a + " " + b;
    }

    std::string describe(const Answers& answers)
    {
        std::string text;
        auto add = [&](const std::string& word) { text += text.empty() ? word : " " + word; };
        for (const auto& event : answers.events) {
            if (auto* position = std::get_if<ReadAheadSchedule::Position>(&event)) {
                add("pos " + std::to_string(position->end) +
                    (position->jumpedTo ? ">" + std::to_string(*position->jumpedTo) : ""));
            } else if (std::holds_alternative<ReadAheadSchedule::Consumed>(event)) {
                // every heard buffer is told twice; the position says which
            } else if (auto* failed = std::get_if<ReadAheadSchedule::Failed>(&event)) {
                add("failed@" + std::to_string(failed->failure.position));
            } else if (auto* stalled = std::get_if<ReadAheadSchedule::Stalled>(&event)) {
                add("stalled " + stalled->stall.fileName);
            } else if (auto* ended = std::get_if<ReadAheadSchedule::StallEnded>(&event)) {
                add("stall-ended" + (ended->answeredAfter
                                         ? " after " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                          *ended->answeredAfter)
                                                                          .count()) +
                                               "ms"
                                         : std::string()));
            } else if (auto* onTheirWay = std::get_if<ReadAheadSchedule::OnTheirWay>(&event)) {
                add(std::to_string(onTheirWay->buffers) + " on their way");
            }
        }
        if (!answers.toNode.empty()) {
            generation = answers.generation;
            for (const auto& block : answers.toNode) {
                onNode.push_back(block.buffer);
            }
            add("node+" + std::to_string(answers.toNode.size()));
        }
        if (answers.play) {
            add("play");
        }
        if (answers.retrySchedule) {
            add("retry");
        }
        if (answers.startRun) {
            previousRun = run;
            run = schedule.ticket();
            add("run");
        }
        if (answers.takeOver) {
            add("take-over");
        }
        if (answers.look) {
            add("look");
        }
        if (answers.lookAfter) {
            lookWait = answers.lookWait;
            add("look-in " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*answers.lookAfter).count()) +
                "ms");
        }
        return text.empty() ? "-" : text;
    }
};

struct Step {
    std::string what;
    std::string says;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

void runTimelines(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Timeline t;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(t.step(c.steps[i].what), c.steps[i].says) << c.name << ", step " << i + 1 << ": " << c.steps[i].what;
        }
    }
}

} // namespace

TEST(ReadAheadSchedule, TimelinesOfReads)
{
    // The first steps of most: Play from frame 0; the node waits for 30 frames (what it renders ahead and a buffer),
    // which go over in one take-over.
    const std::vector<Step> playing{
        {"start-playing", "run look-in 500ms"},
        {"read", "0+10 goes on"},
        {"read", "10+10 goes on"},
        {"read", "20+10 goes on take-over"},
        {"take-over", "node+3 play"},
    };
    auto after = [](std::vector<Step> first, const std::vector<Step>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    runTimelines({
        {"reads answered in time: the node starts after one take-over, and its wait is never told",
         after(playing, {{"advance 500", "-"}, {"timer", "-"}})},
        {"a read held while the node waits to start: told once the grace is over, ended when it answers",
         {{"start-playing", "run look-in 500ms"},
          {"awaits", "-"},
          {"advance 499", "-"},
          {"timer", "look-in 1ms"},
          {"advance 1", "-"},
          {"timer", "stalled a.wav"},
          {"advance 2000", "-"},
          {"timer", "-"},
          {"returned", "look"},
          {"look", "stall-ended after 2500ms"},
          {"read", "0+10 goes on"}}},
        {"between two reads when the grace is over: looked at again, and the next read is told",
         {{"start-playing", "run look-in 500ms"},
          {"advance 500", "-"},
          {"timer", "look-in 500ms"},
          {"awaits", "-"},
          {"advance 500", "-"},
          {"timer", "stalled a.wav"}}},
        {"the node runs dry while a read is held: told at once, and once",
         after(playing, {{"awaits", "-"}, {"play", "pos 10 pos 20 pos 30 stalled a.wav"}, {"look", "-"},
                         {"returned", "look"}, {"look", "stall-ended after 0ms"}})},
        {"the read of a stall answers: audio is on its way again, and a read that begins then is no stall",
         after(playing, {{"awaits", "-"},
                         {"play", "pos 10 pos 20 pos 30 stalled a.wav"},
                         {"returned", "look"},
                         {"read", "30+10 goes on take-over"},
                         {"look", "stall-ended after 0ms"},
                         {"awaits", "-"},
                         {"look", "-"},
                         {"take-over", "node+1"},
                         {"awaits", "-"},
                         {"look", "-"}})},
        {"the node runs dry, then a read begins: told from its start",
         after(playing, {{"play", "pos 10 pos 20 pos 30"}, {"awaits", "look"}, {"look", "stalled a.wav"}})},
        {"a stall that ends is timed from its read's start: neither from Play nor from when it was told",
         after(playing, {{"advance 3000", "-"},
                         {"awaits", "-"},
                         {"advance 200", "-"},
                         {"play", "pos 10 pos 20 pos 30 stalled a.wav"},
                         {"advance 500", "-"},
                         {"returned", "look"},
                         {"look", "stall-ended after 700ms"}})},
        {"a seek's reading waits behind a read held since before it: timed from that read's start, the one told",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"awaits", "-"},
          {"advance 3000", "-"},
          {"reset 100", "-"},
          {"start-playing", "run look-in 500ms"},
          {"awaits-held", "-"},
          {"advance 500", "-"},
          {"timer", "stalled a.wav"},
          {"advance 200", "-"},
          {"returned", "look"},
          {"look", "stall-ended after 3700ms"}}},
        {"what was read is on its way when the node runs dry: no stall",
         after(playing, {{"read", "30+10 goes on take-over"}, {"awaits", "-"}, {"play", "pos 10 pos 20 pos 30"}})},
        {"a reset while a read is held: the stall ends, what the read brings is dropped, reading starts afresh",
         after(playing, {{"awaits", "-"},
                         {"play", "pos 10 pos 20 pos 30 stalled a.wav"},
                         {"reset 100", "stall-ended"},
                         {"stale-read", "dropped"},
                         {"returned", "-"},
                         {"stale-awaits", "-"},
                         {"start-playing", "run look-in 500ms"},
                         {"advance 500", "-"},
                         {"timer", "look-in 500ms"},
                         {"read", "100+10 goes on"}})},
        {"completions of buffers of before a reset that come after it count for nothing",
         after(playing, {{"reset 100", "-"},
                         {"start-playing", "run look-in 500ms"},
                         {"read", "100+10 goes on"},
                         {"read", "110+10 goes on"},
                         {"read", "120+10 goes on take-over"},
                         {"take-over", "node+3 play"},
                         {"old-completions", "-"},
                         {"counts", "memory 3 node 3"},
                         {"play", "pos 110 pos 120 pos 130"}})},
        {"a read of an abandoned run that returns after the reset: dropped, though it read",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"reset 50", "-"},
          {"start", "run"},
          {"stale-read", "dropped"},
          {"stale-next", "end"},
          {"take-over", "-"},
          {"read", "50+10 goes on take-over"}}},
        {"new jumps while a read is held: what agrees with them is kept, the rest taken back from the node, and "
         "reading goes on the new way",
         after(playing, {{"awaits", "-"},
                         {"jumps 20>100", "unscheduled 1 run"},
                         {"stale-read", "dropped"},
                         {"read", "100+10 goes on take-over"},
                         {"take-over", "node+1"},
                         {"play", "pos 10 pos 20>100 pos 110"}})},
        {"a jump that stops reading: the run ends there, and the node plays what there is",
         {{"jumps 20>stop", "-"},
          {"start-playing", "run look-in 500ms"},
          {"read", "0+10 goes on"},
          {"read", "10+10 ends take-over"},
          {"take-over", "node+2 play"},
          {"start", "-"}}},
        {"frames that cannot be read in a run: silence up to the readable ones, then reading goes on",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"take-over", "node+1"},
          {"fails-from 10 25", "goes on"},
          {"read", "silence 10+10 goes on take-over"},
          {"take-over", "node+1"},
          {"read", "silence 20+5 goes on take-over"},
          {"take-over", "node+1"},
          {"read", "25+10 goes on take-over"}}},
        {"frames that cannot be read and nothing readable after: told once what was read before is heard",
         after(playing, {{"fails-from 30", "goes on"},
                         {"read", "end take-over"},
                         {"take-over", "-"},
                         {"play", "pos 10 pos 20 pos 30 failed@30"},
                         {"start", "-"},
                         {"reset 0", "-"},
                         {"start", "run"}})},
        {"a failure learnt by a run that new jumps abandoned stays known: the new way stops there too",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"fails-from 10", "goes on"},
          {"jumps 150>0", "node+1 run"},
          {"read", "end take-over"}}},
        {"a run abandoned in its search finds nothing, for its reads fail at once: what it says is dropped, and the "
         "new way reads there",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"jumps 150>0", "node+1 run"},
          {"stale-fails-from 10", "ends"},
          {"read", "10+10 goes on take-over"}}},
        {"a run abandoned with its read failed hands over before its wait for a retry: nothing of the new run goes "
         "over early, and what the node waits for goes in one piece",
         {{"start", "run"},
          {"read", "0+10 goes on take-over"},
          {"take-over", "node+1"},
          {"reset 100", "-"},
          {"start-playing", "run look-in 500ms"},
          {"read", "100+10 goes on"},
          {"stale-hand-over", "-"},
          {"read", "110+10 goes on"},
          {"read", "120+10 goes on take-over"},
          {"take-over", "node+3 play"}}},
        {"a tear-down: nothing is read any more, and what a run brings is dropped",
         {{"start", "run"}, {"tear-down", "-"}, {"stale-read", "dropped"}, {"start", "-"}}},
    });
}

TEST(ReadAheadSchedule, AFullQueueReadsAgainOnceItHasRoomForARefill)
{
    // A queue of 8 and a node that takes 5: the run stops at the capacity, and only once two places are free does
    // the next one start; a run hands over what it reads one buffer at a time while the queue is short, in groups of
    // two otherwise.
    Timeline t;
    EXPECT_EQ(t.step("start"), "run");
    EXPECT_EQ(t.step("read"), "0+10 goes on take-over") << "a short queue gets each buffer at once";
    t.step("take-over");
    for (int i = 1; i < 8; ++i) {
        t.step("read");
        t.step("take-over");
    }
    EXPECT_EQ(t.step("read"), "80+10 goes on") << "5 ahead: in groups of two";
    EXPECT_EQ(t.step("read"), "90+10 goes on take-over");
    EXPECT_EQ(t.step("read"), "100+10 ends") << "8 ahead: at the capacity (its take-over asked already)";
    EXPECT_EQ(t.step("take-over"), "-");
    EXPECT_EQ(t.step("taken"), "node+1") << "room for one: no run yet";
    EXPECT_EQ(t.step("taken"), "node+1 run") << "room for two";
}

TEST(ReadAheadSchedule, ANodeWhoseSlotsAreFullIsScheduledAgainOnceAsked)
{
    // Right after a stop, the node's slots are full of the stopped schedule until the notifier empties them.
    Timeline t;
    t.node.freeSlots = 1;
    t.step("start");
    t.step("read");
    t.step("read");
    EXPECT_EQ(t.step("take-over"), "node+1 retry") << "one slot free, and no more than one taken";
    t.node.freeSlots = 0;
    t.step("read");
    EXPECT_EQ(t.step("take-over"), "-") << "asked once";
    t.node.freeSlots = 128;
    Answers answers;
    t.schedule.scheduleAgain(t.node, answers);
    EXPECT_EQ(t.describe(answers), "node+2");
}

TEST(StallWatch, OneStallAtATimeAndEachWaitToStartToldOnce)
{
    StallWatch watch;
    TickClock::TimePoint now{std::chrono::hours(1)};
    const StallWatch::Read first{1, ReadStall{"a.wav", {}}, now};
    const StallWatch::Read second{2, ReadStall{"b.wav", {}}, now};
    const auto start = watch.waitsToStart(now);
    ASSERT_EQ(start.lookAgainIn, StallWatch::startStallGrace);
    EXPECT_FALSE(watch.awaits(first)) << "a node that waits to start waits a while before it is told";
    now += StallWatch::startStallGrace - 1ms;
    EXPECT_EQ(watch.timerFired(start.wait, now).lookAgainIn, 1ms);
    now += 1ms;
    EXPECT_EQ(watch.timerFired(start.wait, now).report, first.stall);
    EXPECT_FALSE(watch.timerFired(start.wait, now).report) << "once";
    EXPECT_FALSE(watch.awaits(second)) << "one stall at a time";
    EXPECT_FALSE(watch.returned(2)) << "not the read told";
    EXPECT_TRUE(watch.returned(1));
    now += 1s;
    const auto ended = watch.look(now);
    EXPECT_EQ(ended.ended, first.stall);
    EXPECT_EQ(ended.answeredAfter, StallWatch::startStallGrace + 1s);
    EXPECT_FALSE(watch.awaits(second)) << "the wait to start was told once";
    EXPECT_FALSE(watch.look(now).report);
    EXPECT_TRUE(watch.ranDry()) << "a node that runs dry waits for the read at once";
    EXPECT_EQ(watch.look(now).report, second.stall);
    const auto reset = watch.reset();
    EXPECT_EQ(reset.ended, second.stall);
    EXPECT_FALSE(reset.answeredAfter) << "given up, not answered";
    EXPECT_FALSE(watch.timerFired(start.wait, now).report) << "a timer of before the reset";
}
