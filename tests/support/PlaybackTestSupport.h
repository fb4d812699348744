#pragma once
// Discs and a hand-driven player for the playback tests: WAVE files whose samples tell their own frame position,
// discs assembled over them with chosen cues, and a player on manual queues, a manual main executor and the virtual
// device, with every callback recorded as a line of text.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace PlivonTest {

/// A cue as (key frame, track index, subdivision).
struct CueAt {
    int64_t keyFrame;
    int64_t trackIndex;
    int64_t subdivision;
};

/// The frame position a sample of the position pattern stands for (positions repeat every 30000 frames).
constexpr int64_t positionPeriod = 30000;
/// The left-channel sample of a frame in the position pattern.
int16_t positionSample(int64_t frame);
/// The frame (modulo positionPeriod) a played left sample stands for.
int64_t positionOfSample(float sample);
/// `frames` stereo frames of the position pattern: positionSample on the left, its negation on the right.
std::vector<std::vector<int32_t>> positionPatternChannels(int64_t frames);

/// Writes a 16-bit stereo WAVE file of `frames` frames. With `pattern`, the left channel counts frames (see
/// positionSample) and the right channel is its negation; without, the file is sparse silence.
std::filesystem::path writeWave(const TempDir& folder, const std::string& name, int64_t frames, uint32_t rate = 44100,
                                bool pattern = true);

/// Writes a 16-bit stereo WAVE file of `frames` frames that name themselves (indexedLeft, indexedRight of
/// TestAudioDevices.h), from frame `first` on.
std::filesystem::path writeIndexedWave(const TempDir& folder, const std::string& name, int64_t frames,
                                       int64_t first = 0, uint32_t rate = 44100);
/// Writes a 16-bit stereo WAVE file of `frames` ramp frames (rampLeft, rampRight of HeardChanges.h), the signal that
/// shows what a change of rate is heard as.
std::filesystem::path writeRampWave(const TempDir& folder, const std::string& name, int64_t frames,
                                    uint32_t rate = 44100);
/// Runs of consecutive frames, as (first, last).
std::vector<std::pair<int64_t, int64_t>> runsOf(const std::vector<int64_t>& frames);

/// Writes a 16-bit WAVE file of `frames` frames whose every frame holds `samples` (one value per channel).
std::filesystem::path writeConstantWave(const TempDir& folder, const std::string& name, int64_t frames,
                                        const std::vector<int16_t>& samples, uint32_t rate = 44100);

/// A disc assembled over the given files (each with its frame count) and cues, at 16 bits, 2 channels.
std::shared_ptr<const PlivonKit::AudioDisc> makeDisc(const std::vector<std::pair<std::filesystem::path, int64_t>>& files,
                                                     const std::vector<CueAt>& cues, double rate = 44100,
                                                     std::optional<int64_t> firstBonusTrackIndex = std::nullopt,
                                                     uint32_t pregap = 0, int64_t channels = 2);

/// Inserts a disc whose audio files do not exist (a model disc) without autoplay: it loads, and the error that says
/// its audio cannot be played, which the insertion throws, is expected and dropped.
void insertModelDisc(PlivonKit::AudioDiscPlayer& player, std::shared_ptr<const PlivonKit::AudioDisc> disc);

/// A disc over files that do not exist: the model is complete, its audio cannot be read.
std::shared_ptr<const PlivonKit::AudioDisc> makeModelDisc(int64_t totalFrames, const std::vector<CueAt>& cues,
                                                          double rate = 44100,
                                                          std::optional<int64_t> firstBonusTrackIndex = std::nullopt);

/// What a ScriptedAudioFile does to reads. Shared between the test and the reading queue.
class ReadScript {
public:
    /// Reads that reach this frame of the file throw; absent: none do.
    void failFrom(std::optional<int64_t> frame);
    /// Reads from this frame on give no frames.
    void giveNothingFrom(std::optional<int64_t> frame);
    /// The next `count` reads throw, wherever they are.
    void failNextReads(int count);
    /// The next `count` reads give no frames, wherever they are.
    void giveNothingNextReads(int count);
    /// The next read stops inside the reader until open() is called.
    void armGate();
    void waitUntilBlocked();
    void open();
    int reads() const;
    /// When each read came, in order.
    std::vector<std::chrono::steady_clock::time_point> readTimes() const;

private:
    friend class ScriptedAudioFile;
    /// Applies the script to a read of `count` frames at `position`: waits at the gate, throws, or answers
    /// whether the read gives nothing.
    bool before(int64_t position, int64_t count);

