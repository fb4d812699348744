// The buffering engine as a coordinator: it hands the owner's commands and the node's completions to the read-ahead's
// rules (ReadAheadSchedule, under one lock) and carries out what they answer: the node's schedule and the owner's
// events on the scheduling queue, runs (ReadAheadRun, which tell the schedule what they read) on the reader's lanes.

#include "PlivonKit/Playback/AudioBufferEngine.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "PlivonKit/Audio/PlayerNode.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/PlaybackRules.h"
#include "PlivonKit/Playback/ReadAheadRun.h"
#include "PlivonKit/Playback/StreamReader.h"
#include "PlivonKit/ValueTypes/LogStatus.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

namespace {

const Logger& engineLogger()
{
    static const Logger logger = Logger::kit("AudioBufferEngine");
    return logger;
}

void logInfo(const std::string& message)
{
    logStatusLine(engineLogger(), LogLevel::info, LogStatus::none, std::nullopt, 0, [&] { return message; });
}

/// A time of day as the log gives it ("14:03:07"), local time.
std::string timeOfDay(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[16] = "?";
    if (localtime_r(&seconds, &local) != nullptr) {
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
    }
    return text;
}

template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

using Answers = ReadAheadSchedule::Answers;

} // namespace

struct AudioBufferEngine::Core : std::enable_shared_from_this<Core> {
    Core(std::weak_ptr<SerialQueue> scheduling, std::shared_ptr<SerialQueue> ioQueue, IOQueueMaker makeIOQueue,
         std::shared_ptr<const TickClock> clock)
        : clock(std::move(clock)), scheduling(std::move(scheduling)),
          reader(std::make_shared<StreamReader>(std::move(ioQueue), std::move(makeIOQueue), this->clock))
    {
    }

    // Set at construction: any thread.
    const std::shared_ptr<const TickClock> clock;
    /// Held by the engine (and by whoever gave it): work posted once it is gone is dropped.
    const std::weak_ptr<SerialQueue> scheduling;
    const std::shared_ptr<StreamReader> reader;

    mutable std::mutex mutex; // protects schedule
    ReadAheadSchedule schedule;

    // Scheduling queue only.
    Configuration configuration;
    Answers answers; // reused from event to event

    // The node's completions on their way to the scheduling queue (a null buffer: taken; else heard).
    struct NodeCompletion {
        std::shared_ptr<PcmBuffer> heard;
        uint64_t generation = 0;
    };
    std::mutex completionsMutex; // protects the two fields below
    std::vector<NodeCompletion> completions;
    bool completionsPosted = false; // a task to handle them is queued and has not taken them yet
    std::vector<NodeCompletion> completionsTaken; // scheduling queue: the ones being handled

    // MARK: Scheduling queue

    ReadAheadSchedule::Node node() const
    {
        const auto& node = configuration.audioPlayerNode;
        if (!node) {
            return {};
        }
        return {true, node->freeSlots(), node->renderAheadFrames()};
    }

    /// Hands an event to the schedule under the lock and carries out its answers.
    template <typename Event>
    void handle(Event event)
    {
        answers.clear();
        {
            std::lock_guard lock(mutex);
            event(schedule, answers);
        }
        carryOut(answers);
    }

    /// Runs `work` on the scheduling queue later (after `delay`), unless the queue or the core is gone by then. (A
    /// run keeps the core while it lasts: work of after the engine's end finds the schedule ended and no node.)
    void later(std::function<void(Core&)> work, TickClock::Duration delay = {})
    {
        auto queue = scheduling.lock();
        if (!queue) {
            return;
        }
        auto guarded = [weak = weak_from_this(), work = std::move(work)] {
            if (auto core = weak.lock()) {
                work(*core);
            }
        };
        if (delay > TickClock::Duration::zero()) {
            queue->asyncAfter(delay, std::move(guarded));
        } else {
            queue->async(std::move(guarded));
        }
    }

