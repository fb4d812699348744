// How long the player's commands take while a read of the disc does not return, as on a hard-mounted network share
// that lost its server. A disc of two 30-second tracks plays on the null device; the second read-ahead piece of its
// file is held inside the system read (FileHandle::setSystemReads) as soon as playback reads it, and the command is
// timed on the player's main thread, from its call to its return, with the read still held. Each benchmark is one
// command: Stop, Eject, a seek, the next track, repeat, shuffle and a new disc (over another file). The figures are
// the mean (real_time, by manual time) and the longest (max_ms) over the iterations; a command that waited on the
// held read would not return at all, so the bench gives up on it after 10 s and says so.
//
// Run a Release build: build/release/bench/bench_HeldReadResponse.

#include "bench/BenchSupport.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

using namespace PlivonKit;

namespace {

constexpr int64_t rate = 44100;
constexpr int64_t trackFrames = 30 * rate;

/// Holds the next read of a file at or past a byte until released, as a share that stopped answering would.
class HeldReads final : public FileHandle::SystemReads {
public:
    HeldReads() : previous_(FileHandle::setSystemReads(this)) {}
    ~HeldReads() override
    {
        FileHandle::setSystemReads(previous_);
        release();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return inside_ == 0; });
    }

    void hold(const std::string& name, off_t from)
    {
        std::lock_guard lock(mutex_);
        name_ = name;
        from_ = from;
        released_ = false;
        held_ = false;
    }
    /// Waits until a read is held; false after `timeout`.
    bool waitUntilHeld(std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return held_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        name_.clear();
        changed_.notify_all();
    }

    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override
    {
        std::error_code error;
        const auto file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).filename();
        {
            std::unique_lock lock(mutex_);
            ++inside_;
            if (!name_.empty() && file == name_ && offset + static_cast<off_t>(count) > from_ && !held_) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            }
        }
        const ssize_t result = ::pread(fd, buffer, count, offset);
        std::lock_guard lock(mutex_);
        --inside_;
        changed_.notify_all();
        return result;
    }

private:
    FileHandle::SystemReads* previous_;
    std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::string name_;
    off_t from_ = 0;
    bool held_ = false;
    bool released_ = false;
    int inside_ = 0;
};

struct Fixtures {
    std::filesystem::path folder;
    Url held;
    Url other;

    Fixtures()
    {
        setLogSink(std::make_shared<StderrLogSink>(LogLevel::fault));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-held-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder = pattern;
        held = writeDisc("held");
        other = writeDisc("other");
    }
    ~Fixtures() { std::filesystem::remove_all(folder); }

    Url writeDisc(const std::string& name)
    {
        std::vector<int32_t> left, right;
        PlivonBench::sweepSamples(2 * trackFrames, left, right);
        std::ofstream wave(folder / (name + ".wav"), std::ios::binary);
        std::string bytes = PlivonBench::cddaWaveHeader(2 * trackFrames);
        for (size_t f = 0; f < left.size(); ++f) {
            PlivonBench::putLE(bytes, static_cast<uint32_t>(left[f]), 2);
            PlivonBench::putLE(bytes, static_cast<uint32_t>(right[f]), 2);
        }
        wave.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto sheet = folder / (name + ".cue");
        std::ofstream(sheet) << "FILE \"" << name << ".wav\" WAVE\n"
                             << "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             << "  TRACK 02 AUDIO\n    INDEX 01 00:30:00\n";
        return Url::fileURL(sheet.string(), false);
    }
};

Fixtures& fixtures()
{
    static Fixtures instance;
    return instance;
}

/// The commands timed, by the benchmark's argument.
const std::vector<std::pair<std::string, std::function<void(AudioDiscPlayer&)>>>& commands()
{
    static const std::vector<std::pair<std::string, std::function<void(AudioDiscPlayer&)>>> list{
        {"stop", [](AudioDiscPlayer& player) { player.stop(); }},
        {"eject", [](AudioDiscPlayer& player) { player.eject(); }},
        {"seek", [](AudioDiscPlayer& player) { player.playFromFrame(trackFrames / 2, false, false); }},
        {"next_track", [](AudioDiscPlayer& player) { player.nextTrack(); }},
        {"repeat", [](AudioDiscPlayer& player) { player.setRepeatMode(AudioDiscPlayer::RepeatMode::track); }},
        {"shuffle", [](AudioDiscPlayer& player) { player.toggleShuffle(); }},
        {"new_disc", [](AudioDiscPlayer& player) { player.insertDiscFromURL(fixtures().other, true); }},
    };
    return list;
}

void heldReadResponse(benchmark::State& state)
{
    const auto& [name, command] = commands()[static_cast<size_t>(state.range(0))];
    state.SetLabel(name);
    double longest = 0;
    for (auto _ : state) {
        HeldReads reads;
        auto loop = std::make_shared<LoopMainExecutor>();
        std::thread mainThread([&] { loop->run(); });
        auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = std::make_shared<NullAudioDevice>()});
        auto onMain = [&](const std::function<void()>& work, std::chrono::seconds timeout) {
            std::packaged_task<void()> task(work);
            auto done = task.get_future();
            loop->post([&task] { task(); });
            const bool answered = done.wait_for(timeout) == std::future_status::ready;
            if (!answered) {
                reads.release();
                done.wait();
            }
            return answered;
        };
        reads.hold("held.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
        onMain([&] { player->insertDiscFromURL(fixtures().held, true); }, std::chrono::seconds(60));
        if (!reads.waitUntilHeld(std::chrono::seconds(60))) {
            state.SkipWithError("no read was held");
            break;
        }
        std::chrono::steady_clock::duration took{};
        const bool answered = onMain(
            [&] {
                const auto start = std::chrono::steady_clock::now();
                command(*player);
                took = std::chrono::steady_clock::now() - start;
            },
            std::chrono::seconds(10));
        if (!answered) {
            state.SkipWithError((name + " waited for the held read").c_str());
        }
        const double seconds = std::chrono::duration<double>(took).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds * 1000);
        reads.release();
        onMain([&] { player->eject(); }, std::chrono::seconds(60));
        loop->quit();
        mainThread.join();
        player.reset();
        if (!answered) {
            break;
        }
    }
    state.counters["max_ms"] = longest;
}

} // namespace

BENCHMARK(heldReadResponse)->DenseRange(0, 6)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