    mutable std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    std::optional<int64_t> failFrom_;
    std::optional<int64_t> nothingFrom_;
    int failNext_ = 0;
    int nothingNext_ = 0;
    std::vector<std::chrono::steady_clock::time_point> readTimes_;
    bool gateArmed_ = false;
    bool blocked_ = false;
    bool gateOpen_ = false;
    int reads_ = 0;
};

/// A reader that reads through a real one and obeys a ReadScript.
class ScriptedAudioFile final : public PlivonKit::AudioFile {
public:
    ScriptedAudioFile(std::shared_ptr<PlivonKit::AudioFile> inner, std::shared_ptr<ReadScript> script);
    const PlivonKit::Url& url() const override { return inner_->url(); }
    const PlivonKit::AudioFileDescription& fileDescription() const override { return inner_->fileDescription(); }
    int64_t frameLength() const override { return inner_->frameLength(); }
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override;
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override;
    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PlivonKit::PcmBuffer& buffer) override;
    bool isEqual(const PlivonKit::AudioFile& other) const override { return inner_->isEqual(other); }
    size_t hashValue() const override { return inner_->hashValue(); }

private:
    std::shared_ptr<PlivonKit::AudioFile> inner_;
    std::shared_ptr<ReadScript> script_;
};

/// A frame stream over a disc's WAVE files whose reads obey `script`.
std::shared_ptr<PlivonKit::AudioDiscData> scriptedStream(const PlivonKit::AudioDisc& disc,
                                                         std::shared_ptr<ReadScript> script);

/// Frames of a file that cannot be read, `from` to `to` (exclusive): reads that reach into them throw. Shared between
/// the test and the reading thread.
struct ReadHole {
    int64_t from = 0;
    int64_t to = 0;
    /// Reads that started at the hole or after it: the search for where readable frames resume.
    std::atomic<int> readsPastStart{0};
};

/// A frame stream over a disc's WAVE files in which every file has `hole`.
std::shared_ptr<PlivonKit::AudioDiscData> holeyStream(const PlivonKit::AudioDisc& disc,
                                                      std::shared_ptr<ReadHole> hole);

/// A player on manual queues, a manual main executor and a virtual device.
struct PlayerHarness {
    /// Plays through `device`; with `output`, through the device it chooses instead.
    explicit PlayerHarness(PlivonKit::AudioDevice::Choice output = {});
    ~PlayerHarness();

    /// Installs every callback; each appends a line to `events`.
    void record();
    /// Runs the input queue, the scheduling queue and the main executor until none has work.
    void pump();
    /// Plays `frames` device frames, then lets every completion and event arrive.
    void render(uint32_t frames);
    /// Renders in steps until `done` holds or `limit` frames have played; answers whether it held.
    template <typename Done>
    bool renderUntil(Done done, int64_t limit, uint32_t step = 441)
    {
        for (int64_t played = 0; played < limit; played += step) {
            if (done()) {
                return true;
            }
            render(step);
        }
        return done();
    }
    /// Pumps, and waits for what other threads post meanwhile (the audio engine's notifier tells where the output
    /// stopped), until `done` holds or 30 s pass; answers whether it held.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (pump(); !done(); pump()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// The recorded lines since the last call.
    std::vector<std::string> takeEvents();

    std::shared_ptr<PlivonKit::ManualMainExecutor> main;
    std::shared_ptr<PlivonKit::ManualSerialQueue> ioQueue;
    std::shared_ptr<PlivonKit::ManualSerialQueue> schedulingQueue;
    std::shared_ptr<PlivonKit::VirtualAudioDevice> device;
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player;
    std::vector<std::string> events;
};

/// The text of a trigger as the harness records it ("seeking", "shuffle(playing)").
std::string triggerName(const PlivonKit::Trigger& trigger);

} // namespace PlivonTest