    void carryOut(const Answers& done)
    {
        const auto& node = configuration.audioPlayerNode;
        if (node) {
            // Two completions: taken by the graph (room on the node for the next buffer) and heard (the position).
            for (const auto& block : done.toNode) {
                const auto& buffer = block.buffer;
                auto consumed = [weak = weak_from_this(), generation = done.generation] {
                    if (auto core = weak.lock()) {
                        core->nodeCompleted(nullptr, generation);
                    }
                };
                auto playedBack = [weak = weak_from_this(), buffer, generation = done.generation] {
                    if (auto core = weak.lock()) {
                        core->nodeCompleted(buffer, generation);
                    }
                };
                node->scheduleBuffer(buffer, std::move(playedBack), std::move(consumed), block.start);
            }
            if (done.play) {
                node->play();
            }
        }
        for (const auto& event : done.events) {
            deliver(event, done.generation);
        }
        if (done.startRun) {
            startRun();
        }
        if (done.retrySchedule) {
            later([](Core& core) {
                std::this_thread::yield();
                core.handle([&](ReadAheadSchedule& schedule, Answers& answers) {
                    schedule.scheduleAgain(core.node(), answers);
                });
            });
        }
        if (done.lookAfter) {
            later(
                [wait = done.lookWait](Core& core) {
                    core.handle([&](ReadAheadSchedule& schedule, Answers& answers) {
                        schedule.stallTimer(wait, core.clock->now(), answers);
                    });
                },
                *done.lookAfter);
        }
    }

    void deliver(const ReadAheadSchedule::Event& event, uint64_t generation)
    {
        const Configuration& c = configuration;
        std::visit(
            Overloaded{
                [&](const ReadAheadSchedule::Position& position) {
                    if (c.onAbsolutePositionChanged) {
                        c.onAbsolutePositionChanged(position.end, position.jumpedTo, generation);
                    }
                },
                [&](const ReadAheadSchedule::Consumed& consumed) {
                    if (c.onBufferConsumed) {
                        c.onBufferConsumed(consumed.buffer, generation);
                    }
                },
                [&](const ReadAheadSchedule::Level& level) { reportLevel(level.buffersInMemory, generation); },
                [&](const ReadAheadSchedule::Failed& failed) {
                    if (c.onReadFailed) {
                        c.onReadFailed(failed.failure, generation);
                    }
                },
                [&](const ReadAheadSchedule::Stalled& stalled) {
                    engineLogger().log(LogLevel::error, [&] {
                        return "Waiting for " + stalled.stall.fileName + " since " + timeOfDay(stalled.stall.since) +
                               ": playback goes on when it answers.";
                    });
                    if (c.onReadStalled) {
                        c.onReadStalled(stalled.stall, generation);
                    }
                },
                [&](const ReadAheadSchedule::StallEnded& ended) {
                    if (ended.answeredAfter) {
                        engineLogger().log(LogLevel::error, [&] {
                            const std::chrono::duration<double> waited = *ended.answeredAfter;
                            return stringPrintf("%s answered after %.1f s.", ended.stall.fileName.c_str(),
                                                waited.count());
                        });
                    }
                    if (c.onReadStalled) {
                        c.onReadStalled(std::nullopt, generation);
                    }
                },
                [&](const ReadAheadSchedule::OnTheirWay& onTheirWay) {
                    engineLogger().log(LogLevel::info, [&] {
                        return std::to_string(onTheirWay.buffers) +
                               " buffers read before the jumps changed are on their way to the device.";
                    });
                },
            },
            event);
    }

    void reportLevel(int buffersInMemory, uint64_t generation)
    {
        const Configuration& c = configuration;
        const int capacity = std::max(c.dequeCapacity, 0) + ReadAheadSchedule::maximumScheduledBuffers;
        auto rate = c.disc ? PlaybackRules::integerSampleRate(c.disc->sampleRate()) : std::nullopt;
        if (!rate) {
            return;
        }
        const int perSecond = c.block.rawValue();
        Timecode level(buffersInMemory * *rate / perSecond, *rate);
        if (c.onBufferingLevelChanged) {
            c.onBufferingLevelChanged(static_cast<double>(buffersInMemory) / capacity, level, generation);
        }
        logStatusLine(engineLogger(), LogLevel::info, LogStatus::none, std::nullopt, 0, [&] {
            TimecodeFormat format{
                .unit = TimecodeFormat::Unit::minute,
                .unitCapValue = std::nullopt,
                .unitFieldWidth = 2,
                .granularity = c.levelCallbackGranularity == BufferLevelGranularity::decisecond
                                   ? TimecodeFormat::Granularity::decisecond
                                   : TimecodeFormat::Granularity::second,
                .showPositiveSign = false,
                .fullDisplay = true,
            };
            Timecode reserve(c.reserve.wholeSeconds() * *rate, *rate);
            return "Buffering Level: " + level.formatted(format) + " / " + reserve.formatted(format);
        });
    }

