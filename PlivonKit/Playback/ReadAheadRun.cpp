#include "PlivonKit/Playback/ReadAheadRun.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/PlaybackRules.h"

namespace PlivonKit {

namespace {

/// A run's lines are the buffering engine's.
const Logger& runLogger()
{
    static const Logger logger = Logger::kit("AudioBufferEngine");
    return logger;
}

} // namespace

ReadAheadRun::ReadAheadRun(Schedule schedule, StreamReader& reader, Ticket ticket, uint64_t lane)
    : schedule_(std::move(schedule)), reader_(reader), ticket_(std::move(ticket)), lane_(lane)
{
}

template <typename Event>
auto ReadAheadRun::tell(Event event)
{
    Answers asked;
    std::unique_lock lock(schedule_.mutex);
    auto result = event(schedule_.schedule, asked);
    lock.unlock();
    schedule_.ask(asked);
    return result;
}

bool ReadAheadRun::isAbandoned() const { return !schedule_.schedule.isCurrent(ticket_.ticket); }

void ReadAheadRun::run()
{
    using Kind = ReadAheadSchedule::Order::Kind;
    for (;;) {
        const auto order = tell([&](ReadAheadSchedule& schedule, Answers& asked) {
            return schedule.nextRead(ticket_.ticket, asked);
        });
        std::shared_ptr<PcmBuffer> buffer;
        if (order.kind == Kind::end) {
            return;
        }
        if (order.kind == Kind::silence) {
            // Frames that could not be read play as silence, so every later frame keeps its place.
            buffer = PcmBuffer::make(ticket_.stream->processingFormat(), order.length);
            buffer->setFrameLength(order.length);
        } else {
            auto outcome = readWithRetries(order.position, order.length);
            if (!outcome) {
                return; // abandoned
            }
            if (!outcome->buffer) {
                // Reads what lies before the unreadable frames, then skips or stops there.
                if (!skipUnreadable(order.position, order.length, *outcome)) {
                    return;
                }
                continue;
            }
            buffer = std::move(outcome->buffer);
        }
        const bool goesOn = tell([&](ReadAheadSchedule& schedule, Answers& asked) {
            return schedule.read(ticket_.ticket, std::move(buffer), order.position, asked);
        });
        if (!goesOn) {
            return;
        }
    }
}

std::optional<StreamReader::Outcome> ReadAheadRun::readStream(int64_t position, uint32_t length)
{
    // What the listener waits for, as the reader tells it; told under the reader's lock, so a read is never said to
    // be awaited after it returned.
    auto told = [&](const StreamReader::Reading& read) {
        return StallWatch::Read{
            read.number, ReadStall{ticket_.stream->audioFileURLs()[*read.fileIndex].lastPathComponent(), read.since},
            read.began};
    };
    const StreamReader::Watch watch{
        [&] { return isAbandoned(); },
        [&](const StreamReader::Reading& read) {
            tell([&](ReadAheadSchedule& schedule, Answers& asked) {
                schedule.awaits(ticket_.ticket, told(read), asked);
                return true;
            });
        },
        [&](const StreamReader::Reading& read) {
            tell([&](ReadAheadSchedule& schedule, Answers& asked) {
                schedule.returned(read.number, asked);
                return true;
            });
        },
    };
    return reader_.read(*ticket_.stream, position, length, lane_, watch);
}

std::optional<ReadAheadRun::Outcome> ReadAheadRun::readWithRetries(int64_t position, uint32_t length)
{
    Outcome outcome;
    for (size_t attempt = 0;; ++attempt) {
        auto read = readStream(position, length);
        if (!read) {
            return std::nullopt;
        }
        try {
            if (read->error) {
                std::rethrow_exception(read->error);
            }
            if (read->buffer && read->buffer->frameLength() > 0) {
                outcome.buffer = std::move(read->buffer);
                return outcome;
            }
            // A reader that answers nothing would otherwise be asked for the same frame forever.
            outcome.error = "The audio data could not be read at frame " + std::to_string(position) + ".";
        } catch (const LocalizedError& error) {
            outcome.error = error.localizedDescription();
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        if (read->fileEnd) {
            outcome.fileEnd = read->fileEnd;
            return outcome; // past the end of a file cut short: no new try finds more there
        }
        runLogger().log(LogLevel::error, [&] { return outcome.error; });
        if (attempt >= ticket_.retryDelays.size()) {
            return outcome;
        }
        // What was read before the failing read plays while this run waits; a reset, a tear-down or new jumps cut
        // the wait short.
        tell([&](ReadAheadSchedule& schedule, Answers& asked) {
            schedule.handOverNow(ticket_.ticket, asked);
            return true;
        });
        if (!reader_.pause(ticket_.retryDelays[attempt], [&] { return isAbandoned(); })) {
            return std::nullopt;
        }
    }
}

bool ReadAheadRun::skipUnreadable(int64_t position, int64_t length, const Outcome& outcome)
{
    // A read past the end of a file cut short fails whole (one that reaches the end stops short there), so the end
    // lies where it began.
    const auto& fileEnd = outcome.fileEnd;
    const int64_t unreadable = fileEnd ? position : firstUnreadableFrame(position, length);
    std::string fileName;
    if (auto location = ticket_.stream->locateFrame(unreadable)) {
        fileName = ticket_.stream->audioFileURLs()[static_cast<size_t>(location->fileIndex)].lastPathComponent();
    }
    if (fileEnd) {
        runLogger().log(LogLevel::error, [&] {
            return "Audio file '" + fileName + "' ends at frame " + std::to_string(fileEnd->end) +
                   ", before the length its header states (frame " + std::to_string(fileEnd->statedEnd) + ").";
        });
    }
    const std::optional<int64_t> readable = nextReadableFrame(unreadable);
    const bool goesOn = tell([&](ReadAheadSchedule& schedule, Answers&) {
        return schedule.unreadable(ticket_.ticket, unreadable, readable,
                                   ReadAheadSchedule::ReadFailure{fileName, unreadable, outcome.error, fileEnd});
    });
    if (goesOn && readable) {
        runLogger().log(LogLevel::error, [&] {
            return "Frames " + std::to_string(unreadable) + " to " + std::to_string(*readable - 1) +
                   " could not be read; they play as silence.";
        });
    }
    return goesOn;
}

bool ReadAheadRun::isReadable(int64_t position, int64_t length)
{
    auto read = readStream(position, static_cast<uint32_t>(length));
    return read && !read->error && read->buffer && read->buffer->frameLength() == static_cast<uint32_t>(length);
}

int64_t ReadAheadRun::firstUnreadableFrame(int64_t position, int64_t length)
{
    // The longest prefix of the failed read that reads. (Abandoned, the reader reads nothing more: every try fails
    // at once.)
    int64_t readable = 0;
    int64_t failing = length;
    while (failing - readable > 1) {
        int64_t middle = readable + (failing - readable) / 2;
        (isReadable(position, middle) ? readable : failing) = middle;
    }
    return position + readable;
}

std::optional<int64_t> ReadAheadRun::nextReadableFrame(int64_t position)
{
    // A few evenly spaced reads bound the effort: in a long stretch of damage every one fails, and each can cost a
    // search through it. The step that finds a readable frame is then narrowed down to its first readable frame, so
    // no readable audio is lost.
    auto rate = PlaybackRules::integerSampleRate(ticket_.stream->processingFormat().sampleRate);
    if (!rate) {
        return std::nullopt;
    }
    const int64_t window = skipSearchSeconds * *rate;
    const int64_t step = std::max<int64_t>(1, window / skipSearchReads);
    const int64_t end = std::min(ticket_.stream->frameLength() - 1, position + window + 1);
    int64_t unreadable = position;
    for (int64_t probe = position + step; probe < end; probe += step) {
        if (!isReadable(probe, 1)) {
            unreadable = probe;
            continue;
        }
        int64_t readable = probe;
        while (readable - unreadable > 1) {
            int64_t middle = unreadable + (readable - unreadable) / 2;
            (isReadable(middle, 1) ? readable : unreadable) = middle;
        }
        return readable;
    }
    return std::nullopt;
}

} // namespace PlivonKit
