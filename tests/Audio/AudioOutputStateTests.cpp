// The output's state on its own: every path through pause, play, drain, priming, a new rate and failure, with what
// each change asks of the device, and the rule that keeps a drag of the rate slider from breaking the sound at every
// step, on a clock the test moves.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "PlivonKit/Audio/AudioOutputState.h"
#include "PlivonKit/Platform/TickClock.h"

using namespace PlivonKit;
using Phase = AudioOutputState::Phase;
using Command = AudioOutputState::Command;
using Rewind = AudioOutputState::Rewind;
using Effects = AudioOutputState::Effects;

namespace {

/// The effects as the device would see them, in the order the engine carries them out.
std::string describe(const Effects& effects)
{
    std::string text;
    auto add = [&](bool present, const char* word) {
        if (present) {
            text += text.empty() ? word : std::string(" ") + word;
        }
    };
    add(effects.pauseDevice, "pause");
    add(effects.restart == Rewind::fromTaken, "restart-from-taken");
    add(effects.restart == Rewind::fromFirstUnheard, "restart-from-first-unheard");
    add(effects.flushDevice, "flush");
    add(effects.drainDevice, "drain");
    add(effects.resumeDevice, "resume");
    add(effects.rewriteDevice, "rewrite");
    add(effects.reportFailure, "report-failure");
    return text.empty() ? "-" : text;
}

/// Applies `commands` in order; answers the effects of each.
std::vector<std::string> run(AudioOutputState& state, const std::vector<Command>& commands)
{
    std::vector<std::string> effects;
    for (Command command : commands) {
        AudioOutputState::Event event{command};
        if (command == Command::primed) {
            event.prime = state.renderView().prime; // the filling the render side was asked for
        }
        effects.push_back(describe(state.apply(event)));
    }
    return effects;
}

/// A clock-paced output, started, whose ring holds the node's audio: playing.
AudioOutputState playingOutput()
{
    AudioOutputState state;
    state.apply(Command::open);
    state.apply({Command::primed, state.renderView().prime});
    return state;
}

} // namespace

TEST(AudioOutputState, EachCommandInEachPhaseAsksTheDeviceForWhatItNeeds)
{
    struct Case {
        const char* name;
        std::vector<Command> before; // from a playing, clock-paced output
        Command command;
        Phase phase;
        const char* effects;
    };
    const std::vector<Case> cases{
        {"pause while playing", {}, Command::pause, Phase::paused, "pause"},
        {"play while paused", {Command::pause}, Command::play, Phase::playing, "resume"},
        {"pause while paused", {Command::pause}, Command::pause, Phase::paused, "-"},
        {"play while playing", {}, Command::play, Phase::playing, "-"},
        // A seek or a stop: the device drops the old audio and waits for the ring to hold the new.
        {"node stop while playing", {}, Command::nodeStopped, Phase::priming, "pause flush"},
        {"node stop while paused", {Command::pause}, Command::nodeStopped, Phase::paused, "flush"},
        {"ring filled after a node stop", {Command::nodeStopped}, Command::primed, Phase::playing, "resume"},
        {"ring filled after a node stop while paused", {Command::pause, Command::nodeStopped}, Command::primed,
         Phase::paused, "-"},
        {"play while the ring is awaited", {Command::pause, Command::nodeStopped}, Command::play, Phase::priming, "-"},
        // The end of the audio: the device plays out what it holds.
        {"drain while playing", {}, Command::drain, Phase::draining, "drain"},
        {"drain while paused", {Command::pause}, Command::drain, Phase::paused, "-"},
        {"drain while priming", {Command::nodeStopped}, Command::drain, Phase::paused, "-"},
        {"device refuses to drain", {Command::drain}, Command::cannotDrain, Phase::paused, "pause"},
        {"node stop while draining keeps what plays out", {Command::drain}, Command::nodeStopped, Phase::draining, "-"},
        {"play cuts a drain short", {Command::drain}, Command::play, Phase::playing, "pause resume"},
        {"pause cuts a drain short", {Command::drain}, Command::pause, Phase::paused, "pause"},
        {"play after a node stop while draining drops the old audio", {Command::drain, Command::nodeStopped},
         Command::play, Phase::priming, "pause flush"},
        {"pause after a node stop while draining drops the old audio", {Command::drain, Command::nodeStopped},
         Command::pause, Phase::paused, "pause flush"},
        {"drain again cuts the first drain short", {Command::drain}, Command::drain, Phase::paused, "pause"},
        // Failure and closing.
        {"failure", {}, Command::fail, Phase::playing, "report-failure"},
        {"failure told again", {Command::fail}, Command::fail, Phase::playing, "-"},
        {"failure after the device closed", {Command::close}, Command::fail, Phase::closed, "-"},
        {"close", {}, Command::close, Phase::closed, "-"},
        {"pause while closed", {Command::close}, Command::pause, Phase::closed, "-"},
        {"node stop while closed", {Command::close}, Command::nodeStopped, Phase::closed, "-"},
    };
    for (const Case& c : cases) {
        AudioOutputState state = playingOutput();
        run(state, c.before);
        EXPECT_EQ(run(state, {c.command}).front(), c.effects) << c.name;
        EXPECT_EQ(state.phase(), c.phase) << c.name << ": " << AudioOutputState::name(state.phase());
        EXPECT_EQ(state.renderView().gated, c.phase != Phase::playing) << c.name;
    }
}

