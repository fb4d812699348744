// A run of the read-ahead on its own: a schedule, a reader and a stream with frames that cannot be read, without the
// engine, its queues or a node. Each run is called on a thread of the test's, as a lane of the reader calls it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/TickClock.h"
#include "PlivonKit/Playback/ReadAheadRun.h"
#include "PlivonKit/Playback/ReadAheadSchedule.h"
#include "PlivonKit/Playback/StreamReader.h"
#include "tests/support/PlaybackTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

constexpr uint32_t runBufferFrames = 882;

/// A schedule whose queue holds a whole stream, so that one run reads it to its end or to where reading stops.
class WholeStreamReading {
public:
    explicit WholeStreamReading(std::shared_ptr<AudioDiscData> stream) : stream_(std::move(stream))
    {
        ReadAheadSchedule::Layout layout;
        layout.reads = true;
        layout.frameLength = stream_->frameLength();
        layout.framesPerBuffer = runBufferFrames;
        layout.bufferLength = [](int64_t) { return runBufferFrames; };
        layout.capacity = 1000;
        schedule_.configure(std::move(layout));
        ReadAheadSchedule::Answers answers;
        schedule_.reset(0, false, answers);
    }

    /// Runs what the schedule asks for, with three tries after a failed read and no wait between them, and takes
    /// over what each read, until it asks for no more. Answers false when a run had not ended after 30 s (a fault
    /// that reads for ever); it is abandoned then.
    bool readAll()
    {
        ReadAheadSchedule::Answers answers;
        {
            std::lock_guard lock(mutex_);
            schedule_.start({}, answers);
        }
        while (answers.startRun) {
            ReadAheadRun::Ticket ticket{schedule_.ticket(), stream_, std::vector<std::chrono::milliseconds>(3)};
            auto run = std::async(std::launch::async, [&] {
                ReadAheadRun({mutex_, schedule_, [](const ReadAheadSchedule::Answers&) {}}, reader_, std::move(ticket),
                             1)
                    .run();
            });
            if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                {
                    std::lock_guard lock(mutex_);
                    schedule_.reset(0, false, answers);
                }
                reader_.abandon();
                return false;
            }
            answers.clear();
            std::lock_guard lock(mutex_);
            schedule_.takeOver({}, answers);
        }
        return true;
    }

    ReadAheadSchedule::Snapshot snapshot()
    {
        std::lock_guard lock(mutex_);
        return schedule_.snapshot();
    }

private:
    std::shared_ptr<AudioDiscData> stream_;
    std::mutex mutex_; // protects schedule_, as the engine's lock does
    ReadAheadSchedule schedule_;
    StreamReader reader_{nullptr, {}, TickClock::steady()};
};

} // namespace

TEST(ReadAheadRun, FramesThatCannotBeReadAreFoundToTheFrame)
{
    // Three seconds read 882 frames at a time, with a hole of frames that never read. Where it begins is found to the
    // frame, wherever it lies in a buffer; where readable frames resume is found to the frame within the search's
    // reach (skipSearchReads steps of skipSearchSeconds), and the frames between play as silence. Past that reach,
    // or where only the stream's last frame (never read) would follow, reading stops at the hole. At 48 kHz the steps
    // divide the second evenly: the last one lands a second past the hole's start, and a hole of a second is skipped.
    struct Row {
        const char* what;
        int64_t from;
        int64_t to;
        bool skipped;
    };
    for (const int64_t rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const int64_t frames = 3 * rate;
        const int64_t step = rate * ReadAheadRun::skipSearchSeconds / ReadAheadRun::skipSearchReads;
        const int64_t reach = step * ReadAheadRun::skipSearchReads;
        const std::vector<Row> rows{
            {"inside a buffer", 20000, 30000, true},
            {"from a buffer's first frame", 20 * 882, 20 * 882 + 1000, true},
            {"at a buffer's last frame", 21 * 882 - 1, 21 * 882 + 78, true},
            {"one frame", 20000, 20001, true},
            {"as long as the search reaches", 20000, 20000 + reach, true},
            {"a frame longer", 20000, 20000 + reach + 1, false},
            {"up to the frame before the stream's last", frames - 2 - 2 * step, frames - 2, true},
            {"up to the stream's last frame", frames - 1 - 2 * step, frames - 1, false},
        };
        TempDir folder;
        auto disc = makeDisc({{writeWave(folder, "pattern.wav", frames, static_cast<uint32_t>(rate)), frames}},
                             {{0, 0, 1}}, static_cast<double>(rate));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            auto hole = std::make_shared<ReadHole>(row.from, row.to);
            WholeStreamReading reading(holeyStream(*disc, hole));
            ScopedLogCapture log(LogLevel::error);
            ASSERT_TRUE(reading.readAll()) << "a run read for ever";
            std::vector<std::string> skips;
            for (const auto& line : log.lines("AudioBufferEngine")) {
                if (line.rfind("Frames ", 0) == 0) {
                    skips.push_back(line);
                }
            }
            const auto snapshot = reading.snapshot();
            if (row.skipped) {
                EXPECT_EQ(skips, std::vector<std::string>{"Frames " + std::to_string(row.from) + " to " +
                                                          std::to_string(row.to - 1) +
                                                          " could not be read; they play as silence."});
                EXPECT_FALSE(snapshot.readFailed);
                EXPECT_EQ(snapshot.currentBufferingPosition, frames);
            } else {
                EXPECT_TRUE(skips.empty()) << skips.front();
                EXPECT_TRUE(snapshot.readFailed);
                EXPECT_EQ(snapshot.currentBufferingPosition, row.from);
                EXPECT_LE(hole->readsPastStart.load(), ReadAheadRun::skipSearchReads);
            }
        }
    }
}