    /// A reset (`forget`: a tear-down): the schedule starts again, the reader abandons what it reads, the node stops.
    void reset(int64_t frame, bool forget)
    {
        answers.clear();
        {
            std::lock_guard lock(mutex);
            schedule.reset(frame, forget, answers);
        }
        reader->abandon();
        if (configuration.audioPlayerNode) {
            configuration.audioPlayerNode->stop();
        }
        carryOut(answers);
        if (forget) {
            configuration.audioPlayerNode = nullptr;
            configuration.disc = nullptr;
            configuration.dataReadSession = nullptr;
        }
    }

    /// Notifier thread: hands a node completion (a buffer taken, or with `heard` a buffer heard) to the scheduling
    /// queue, together with the others of the same notifier pass: one task, one wake-up, for all of them.
    void nodeCompleted(std::shared_ptr<PcmBuffer> heard, uint64_t generation)
    {
        // The node runs the completions of one pass back to back, much faster than a sleeping queue wakes: the first
        // queues the task and the others of the pass join it before it runs.
        {
            std::lock_guard lock(completionsMutex);
            completions.push_back(NodeCompletion{std::move(heard), generation});
            if (std::exchange(completionsPosted, true)) {
                return;
            }
        }
        later([](Core& core) { core.handleNodeCompletions(); });
    }

    void handleNodeCompletions()
    {
        {
            std::lock_guard lock(completionsMutex);
            completionsTaken.swap(completions);
            completionsPosted = false;
        }
        for (NodeCompletion& completion : completionsTaken) {
            handle([&](ReadAheadSchedule& schedule, Answers& answers) {
                if (completion.heard) {
                    schedule.heard(completion.heard, completion.generation, clock->now(), answers);
                } else {
                    schedule.taken(completion.generation, node(), answers);
                }
            });
        }
        completionsTaken.clear(); // keeps the storage; the buffers are released here, on the scheduling queue
    }

    // MARK: Runs

    /// Posts a run of the current ticket to the reader. The run reaches the engine only through the schedule and
    /// askScheduling, never the engine itself; it holds the core (and so the schedule) until it ends.
    void startRun()
    {
        ReadAheadRun::Ticket run{schedule.ticket(), configuration.dataReadSession, configuration.readRetryDelays};
        reader->post([weak = weak_from_this(), run = std::move(run)](uint64_t lane) mutable {
            if (auto core = weak.lock()) {
                ReadAheadRun::Schedule schedule{core->mutex, core->schedule,
                                                [&core = *core](const Answers& asked) { core.askScheduling(asked); }};
                ReadAheadRun(std::move(schedule), *core->reader, std::move(run), lane).run();
            }
        });
    }

    /// A run's thread: asks the scheduling queue for what a reading event answered: to take over what was read, or
    /// look at the stall.
    void askScheduling(const Answers& asked)
    {
        if (asked.takeOver) {
            later([](Core& core) {
                core.handle([&](ReadAheadSchedule& schedule, Answers& answers) {
                    schedule.takeOver(core.node(), answers);
                });
            });
        }
        if (asked.look) {
            later([](Core& core) {
                core.handle([&](ReadAheadSchedule& schedule, Answers& answers) {
                    schedule.look(core.clock->now(), answers);
                });
            });
        }
    }
};

// MARK: - The engine

AudioBufferEngine::AudioBufferEngine(std::shared_ptr<const TickClock> clock)
    : AudioBufferEngine(SerialQueue::make("AudioBufferEngine.ioQueue"),
                        SerialQueue::make("AudioBufferEngine.schedulingQueue"),
                        [] { return SerialQueue::make("AudioBufferEngine.ioQueue"); }, std::move(clock))
{
}

AudioBufferEngine::AudioBufferEngine(std::shared_ptr<SerialQueue> ioQueue, std::shared_ptr<SerialQueue> schedulingQueue,
                                     IOQueueMaker makeIOQueue, std::shared_ptr<const TickClock> clock)
    : schedulingQueue_(std::move(schedulingQueue)),
      core_(std::make_shared<Core>(schedulingQueue_, std::move(ioQueue), std::move(makeIOQueue),
                                   clock ? std::move(clock) : TickClock::steady()))
{
}

AudioBufferEngine::~AudioBufferEngine()
{
    // Work queued from now on, a completion, a run that comes back from a read or a wait: all find a ticket and a
    // generation of before, and the engine's configuration gone.
    schedulingQueue_->sync([&] {
        {
            std::lock_guard lock(core_->mutex);
            core_->schedule.end();
        }
        if (core_->configuration.audioPlayerNode) {
            core_->configuration.audioPlayerNode->stop();
        }
        core_->configuration = Configuration{};
    });
    // Never waits for a read: a lane held inside one ends by itself, holding what it reads.
    core_->reader->end();
    schedulingQueue_->sync([] {});
}