TEST(AudioOutputState, ADeviceStartsInTheStateItWasLeftInAndPrimesBeforeItPlays)
{
    // Clock-paced: a new ring holds nothing, so the device starts paused and plays once it is filled.
    AudioOutputState clockPaced;
    EXPECT_EQ(clockPaced.phase(), Phase::closed);
    EXPECT_EQ(run(clockPaced, {Command::open}), std::vector<std::string>{"pause"});
    EXPECT_EQ(clockPaced.phase(), Phase::priming);
    EXPECT_TRUE(clockPaced.renderView().ringAwaited);
    EXPECT_EQ(run(clockPaced, {Command::primed}), std::vector<std::string>{"resume"});
    EXPECT_FALSE(clockPaced.renderView().ringAwaited);

    // Paused before it starts: it starts paused and stays so when the ring is filled.
    AudioOutputState pausedFirst;
    EXPECT_EQ(run(pausedFirst, {Command::pause, Command::open, Command::primed}),
              (std::vector<std::string>{"-", "pause", "-"}));
    EXPECT_EQ(pausedFirst.phase(), Phase::paused);
    EXPECT_EQ(run(pausedFirst, {Command::play}), std::vector<std::string>{"resume"});

    // A failed device is forgotten at the next start.
    AudioOutputState failed = playingOutput();
    run(failed, {Command::fail, Command::close, Command::open});
    EXPECT_FALSE(failed.hasFailed());

    // Paced by hand: rendered on demand, it never waits for the ring, and a node stop asks nothing of it.
    AudioOutputState byHand;
    EXPECT_EQ(describe(byHand.apply({.command = Command::open, .clockPaced = false})), "resume");
    EXPECT_EQ(run(byHand, {Command::nodeStopped}), std::vector<std::string>{"-"});
    EXPECT_EQ(byHand.phase(), Phase::playing);
    EXPECT_FALSE(byHand.renderView().ringAwaited);
}

TEST(AudioOutputState, ARingFilledForAnEarlierStopCountsForNothing)
{
    AudioOutputState state = playingOutput();
    state.apply(Command::nodeStopped);
    const uint32_t first = state.renderView().prime;
    state.apply(Command::nodeStopped); // a second seek before the ring was filled for the first
    const uint32_t second = state.renderView().prime;
    EXPECT_NE(first, second);
    EXPECT_EQ(describe(state.apply({Command::primed, first})), "-");
    EXPECT_EQ(state.phase(), Phase::priming);
    EXPECT_EQ(describe(state.apply({Command::primed, second})), "resume");
    EXPECT_EQ(state.phase(), Phase::playing);
}

