/*
 * Builds what the playback tests drive. It writes WAVE files whose samples name their frames
 * (position pattern, indexed, ramp), files of one constant frame, and files that are a header
 * followed by zeros. It assembles AudioDisc objects straight from files and cues, with no cue
 * sheet read. Readers wrap WAVEAudioFile to fail, give nothing or block as a shared ReadScript
 * says, or to refuse a ReadHole. PlayerHarness makes the player on manual executors and a virtual
 * device, logs its callbacks as strings, and moves time on only through render() and pump().
 */
#include "tests/support/PlaybackTestSupport.h"

#include "tests/support/HeardChanges.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;

namespace PlivonTest {

int16_t positionSample(int64_t frame) { return static_cast<int16_t>(frame % positionPeriod); }

Channels positionPatternChannels(int64_t frames)
{
    Channels channels(2);
    channels[0].reserve(static_cast<size_t>(frames));
    channels[1].reserve(static_cast<size_t>(frames));
    for (int64_t frame = 0; frame < frames; ++frame) {
        channels[0].push_back(positionSample(frame));
        // The right channel is the left one negated, so the two channels differ in sign.
        channels[1].push_back(-positionSample(frame));
    }
    return channels;
}

// Inverts a 16-bit sample read as a float: 0.5 × 32768 rounds to 16384.
int64_t positionOfSample(float sample) { return std::lround(static_cast<double>(sample) * 32768.0); }

std::filesystem::path writeWave(const TempDir& folder, const std::string& name, int64_t frames, uint32_t rate,
                                bool pattern)
{
    WaveSpec spec;
    spec.sampleRate = rate;
    auto path = folder / name;
    // Without the pattern, the header declares frames × 4 bytes (two 16-bit channels), and
    // resize_file pads the file with zeros. A file of 44100 frames gets 176400 bytes of silence,
    // and none of it is built in memory.
    if (!pattern) {
        spec.dataSize = static_cast<uint32_t>(frames * 4);
        Bytes header = waveFile(spec, {});
        folder.write(name, header);
        std::filesystem::resize_file(path, header.size() + static_cast<uint64_t>(frames) * 4);
        return path;
    }
    folder.write(name, waveFile(spec, encodeSamples(positionPatternChannels(frames), 2, false)));
    return path;
}

std::filesystem::path writeIndexedWave(const TempDir& folder, const std::string& name, int64_t frames, int64_t first,
                                       uint32_t rate)
{
    Channels channels(2);
    // Frames `first` to `first + frames - 1`; each float is scaled back to the 16-bit integer it
    // stands for.
    for (int64_t frame = first; frame < first + frames; ++frame) {
        channels[0].push_back(std::lround(indexedLeft(frame) * 32768.0f));
        channels[1].push_back(std::lround(indexedRight(frame) * 32768.0f));
    }
    WaveSpec spec;
    spec.sampleRate = rate;
    return folder.write(name, waveFile(spec, encodeSamples(channels, 2, false)));
}

std::filesystem::path writeRampWave(const TempDir& folder, const std::string& name, int64_t frames, uint32_t rate)
{
    Channels channels(2);
    // rampLeft and rampRight are exact in 16 bits, so lround gives back the integers.
    for (int64_t frame = 0; frame < frames; ++frame) {
        channels[0].push_back(std::lround(rampLeft(frame) * 32768.0f));
        channels[1].push_back(std::lround(rampRight(frame) * 32768.0f));
    }
    WaveSpec spec;
    spec.sampleRate = rate;
    return folder.write(name, waveFile(spec, encodeSamples(channels, 2, false)));
}

// Joins consecutive frames into (first, last) pairs in the order given: {3, 4, 5, 9, 10} gives (3,
// 5) and (9, 10). A repeated or falling frame starts a new run.
std::vector<std::pair<int64_t, int64_t>> runsOf(const std::vector<int64_t>& frames)
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (int64_t frame : frames) {
        if (!runs.empty() && frame == runs.back().second + 1) {
            runs.back().second = frame;
        } else {
            runs.emplace_back(frame, frame);
        }
    }
    return runs;
}

std::filesystem::path writeConstantWave(const TempDir& folder, const std::string& name, int64_t frames,
                                        const std::vector<int16_t>& samples, uint32_t rate)
{
    WaveSpec spec;
    spec.sampleRate = rate;
    // One channel per entry of `samples`, and every frame of a channel is that entry.
    spec.channels = static_cast<uint16_t>(samples.size());
    Channels channels(samples.size());
    for (size_t c = 0; c < samples.size(); ++c) {
        channels[c].assign(static_cast<size_t>(frames), samples[c]);
    }
    folder.write(name, waveFile(spec, encodeSamples(channels, 2, false)));
    return folder / name;
}