int AudioBufferEngine::reserveBufferCount(BufferReserve reserve, AudioBlock block)
{
    return reserve.wholeSeconds() * block.rawValue();
}

std::optional<uint32_t> AudioBufferEngine::framesPerBuffer(const AudioDisc& disc, AudioBlock block)
{
    auto rate = PlaybackRules::integerSampleRate(disc.sampleRate());
    if (!rate) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*rate / block.rawValue());
}

uint32_t AudioBufferEngine::nextBufferLength(const AudioDisc& disc, int64_t position, uint32_t framesPerBuffer)
{
    auto next = disc.cuesAround(position).next;
    if (next && next->keyFrame > position) {
        int64_t untilCue = next->keyFrame - position;
        return untilCue < framesPerBuffer ? static_cast<uint32_t>(untilCue) : framesPerBuffer;
    }
    return framesPerBuffer;
}

void AudioBufferEngine::configure(Configuration configuration)
{
    // The disc as the schedule reads it; the configuration itself stays whole, here.
    ReadAheadSchedule::Layout layout;
    layout.capacity = configuration.dequeCapacity;
    layout.buffersPerSecond = configuration.block.rawValue();
    layout.levelStep = configuration.levelCallbackGranularity == BufferLevelGranularity::second
                           ? layout.buffersPerSecond
                           : layout.buffersPerSecond / 10;
    const auto& disc = configuration.disc;
    const auto& stream = configuration.dataReadSession;
    layout.levels = disc && PlaybackRules::integerSampleRate(disc->sampleRate());
    const auto perBuffer = disc ? framesPerBuffer(*disc, configuration.block) : std::nullopt;
    layout.framesPerBuffer = perBuffer.value_or(0);
    layout.frameLength = stream ? stream->frameLength() : 0;
    // A rate below the buffers per second would read nothing, forever.
    layout.reads = stream && disc && layout.framesPerBuffer > 0 && !stream->audioFileURLs().empty();
    if (layout.reads) {
        layout.bufferLength = [disc, perBuffer = layout.framesPerBuffer](int64_t position) {
            return nextBufferLength(*disc, position, perBuffer);
        };
    }
    schedulingQueue_->sync([&] {
        {
            std::lock_guard lock(core_->mutex);
            core_->schedule.configure(std::move(layout));
        }
        core_->configuration = std::move(configuration);
    });
}

void AudioBufferEngine::reset(int64_t frame)
{
    schedulingQueue_->sync([&] { core_->reset(frame, false); });
    logInfo("Buffering engine reset.");
}

void AudioBufferEngine::tearDown()
{
    logInfo("Tearing down buffering engine...");
    schedulingQueue_->sync([&] { core_->reset(0, true); });
}

void AudioBufferEngine::setJumps(const std::vector<Jump>& jumps)
{
    schedulingQueue_->sync([&] {
        Core& core = *core_;
        const auto& node = core.configuration.audioPlayerNode;
        bool changed = false;
        core.answers.clear();
        {
            std::lock_guard lock(core.mutex);
            changed = core.schedule.newJumps(jumps, core.node(),
                                             [&](size_t count) { return node->unscheduleLast(count); }, core.answers);
        }
        if (changed) {
            // The run in progress is abandoned, its read too: what it read is taken over as far as the new jumps
            // agree with it, and reading goes on from there.
            core.reader->abandon();
        }
        core.carryOut(core.answers);
    });
}

void AudioBufferEngine::start()
{
    schedulingQueue_->sync([this] {
        core_->handle([&](ReadAheadSchedule& schedule, Answers& answers) { schedule.start(core_->node(), answers); });
    });
}

void AudioBufferEngine::startPlaying()
{
    schedulingQueue_->sync([this] {
        core_->handle([&](ReadAheadSchedule& schedule, Answers& answers) {
            schedule.startPlaying(core_->node(), core_->clock->now(), answers);
        });
    });
}

uint64_t AudioBufferEngine::generation() const
{
    std::lock_guard lock(core_->mutex);
    return core_->schedule.generation();
}

AudioBufferEngine::Snapshot AudioBufferEngine::snapshot()
{
    Snapshot snapshot;
    schedulingQueue_->sync([&] {
        {
            std::lock_guard lock(core_->mutex);
            snapshot = core_->schedule.snapshot();
        }
        snapshot.isConfigured = core_->configuration.dataReadSession != nullptr;
    });
    return snapshot;
}

} // namespace PlivonKit