TEST(AudioOutputState, ANewRateRestartsTheOutputOnceForARunOfChanges)
{
    ManualTickClock clock;
    using std::chrono::milliseconds;
    AudioOutputState state = playingOutput();
    auto newRate = [&](bool nodePlaying = true) {
        return describe(state.apply({Command::newRate, 0, clock.now(), nodePlaying}));
    };

    // The first change of a drag restarts the output from the frame being heard; it then waits for the ring.
    EXPECT_EQ(newRate(), "restart-from-taken");
    EXPECT_EQ(state.phase(), Phase::priming);
    EXPECT_TRUE(state.renderView().ringAwaited);
    state.apply({Command::primed, state.renderView().prime});
    // The next ones, each within the gap of the one before, are heard after what is rendered ahead.
    for (int step = 0; step < 10; ++step) {
        clock.advance(milliseconds(100));
        EXPECT_EQ(newRate(), "-") << step;
    }
    EXPECT_EQ(state.phase(), Phase::playing);
    // A pause longer than the gap ends the run.
    clock.advance(AudioOutputState::rateRunGap);
    EXPECT_EQ(newRate(), "restart-from-taken");

    // A change before the ring was filled renders from the first buffer not heard: nothing of it has been.
    clock.advance(milliseconds(500));
    EXPECT_EQ(newRate(), "restart-from-first-unheard");
    state.apply({Command::primed, state.renderView().prime});

    // A node that does not play renders the new rate when it plays; the change still belongs to the run.
    clock.advance(milliseconds(500));
    EXPECT_EQ(newRate(false), "-");
    clock.advance(milliseconds(100));
    EXPECT_EQ(newRate(), "-");

    // Paused, the output restarts too, so that play resumes at the new rate at once; it stays paused.
    clock.advance(milliseconds(500));
    state.apply(Command::pause);
    EXPECT_EQ(newRate(), "restart-from-taken");
    EXPECT_EQ(state.phase(), Phase::paused);
    state.apply({Command::primed, state.renderView().prime});
    EXPECT_EQ(describe(state.apply(Command::play)), "resume");

    // Draining, failed, closed or paced by hand: no restart.
    for (std::vector<Command> before : {std::vector<Command>{Command::drain}, std::vector<Command>{Command::fail},
                                        std::vector<Command>{Command::close}}) {
        AudioOutputState other = playingOutput();
        run(other, before);
        clock.advance(milliseconds(500));
        EXPECT_EQ(describe(other.apply({Command::newRate, 0, clock.now(), true})), "-");
    }
    AudioOutputState byHand;
    byHand.apply({.command = Command::open, .clockPaced = false});
    EXPECT_EQ(describe(byHand.apply({Command::newRate, 0, clock.now(), true})), "-");
}

TEST(AudioOutputState, ADeviceThatRewritesTakesEveryNewRateWithoutStopping)
{
    // A sound server rewrites what it holds: the output plays on at every change, also within a run, and paused it
    // stays paused; before the ring holds the node's audio, there is nothing of the old rate to rewrite.
    ManualTickClock clock;
    using std::chrono::milliseconds;
    AudioOutputState state;
    state.apply({.command = Command::open, .rewrites = true});
    auto newRate = [&](bool nodePlaying = true) {
        clock.advance(milliseconds(16));
        return describe(state.apply({Command::newRate, 0, clock.now(), nodePlaying}));
    };
    EXPECT_EQ(newRate(), "restart-from-first-unheard");
    EXPECT_EQ(state.phase(), Phase::priming);
    state.apply({Command::primed, state.renderView().prime});
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(newRate(), "rewrite") << step;
        EXPECT_EQ(state.phase(), Phase::playing);
    }
    EXPECT_EQ(newRate(false), "-");
    state.apply(Command::pause);
    EXPECT_EQ(newRate(), "rewrite");
    EXPECT_EQ(state.phase(), Phase::paused);
    state.apply(Command::play);
    state.apply(Command::drain);
    EXPECT_EQ(newRate(), "-");
}

TEST(AudioOutputState, TheRenderViewTravelsAsOneWord)
{
    for (AudioOutputState::RenderView view : {AudioOutputState::RenderView{true, false, 0},
                                              AudioOutputState::RenderView{false, true, 7},
                                              AudioOutputState::RenderView{true, true, 0xFFFFFFFFu}}) {
        EXPECT_EQ(AudioOutputState::RenderView::unpacked(view.packed()), view);
    }
}