namespace {

std::shared_ptr<const AudioDisc> assemble(const std::vector<std::pair<Url, int64_t>>& files,
                                          const std::vector<CueAt>& cues, double rate,
                                          std::optional<int64_t> firstBonusTrackIndex, uint32_t pregap,
                                          int64_t channels = 2)
{
    AudioDisc::OpenedAudioFiles opened;
    for (const auto& [url, frames] : files) {
        opened.entries.push_back({url, frames});
    }
    // Every file is described as 16-bit WAVE at `rate`; the processing format has the same rate
    // and channel count.
    opened.fileDescription = AudioFileDescription{AudioFileType::wave, 16, channels, rate};
    opened.processingFormat = AudioFormat{rate, static_cast<uint32_t>(channels)};
    std::vector<AudioCue> audioCues;
    for (size_t i = 0; i < cues.size(); ++i) {
        AudioCue cue;
        // A cue's index is its place in `cues`.
        cue.index = static_cast<int64_t>(i);
        cue.keyFrame = cues[i].keyFrame;
        cue.trackIndex = cues[i].trackIndex;
        cue.subdivision = cues[i].subdivision;
        audioCues.push_back(cue);
    }
    std::optional<Metadata> metadata;
    // Metadata is made only to carry the first bonus track index; without one, the disc has none.
    if (firstBonusTrackIndex) {
        ReleaseMetadata release;
        release.firstBonusTrackIndex = firstBonusTrackIndex;
        metadata = Metadata{release, std::nullopt};
    }
    auto source = AudioDisc::Source::cueSheet(Url::fileURL("/nonexistent/disc.cue"));
    return std::make_shared<const AudioDisc>(std::move(opened), pregap, std::move(audioCues), source, metadata);
}

} // namespace

std::shared_ptr<const AudioDisc> makeDisc(const std::vector<std::pair<std::filesystem::path, int64_t>>& files,
                                          const std::vector<CueAt>& cues, double rate,
                                          std::optional<int64_t> firstBonusTrackIndex, uint32_t pregap,
                                          int64_t channels)
{
    std::vector<std::pair<Url, int64_t>> urls;
    for (const auto& [path, frames] : files) {
        urls.emplace_back(Url::fileURL(path.string()), frames);
    }
    return assemble(urls, cues, rate, firstBonusTrackIndex, pregap, channels);
}

std::shared_ptr<const AudioDisc> makeModelDisc(int64_t totalFrames, const std::vector<CueAt>& cues, double rate,
                                               std::optional<int64_t> firstBonusTrackIndex)
{
    // One file of `totalFrames` and no pregap.
    return assemble({{Url::fileURL("/nonexistent/audio.wav"), totalFrames}}, cues, rate, firstBonusTrackIndex, 0);
}

void insertModelDisc(AudioDiscPlayer& player, std::shared_ptr<const AudioDisc> disc)
{
    // Only LocalizedError is caught; any other exception reaches the test.
    try {
        player.insertDisc(std::move(disc), false);
    } catch (const LocalizedError&) {
        // the disc's stream cannot be made: it has no audio files
    }
}

// Each setter takes the mutex because before() reads these fields on the thread that reads audio.
void ReadScript::failFrom(std::optional<int64_t> frame)
{
    std::lock_guard lock(mutex_);
    failFrom_ = frame;
}

void ReadScript::giveNothingFrom(std::optional<int64_t> frame)
{
    std::lock_guard lock(mutex_);
    nothingFrom_ = frame;
}

void ReadScript::failNextReads(int count)
{
    std::lock_guard lock(mutex_);
    failNext_ = count;
}

void ReadScript::giveNothingNextReads(int count)
{
    std::lock_guard lock(mutex_);
    nothingNext_ = count;
}

std::vector<std::chrono::steady_clock::time_point> ReadScript::readTimes() const
{
    std::lock_guard lock(mutex_);
    return readTimes_;
}

// A one-shot gate: the next read blocks until open(). It resets gateOpen_, so an earlier open()
// does not let that read through.
void ReadScript::armGate()
{
    std::lock_guard lock(mutex_);
    gateArmed_ = true;
    gateOpen_ = false;
}

void ReadScript::waitUntilBlocked()
{
    std::unique_lock lock(mutex_);
    // Waits with no time limit for a read to reach the armed gate.
    changed_.wait(lock, [&] { return blocked_; });
}

void ReadScript::open()
{
    std::lock_guard lock(mutex_);
    gateOpen_ = true;
    changed_.notify_all();
}

int ReadScript::reads() const
{
    std::lock_guard lock(mutex_);
    return reads_;
}

// True tells the reader to give nothing. Checks run in order: the read is counted and timed, waits
// at the gate, then one-off failures, one-off empty reads, failFrom, nothingFrom.
bool ReadScript::before(int64_t position, int64_t count)
{
    std::unique_lock lock(mutex_);
    ++reads_;
    readTimes_.push_back(std::chrono::steady_clock::now());
    if (gateArmed_) {
        gateArmed_ = false;
        blocked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return gateOpen_; });
        blocked_ = false;
    }
    if (failNext_ > 0) {
        --failNext_;
        throw AudioDiscDataError(AudioDiscDataError::Kind::errorWhileReadingAudioFile, "scripted.wav");
    }
    if (nothingNext_ > 0) {
        --nothingNext_;
        return true;
    }
    // A read fails if it reaches past `failFrom`. With failFrom 1000, 900 + 200 frames fails,
    // while 800 + 200 ends at 1000 and reads.
    if (failFrom_ && position + count > *failFrom_) {
        throw AudioDiscDataError(AudioDiscDataError::Kind::errorWhileReadingAudioFile, "scripted.wav");
    }
    // An empty read begins at `nothingFrom` or later; one that starts before it reads in full.
    return nothingFrom_ && position >= *nothingFrom_;
}

ScriptedAudioFile::ScriptedAudioFile(std::shared_ptr<AudioFile> inner, std::shared_ptr<ReadScript> script)
    : inner_(std::move(inner)), script_(std::move(script))
{
}

// Only readIntoBuffer is scripted; frame reads go straight through.
std::optional<std::vector<int32_t>> ScriptedAudioFile::readFrame(int64_t position)
{
    return inner_->readFrame(position);
}

std::optional<std::vector<std::vector<int32_t>>> ScriptedAudioFile::readFrames(int64_t position, int64_t count)
{
    return inner_->readFrames(position, count);
}

uint32_t ScriptedAudioFile::readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer)
{
    if (script_->before(position, frameCount)) {
        // An empty buffer and a count of zero stand for a read that gave nothing.
        buffer.setFrameLength(0);
        return 0;
    }
    return inner_->readIntoBuffer(position, frameCount, buffer);
}

std::shared_ptr<AudioDiscData> scriptedStream(const AudioDisc& disc, std::shared_ptr<ReadScript> script)
{
    // One ReadScript is shared by every file of the disc, so counts and gates span files.
    return std::make_shared<AudioDiscData>(disc.audioFileURLs(), disc.artificialPregapFrameLength(),
                                           [script](const Url& url) -> std::shared_ptr<AudioFile> {
                                               return std::make_shared<ScriptedAudioFile>(
                                                   std::make_shared<WAVEAudioFile>(url, false), script);
                                           });
}

namespace {

/// A reader that reads through a real one, but not the frames of a hole.
class HoleyAudioFile final : public AudioFile {
public:
    HoleyAudioFile(std::shared_ptr<AudioFile> inner, std::shared_ptr<ReadHole> hole)
        : inner_(std::move(inner)), hole_(std::move(hole))
    {
    }
    const Url& url() const override { return inner_->url(); }
    const AudioFileDescription& fileDescription() const override { return inner_->fileDescription(); }
    int64_t frameLength() const override { return inner_->frameLength(); }
    std::optional<std::vector<int32_t>> readFrame(int64_t position) override { return inner_->readFrame(position); }
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t position, int64_t count) override
    {
        return inner_->readFrames(position, count);
    }
    uint32_t readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer) override
    {
        // Any read that starts at or after `from` is counted, also one past the hole's end, and
        // before any refusal.
        if (position >= hole_->from) {
            ++hole_->readsPastStart;
        }
        // A read fails if [position, position + frameCount) overlaps [from, to). With a hole from
        // 100 to 200, 60 frames from 50 fail, and a read from 200 passes.
        if (position < hole_->to && position + frameCount > hole_->from) {
            throw AudioDiscDataError(AudioDiscDataError::Kind::errorWhileReadingAudioFile, "holey.wav");
        }
        return inner_->readIntoBuffer(position, frameCount, buffer);
    }
    bool isEqual(const AudioFile& other) const override { return inner_->isEqual(other); }
    size_t hashValue() const override { return inner_->hashValue(); }

private:
    std::shared_ptr<AudioFile> inner_;
    std::shared_ptr<ReadHole> hole_;
};

} // namespace

std::shared_ptr<AudioDiscData> holeyStream(const AudioDisc& disc, std::shared_ptr<ReadHole> hole)
{
    return std::make_shared<AudioDiscData>(disc.audioFileURLs(), disc.artificialPregapFrameLength(),
                                           [hole](const Url& url) -> std::shared_ptr<AudioFile> {
                                               return std::make_shared<HoleyAudioFile>(
                                                   std::make_shared<WAVEAudioFile>(url, false), hole);
                                           });
}

// The player gets three retry delays, each zero milliseconds.
PlayerHarness::PlayerHarness(AudioDevice::Choice output)
    : main(std::make_shared<ManualMainExecutor>()),
      ioQueue(std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue")),
      schedulingQueue(std::make_shared<ManualSerialQueue>("AudioBufferEngine.schedulingQueue")),
      device(std::make_shared<VirtualAudioDevice>()),
      player(AudioDiscPlayer::make({.mainExecutor = main,
                                   .audioDevice = device,
                                   .ioQueue = ioQueue,
                                   .schedulingQueue = schedulingQueue,
                                   .readRetryDelays = std::vector<std::chrono::milliseconds>(3),
                                   .audioOutput = std::move(output)}))
{
}

// The player goes first, while the executors and the device it was made with still exist.
PlayerHarness::~PlayerHarness() { player.reset(); }

std::string triggerName(const Trigger& trigger)
{
    switch (trigger.kind()) {
    case Trigger::Kind::shuffle: {
        auto state = *trigger.shuffleState();
        return std::string("shuffle(") +
               (state == AudioDiscPlayer::State::stopped ? "stopped"
                : state == AudioDiscPlayer::State::playing ? "playing"
                                                           : "paused") +
               ")";
    }
    case Trigger::Kind::playback: return "playback";
    case Trigger::Kind::cueChange: return "cueChange";
    case Trigger::Kind::stop: return "stop";
    case Trigger::Kind::seeking: return "seeking";
    case Trigger::Kind::sliding: return "sliding";
    case Trigger::Kind::discInsertion: return "discInsertion";
    case Trigger::Kind::discEjection: return "discEjection";
    }
    return "?";
}

namespace {

std::string stateName(AudioDiscPlayer::State state)
{
    switch (state) {
    case AudioDiscPlayer::State::stopped: return "stopped";
    case AudioDiscPlayer::State::playing: return "playing";
    case AudioDiscPlayer::State::paused: return "paused";
    }
    return "?";
}

std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

void PlayerHarness::record()
{
    // Each callback appends one line to events, in the order the player calls them; earlier
    // handlers are replaced.
    auto& p = *player;
    p.onPlayerStateChanged = [this](AudioDiscPlayer::State state) { events.push_back("state " + stateName(state)); };
    p.onCurrentCueIndexChanged = [this](std::optional<int> index, Trigger trigger) {
        events.push_back("cue " + (index ? std::to_string(*index) : std::string("none")) + " " + triggerName(trigger));
    };
    p.onAbsolutePositionChanged = [this](std::optional<int64_t> position, Trigger trigger) {
        events.push_back("position " + (position ? std::to_string(*position) : std::string("none")) + " " +
                         triggerName(trigger));
    };
    p.onDiscInserted = [this] { events.push_back("inserted"); };
    p.onDiscEjected = [this] { events.push_back("ejected"); };
    p.onSequenceChanged = [this] { events.push_back("sequence"); };
    p.onPlaybackRateChanged = [this](float rate) { events.push_back("rate " + number(rate)); };
    p.onBufferingLevelChanged = [this](double level, Timecode) { events.push_back("buffering " + number(level)); };
    p.onVolumeChanged = [this](float volume) { events.push_back("volume " + number(volume)); };
    p.onAudioLevelChanged = [this](double left, double right) {
        events.push_back("level " + number(left) + " " + number(right));
    };
    p.onRepeatModeChanged = [this](AudioDiscPlayer::RepeatMode mode) { events.push_back("repeat " + mode.rawValue()); };
    p.onBonusTracksDisabledToggle = [this](bool disabled) {
        events.push_back(std::string("bonus ") + (disabled ? "disabled" : "enabled"));
    };
    p.onReadStalled = [this](std::optional<AudioBufferEngine::ReadStall> stall) {
        events.push_back(stall ? "stalled " + stall->fileName : std::string("stall ended"));
    };
}

void PlayerHarness::pump()
{
    // Runs the I/O, scheduling and main queues in turn until a whole pass runs nothing, so work
    // one queue posts to another is also done.
    while (ioQueue->runUntilIdle() + schedulingQueue->runUntilIdle() + main->runUntilIdle() > 0) {
    }
}

void PlayerHarness::render(uint32_t frames)
{
    // Render pulls audio, the wait lets the engine finish what the render started, and the pump
    // delivers the callbacks that follow.
    device->render(frames);
    player->audioEngine()->waitForCompletions();
    pump();
}

std::vector<std::string> PlayerHarness::takeEvents()
{
    auto taken = std::move(events);
    // A moved-from vector is only valid, not known to be empty, so it is cleared.
    events.clear();
    return taken;
}

} // namespace PlivonTest
