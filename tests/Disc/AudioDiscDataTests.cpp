/*
 * Tests AudioDiscData, which presents a list of same-format audio files as one stream of frames
 * that begins with an artificial pregap of silence. Fixtures write WAVE, AIFF and FLAC files into
 * a temporary folder and build the expected frames with streamOf, so that reads can be compared
 * frame by frame. The tests cover the stream's measurements and frame locations, buffers that end
 * at the pregap and at each file end, padded and unpadded sample ranges, and the errors for bad
 * ranges, bad files and failing readers. They also cover how many readers stay open, both per
 * stream and in the budget shared by all streams, under a lowered open-file limit.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/BuilderFixtures.h"
#include "tests/support/DiscAudioFiles.h"
#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/OpenFileLimit.h"
#include "tests/support/SystemReadProbe.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

using Kind = AudioDiscDataError::Kind;

/// Frames `from`...`to` of a stream, silence outside it.
Channels expectedRange(const Channels& stream, int64_t from, int64_t to)
{
    // One list per channel of the stream, each holding to - from + 1 frames. Frames outside
    // 0..length-1 become 0, so with a 260-frame stream, -2...1 gives 0, 0, s[0], s[1]. The stream
    // must have at least one channel, since its length is read from stream[0].
    Channels result(stream.size());
    const auto length = static_cast<int64_t>(stream[0].size());
    for (int64_t frame = from; frame <= to; ++frame) {
        for (size_t c = 0; c < stream.size(); ++c) {
            result[c].push_back(frame >= 0 && frame < length ? stream[c][static_cast<size_t>(frame)] : 0);
        }
    }
    return result;
}

// Records a failure, labelled with `what`, when the call returns normally or throws a
// std::exception that is not an AudioDiscDataError. An error of the right type but the wrong kind
// fails the EXPECT_EQ instead.
template <typename Call>
void expectDataError(Call&& call, Kind kind, const std::string& what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const AudioDiscDataError& error) {
        EXPECT_EQ(error.kind(), kind) << what;
    } catch (const std::exception& error) {
        ADD_FAILURE() << what << ": " << error.what();
    }
}

// Three WAVE files of 100, 50 and 80 frames after a pregap of 30 frames: 260 frames.
class ThreeFileStream : public ::testing::Test {
protected:
    // Stream layout: frames 0..29 are pregap, 30..129 are a.wav, 130..179 are b.wav and 180..259
    // are c.WAV.
    static constexpr uint32_t pregap = 30;

    ThreeFileStream()
    {
        // Distinct seeds give each file different samples, so a frame read from the wrong file
        // shows up. The third file's upper-case extension must be accepted like the others.
        files = {writeWave(dir, "a.wav", 100, 1), writeWave(dir, "b.wav", 50, 2), writeWave(dir, "c.WAV", 80, 3)};
        // Expected channels of the whole stream, indexed by stream frame, pregap included.
        stream = streamOf(pregap, files);
    }

    TempDir dir;
    std::vector<DiscFile> files;
    Channels stream;
};

TEST_F(ThreeFileStream, Properties)
{
    AudioDiscData data(urlsOf(files), pregap);
    // 30 + 100 + 50 + 80 = 260.
    EXPECT_EQ(data.frameLength(), 260);
    EXPECT_EQ(data.artificialPregapLength(), pregap);
    EXPECT_EQ(data.fileDescription(), (AudioFileDescription{AudioFileType::wave, 16, 2, 44100.0}));
    EXPECT_EQ(data.processingFormat(), (AudioFormat{44100.0, 2}));
    // Construction opens no reader here, because readers are opened when a read first needs them.
    EXPECT_EQ(data.openReaderCount(), 0u);
}

TEST_F(ThreeFileStream, ConsecutiveReadsKeepTheirReaders)
{
    AudioDiscData data(urlsOf(files), pregap);
    data.readSamples(100, 200, false); // reads from all three files: the last two stay open
    // The read of 100...200 touched a.wav, b.wav and c.WAV, yet only two readers are still open.
    EXPECT_EQ(data.openReaderCount(), 2u);
    EXPECT_EQ(AudioDiscData::sharedOpenReaderCount(), 2);
    // Frame 140 lies in b.wav, whose reader is already open, so the count does not grow.
    data.readBuffer(140, 10);
    EXPECT_EQ(data.openReaderCount(), 2u);
    // The move hands over the open readers, and the shared count neither drops nor doubles.
    AudioDiscData moved = std::move(data);
    EXPECT_EQ(moved.openReaderCount(), 2u);
    EXPECT_EQ(AudioDiscData::sharedOpenReaderCount(), 2);
    // Assigning a fresh stream releases the readers the moved stream held, and the new stream has
    // none open yet.
    moved = AudioDiscData(urlsOf(files), 0);
    EXPECT_EQ(AudioDiscData::sharedOpenReaderCount(), 0);
}

TEST_F(ThreeFileStream, LocateFrame)
{
    AudioDiscData data(urlsOf(files), pregap);
    using Location = AudioDiscData::FrameLocation;
    // Frames in the pregap or outside 0..259 have no location. Every other frame maps to a file
    // index and a frame within that file; for example, 130 = 30 + 100 is frame 0 of file 1.
    const std::vector<std::pair<int64_t, std::optional<Location>>> rows = {
        {-1, std::nullopt},       {0, std::nullopt},       {29, std::nullopt},      {30, Location{0, 0}},
        {129, Location{0, 99}},   {130, Location{1, 0}},   {179, Location{1, 49}},  {180, Location{2, 0}},
        {259, Location{2, 79}},   {260, std::nullopt},     {INT64_MAX, std::nullopt},
    };
    for (const auto& [frame, location] : rows) {
        // INT64_MAX must be refused without overflowing when the pregap is subtracted or the file
        // lengths are added.
        EXPECT_EQ(data.locateFrame(frame), location) << frame;
    }
}

TEST_F(ThreeFileStream, BuffersEndAtThePregapAndAtEveryFileEnd)
{
    AudioDiscData data(urlsOf(files), pregap);
    struct Row {
        int64_t position;
        uint32_t frameCount;
        uint32_t expectedFrames;
    };
    // However many frames are asked for, a buffer stops at the end of the pregap or of the file it
    // starts in. That is why 129 yields a single frame.
    const std::vector<Row> rows = {
        {0, 1000, 30},   // the whole pregap, no further
        {29, 1000, 1},   // the pregap's last frame alone
        {30, 1000, 100}, // the first file
        {30, 7, 7},
        {129, 1000, 1},  // the first file's last frame, though more files follow
        {130, 1000, 50},
        {150, 10, 10},
        {259, 1000, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        auto buffer = data.readBuffer(row.position, row.frameCount);
        ASSERT_EQ(buffer->frameLength(), row.expectedFrames);
        EXPECT_EQ(buffer->format(), data.processingFormat());
        for (uint32_t f = 0; f < row.expectedFrames; ++f) {
            for (uint32_t c = 0; c < 2; ++c) {
                // 16-bit samples become floats by dividing by 32768, so the buffer must hold
                // exactly that quotient for each sample.
                float expected = static_cast<float>(stream[c][static_cast<size_t>(row.position + f)]) / 32768.0f;
                ASSERT_EQ(buffer->channelData(c)[f], expected) << "frame " << f << " channel " << c;
            }
        }
    }
    // A pregap buffer holds exactly its frames.
    EXPECT_EQ(data.readBuffer(29, 1000)->frameCapacity(), 1u);
}

TEST_F(ThreeFileStream, ReadingTheWholeStreamBufferByBuffer)
{
    AudioDiscData data(urlsOf(files), pregap);
    int64_t position = 0;
    std::vector<float> left;
    // The position advances by what each buffer holds. With 64-frame requests, the first buffer is
    // the 30 pregap frames, and the buffers that end a file are shorter than 64.
    while (position < data.frameLength()) {
        auto buffer = data.readBuffer(position, 64);
        // An empty buffer would leave the position unchanged and loop forever, so it stops the
        // test instead.
        ASSERT_GT(buffer->frameLength(), 0u);
        left.insert(left.end(), buffer->channelData(0), buffer->channelData(0) + buffer->frameLength());
        position += buffer->frameLength();
        // Walking through all three files never keeps more readers open than maximumOpenReaders.
        EXPECT_LE(data.openReaderCount(), AudioDiscData::maximumOpenReaders);
    }
    // The left channels of all the buffers, joined, must equal the whole left channel of the
    // stream, pregap included.
    ASSERT_EQ(left.size(), stream[0].size());
    for (size_t f = 0; f < left.size(); ++f) {
        ASSERT_EQ(left[f], static_cast<float>(stream[0][f]) / 32768.0f) << f;
    }
}

TEST_F(ThreeFileStream, ReadBufferErrors)
{
    AudioDiscData data(urlsOf(files), pregap);
    // 260 equals frameLength, so it is the first position out of range. A count of zero is an
    // invalid range both inside a file (40) and inside the pregap (10).
    expectDataError([&] { data.readBuffer(260, 10); }, Kind::outOfRangeFrameSeeking, "at the end");
    expectDataError([&] { data.readBuffer(-1, 10); }, Kind::outOfRangeFrameSeeking, "negative");
    expectDataError([&] { data.readBuffer(40, 0); }, Kind::invalidRangeFrameSeeking, "no frames");
    expectDataError([&] { data.readBuffer(10, 0); }, Kind::invalidRangeFrameSeeking, "no pregap frames");
    // Still usable after failures.
    EXPECT_EQ(data.readBuffer(40, 10)->frameLength(), 10u);
}

TEST_F(ThreeFileStream, SampleRanges)
{
    AudioDiscData data(urlsOf(files), pregap);
    struct Row {
        int64_t from;
        int64_t to;
        bool pad;
    };
    // With pad true, frames outside 0..259 read as silence. With pad false, the range must lie
    // within the stream. The row 179...180 crosses the join between b.wav and c.WAV.
    const std::vector<Row> rows = {
        {5, 5, false},      // one frame of pregap
        {30, 30, false},    // the first file's first frame
        {0, 259, false},    // everything
        {20, 40, false},    // pregap into the first file
        {100, 200, false},  // the tail of the first file, all of the second, the head of the third
        {129, 130, false},  // across one join
        {179, 180, true},
        {-10, 269, true},   // ten frames of silence on each side
        {-50, -1, true},    // wholly before the stream
        {260, 300, true},   // wholly after it
        {-5, 10, true},     // before the stream into the pregap
        {250, 265, true},   // the end into the padding
        {29, 29, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + "..." + std::to_string(row.to));
        EXPECT_EQ(data.readSamples(row.from, row.to, row.pad), expectedRange(stream, row.from, row.to));
        // Ranges that span joins or padding must still keep the number of open readers within
        // maximumOpenReaders.
        EXPECT_LE(data.openReaderCount(), AudioDiscData::maximumOpenReaders);
    }
}

TEST_F(ThreeFileStream, SampleRangeErrors)
{
    AudioDiscData data(urlsOf(files), pregap);
    // A reversed range is invalid whether or not padding is allowed. Only unpadded reads beyond
    // 0..259 are out of range.
    expectDataError([&] { data.readSamples(5, 4, false); }, Kind::invalidRangeFrameSeeking, "reversed");
    expectDataError([&] { data.readSamples(5, 4, true); }, Kind::invalidRangeFrameSeeking, "reversed, padded");
    expectDataError([&] { data.readSamples(-1, 10, false); }, Kind::outOfRangeFrameSeeking, "before the start");
    expectDataError([&] { data.readSamples(250, 260, false); }, Kind::outOfRangeFrameSeeking, "past the end");
    // The length of INT64_MIN...INT64_MAX does not fit in int64_t, so it must be reported as
    // invalid rather than computed.
    expectDataError([&] { data.readSamples(INT64_MIN, INT64_MAX, true); }, Kind::invalidRangeFrameSeeking,
                    "a range whose length overflows");
    // 0...2^32 holds 2^32 + 1 frames, one more than the largest range that is accepted.
    expectDataError([&] { data.readSamples(0, int64_t{1} << 32, true); }, Kind::invalidRangeFrameSeeking,
                    "more than 2^32 - 1 frames");
}

TEST_F(ThreeFileStream, SampleRangesIntoListsTheCallerReuses)
{
    AudioDiscData data(urlsOf(files), pregap);
    // Longer and shorter ranges in turn through the same lists, padding included.
    const std::vector<std::pair<int64_t, int64_t>> ranges = {
        {0, 259}, {5, 5}, {100, 200}, {-10, 269}, {129, 130}, {250, 265}, {-50, -1}, {20, 40},
    };
    // The list starts with one channel of three values, so each read must replace both the number
    // of channels and their contents.
    Channels reused = {{1, 2, 3}};
    for (const auto& [from, to] : ranges) {
        // This overload writes into the caller's lists instead of returning new ones, and it must
        // shrink them as well as grow them.
        data.readSamples(from, to, true, reused);
        EXPECT_EQ(reused, expectedRange(stream, from, to)) << from << "..." << to;
    }
    // An out-of-range error is also raised through the overload that writes into the caller's
    // lists.
    expectDataError([&] { data.readSamples(-1, 10, false, reused); }, Kind::outOfRangeFrameSeeking, "unpadded");
}

TEST(AudioDiscData, SampleReadsAllocateNothingOnceTheirListsAreLongEnough)
{
    // The counter works only where allocation hooks exist, so the test is skipped elsewhere.
    if (!AllocationCounter::available()) {
        GTEST_SKIP() << "allocations are counted through the sanitizers' hooks";
    }
    TempDir dir;
    AiffSpec aiff24;
    aiff24.sampleSize = 24;
    // The samples are left empty because this test compares no frames and only counts allocations.
    auto writeAiff = [&](const std::string& name, int64_t frames, uint32_t seed) {
        return DiscFile{dir.write(name, aiffFile(aiff24, encodeSamples(samplePattern(frames, 2, 24, seed), 3, true))),
                        {}};
    };
    const std::vector<std::pair<std::string, std::vector<DiscFile>>> streams = {
        {"WAVE", {writeWave(dir, "a.wav", 30000, 1), writeWave(dir, "b.wav", 20000, 2)}},
        {"FLAC", {writeFlac(dir, "a.flac", 30000, 3), writeFlac(dir, "b.flac", 20000, 4)}},
        {"AIFF 24-bit", {writeAiff("a.aiff", 30000, 5), writeAiff("b.aiff", 20000, 6)}},
    };
    for (const auto& [name, files] : streams) {
        // 588 pregap frames followed by files of 30000 and 20000 frames: 50588 frames in all.
        AudioDiscData data(urlsOf(files), 588);
        Channels channels;
        // Both files open and lists of the longest range: what a checksum thread has after its first reads.
        data.readSamples(-100, 50587, true, channels);
        // 29000...33095 crosses from the first file, which ends at frame 30587, into the second,
        // so both readers are open.
        data.readSamples(29000, 33095, true, channels);
        // Allocations are counted only from here on.
        AllocationCounter counter;
        // 4096-frame ranges from -2000, stepping by 3001 frames, so that some ranges are padded at
        // the start and some at the end.
        for (int64_t from = -2000; from < 51000; from += 3001) {
            data.readSamples(from, from + 4095, true, channels);
        }
        for (int64_t from = 50000; from > 0; from -= 7919) { // backwards: the FLAC reader seeks
            data.readSamples(from, from + 999, true, channels);
        }
        // Once the lists are long enough and the readers are open, no read in either loop may
        // allocate.
        EXPECT_EQ(counter.count(), 0) << name;
    }
}

TEST(AudioDiscData, ABufferIsSizedByTheFramesItHoldsNotByTheFramesAskedFor)
{
    // 52 bytes: a WAVE header claiming 2^31 Hz and two frames. The player asks for a fiftieth of a second at that
    // rate, 42,949,672 frames; a buffer sized by that took 343 MB for two frames.
    TempDir dir;
    WaveSpec spec;
    spec.sampleRate = 0x80000000u;
    auto path = dir.write("fast.wav", waveFile(spec, encodeSamples(samplePattern(2, 2, 16), 2, false)));
    // A 44-byte header plus two frames of two 16-bit channels (8 bytes) makes 52 bytes.
    ASSERT_EQ(std::filesystem::file_size(path), 52u);
    AudioDiscData data({Url::fileURL(path.string(), false)}, 0);
    // Although 42949672 frames are asked for, the buffer holds, and is allocated for, only the two
    // frames the file has.
    auto buffer = data.readBuffer(0, 42949672);
    EXPECT_EQ(buffer->frameLength(), 2u);
    EXPECT_EQ(buffer->frameCapacity(), 2u);
    // From frame 1, only one frame is left, so the capacity is 1.
    EXPECT_EQ(data.readBuffer(1, 42949672)->frameCapacity(), 1u);
}

TEST(AudioDiscData, PregapOfZeroStartsWithTheFirstFile)
{
    TempDir dir;
    std::vector<DiscFile> files = {writeWave(dir, "a.wav", 10, 4)};
    AudioDiscData data(urlsOf(files), 0);
    // With no pregap, stream frame 0 is frame 0 of the first file.
    EXPECT_EQ(data.locateFrame(0), (AudioDiscData::FrameLocation{0, 0}));
    EXPECT_EQ(data.readSamples(0, 9, false), files[0].samples);
    // Asking for 100 frames returns the file's 10.
    EXPECT_EQ(data.readBuffer(0, 100)->frameLength(), 10u);
}

TEST(AudioDiscData, FLACAndAIFFStreams)
{
    TempDir dir;
    // The upper-case .FLAC extension is accepted too.
    std::vector<DiscFile> flac = {writeFlac(dir, "1.flac", 3000, 5), writeFlac(dir, "2.FLAC", 1000, 6)};
    AudioDiscData data(urlsOf(flac), 588);
    Channels stream = streamOf(588, flac);
    // Three frames of padding before the stream and two after it.
    EXPECT_EQ(data.readSamples(-3, data.frameLength() + 2, true), expectedRange(stream, -3, data.frameLength() + 2));
    // 588 + 2999 is the first file's last frame, so only one of the 4096 frames asked for comes.
    auto buffer = data.readBuffer(588 + 2999, 4096);
    ASSERT_EQ(buffer->frameLength(), 1u);
    EXPECT_EQ(buffer->channelData(1)[0], static_cast<float>(stream[1][588 + 2999]) / 32768.0f);

    AiffSpec spec;
    Channels samples = samplePattern(20, 2, 16, 7);
    // A 16-bit AIFF file with no pregap must read back exactly the samples that were written.
    auto path = dir.write("x.aiff", aiffFile(spec, encodeSamples(samples, 2, true)));
    AudioDiscData aiff({Url::fileURL(path.string(), false)}, 0);
    EXPECT_EQ(aiff.readSamples(0, 19, false), samples);
}

TEST(AudioDiscData, ThePlayersBuffersComeFromSystemReadsOfAReadAheadChunk)
{
    // The player reads 40 ms (1764 frames, 7056 bytes of CD audio) at a time; the files are read a chunk per system
    // read, whatever the format, and every frame comes as written.
    TempDir dir;
    AiffSpec aiff24;
    aiff24.sampleSize = 24;
    auto writeAiff = [&](const std::string& name, int64_t frames, uint32_t seed) {
        Channels samples = samplePattern(frames, 2, 24, seed);
        return DiscFile{dir.write(name, aiffFile(aiff24, encodeSamples(samples, 3, true))), samples};
    };
    const std::vector<std::pair<std::string, std::vector<DiscFile>>> discs = {
        {"WAVE", {writeWave(dir, "1.wav", 200000, 1), writeWave(dir, "2.wav", 150000, 2)}},
        {"AIFF", {writeAiff("1.aiff", 200000, 3), writeAiff("2.aiff", 150000, 4)}},
        {"FLAC", {writeFlac(dir, "1.flac", 200000, 5), writeFlac(dir, "2.flac", 150000, 6)}},
    };
    for (const auto& [format, files] : discs) {
        SCOPED_TRACE(format);
        // keptOpen opens every file's reader at construction.
        AudioDiscData data(urlsOf(files), 588, {}, AudioDiscData::Readers::keptOpen);
        const Channels stream = streamOf(588, files);
        // The 24-bit AIFF samples are scaled by 2^23 = 8388608, and the 16-bit WAVE and FLAC
        // samples by 2^15 = 32768.
        const float scale = format == "AIFF" ? 8388608.0f : 32768.0f;
        // Records the size of each system read made from here on, per file name.
        SystemReadProbe probe;
        for (int64_t position = 0; position < data.frameLength();) {
            auto buffer = data.readBuffer(position, 1764);
            for (uint32_t frame = 0; frame < buffer->frameLength(); ++frame) {
                for (uint32_t c = 0; c < 2; ++c) {
                    const auto sample = stream[c][static_cast<size_t>(position) + frame];
                    ASSERT_EQ(buffer->channelData(c)[frame], static_cast<float>(sample) / scale) << position + frame;
                }
            }
            position += buffer->frameLength();
        }
        for (const auto& file : files) {
            const std::string name = file.path.filename().string();
            const std::vector<size_t> reads = probe.readsOf(name);
            const auto bytes = std::filesystem::file_size(file.path);
            // Each asks for a chunk, but at the end: the last asks for what is left of the samples; the FLAC decoder
            // asks for what is left of the file, then reads on to find the stream's end.
            const size_t tail = format == "FLAC" ? 2 : 1;
            ASSERT_GE(reads.size(), tail) << name;
            // Every read before that tail must ask for exactly one chunk.
            EXPECT_EQ(std::count_if(reads.begin(), reads.end() - static_cast<ptrdiff_t>(tail),
                                    [](size_t size) { return size != ReadAheadFile::chunkSize; }),
                      0)
                << name;
            // At most ceil(bytes / chunkSize) + tail - 1 reads. For a file of 2.5 chunks, that is
            // 3 reads for WAVE and AIFF and 4 for FLAC.
            EXPECT_LE(reads.size(), (bytes + ReadAheadFile::chunkSize - 1) / ReadAheadFile::chunkSize + tail - 1)
                << name;
        }
    }
}

TEST(AudioDiscData, ConstructionErrors)
{
    TempDir dir;
    DiscFile wave = writeWave(dir, "a.wav", 100, 1);
    // A data chunk that promises one frame and holds half of one: the reader opens it with no frames.
    WaveSpec halfFrame;
    halfFrame.dataSize = 4;
    DiscFile empty{dir.write("empty.wav", waveFile(halfFrame, {1, 2})), {}};
    DiscFile flac = writeFlac(dir, "b.flac", 100, 1);
    // These four files differ from wave in one way each: a 48000 Hz sample rate, a 24-bit sample
    // size, one channel, or the FLAC file type.
    DiscFile wave48 = writeWave(dir, "c.wav", 100, 1, {2, 16, 48000});
    DiscFile wave24 = writeWave(dir, "d.wav", 100, 1, {2, 24, 44100});
    DiscFile mono = writeWave(dir, "e.wav", 100, 1, {1, 16, 44100});
    // Valid WAVE bytes under a name with no extension and under an .mp3 name.
    auto noExtension = dir.write("noextension", readFile(wave.path));
    auto mp3 = dir.write("a.mp3", readFile(wave.path));
    // A .wav name whose contents are not a WAVE file.
    auto garbage = dir.write("garbage.wav", std::string("not a wave file at all, not even close to one"));

    expectDummyError([&] { AudioDiscData({}, 0); }, "no files");
    expectDummyError([&] { AudioDiscData({Url::fileURL(noExtension.string(), false)}, 0); }, "no extension");
    expectDummyError([&] { AudioDiscData({wave.url(), Url::fileURL(mp3.string(), false)}, 0); }, "mp3");

    try {
        AudioDiscData({wave.url(), empty.url()}, 0);
        ADD_FAILURE() << "empty file accepted";
    } catch (const AudioDiscDataError& error) {
        EXPECT_EQ(error.kind(), Kind::emptyAudioFile);
        // The reason names the empty file by its file name.
        EXPECT_EQ(error.failureReason(), "One audio file has no duration:\n\n empty.wav");
    }
    for (const auto& other : {flac, wave48, wave24, mono}) {
        // Each file whose format differs from the first file's makes construction fail with
        // inconsistentAudioFormat.
        expectDataError([&] { AudioDiscData({wave.url(), other.url()}, 0); }, Kind::inconsistentAudioFormat,
                        other.path.filename().string());
        try {
            // With two matching files first, the error's value is the name of the third file, the
            // one that differs.
            AudioDiscData({wave.url(), wave.url(), other.url()}, 0);
        } catch (const AudioDiscDataError& error) {
            EXPECT_EQ(error.value(), other.path.filename().string()) << "the file that differs is named";
        }
    }
    // The first file that fails decides; every file is opened before any is checked, so a file that cannot be
    // read at all fails before an earlier empty one is reported.
    expectDataError([&] { AudioDiscData({empty.url(), flac.url()}, 0); }, Kind::emptyAudioFile, "empty first");
    // flac differs from wave before the empty third file is reached, so the format error wins.
    expectDataError([&] { AudioDiscData({wave.url(), flac.url(), empty.url()}, 0); }, Kind::inconsistentAudioFormat,
                    "inconsistent first");
    expectDataError([&] { AudioDiscData({flac.url(), empty.url()}, 0); }, Kind::emptyAudioFile,
                    "empty and inconsistent: emptiness is checked first");
    // The garbage file fails while it is opened, with the reader's own AudioFileError, even though
    // the empty file comes before it.
    EXPECT_THROW(AudioDiscData({empty.url(), Url::fileURL(garbage.string(), false)}, 0), AudioFileError);
    // A missing file is only required to throw some std::exception.
    EXPECT_THROW(AudioDiscData({wave.url(), Url::fileURL((dir / "missing.wav").string(), false)}, 0),
                 std::exception);
}

// A reader that measures like a real file but delivers nothing.
class SilentReader final : public AudioFile {
public:
    // Reports 1000 frames but delivers none: readFrame and readFrames return nullopt, and
    // readIntoBuffer returns 0. It compares equal only to itself.
    explicit SilentReader(Url url, AudioFileDescription description = {AudioFileType::wave, 16, 2, 44100.0})
        : url_(std::move(url)), description_(description)
    {
    }
    const Url& url() const override { return url_; }
    const AudioFileDescription& fileDescription() const override { return description_; }
    int64_t frameLength() const override { return 1000; }
    std::optional<std::vector<int32_t>> readFrame(int64_t) override { return std::nullopt; }
    std::optional<std::vector<std::vector<int32_t>>> readFrames(int64_t, int64_t) override { return std::nullopt; }
    uint32_t readIntoBuffer(int64_t, uint32_t, PcmBuffer&) override { return 0; }
    bool isEqual(const AudioFile& other) const override { return &other == this; }
    size_t hashValue() const override { return 0; }

private:
    Url url_;
    AudioFileDescription description_;
};

TEST(AudioDiscData, AnUnsoundFormatIsRefused)
{
    // The readers refuse such headers themselves; the stream does not rely on it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (AudioFileDescription description : std::vector<AudioFileDescription>{
             {AudioFileType::aiff, 16, 2, 0.5},
             {AudioFileType::aiff, 16, 2, nan},
             {AudioFileType::aiff, 16, 2, std::numeric_limits<double>::infinity()},
             {AudioFileType::aiff, 16, 2, 1e12},
             {AudioFileType::wave, 16, 0, 44100.0},
         }) {
        expectDummyError(
            [&] {
                // The third argument supplies the reader for each URL, here a SilentReader
                // carrying the description under test. Each description is a sample rate below 1,
                // NaN, infinity or 1e12, or zero channels.
                AudioDiscData({Url::fileURL("/nonexistent-plivon-folder/a.aiff", false)}, 0,
                              [&](const Url& url) { return std::make_shared<SilentReader>(url, description); });
            },
            std::to_string(description.sampleRate));
    }
}

TEST(AudioDiscData, AnInRangeReadOfNoFramesIsAnError)
{
    AudioDiscData data({Url::fileURL("/nonexistent-plivon-folder/a.wav", false)}, 588,
                       [](const Url& url) { return std::make_shared<SilentReader>(url); });
    // 4096 frames are asked for from the 588-frame pregap, and all 588 come back.
    EXPECT_EQ(data.readBuffer(0, 4096)->frameLength(), 588u); // the pregap needs no reader
    // Frame 600 lies in the file, which spans 588..1587, and a reader that delivers nothing there
    // is a read error.
    expectDataError([&] { data.readBuffer(600, 10); }, Kind::errorWhileReadingAudioFile, "buffer");
    // 500...700 runs from the pregap into the silent file.
    expectDataError([&] { data.readSamples(500, 700, false); }, Kind::errorWhileReadingAudioFile, "samples");
}

TEST(AudioDiscData, AFileCutShortEndsWhereItsFramesEndAndTheNextFileStillReads)
{
    // The first file's header states 6000 frames; it holds 3000.
    TempDir dir;
    FlacSpec spec;
    spec.blockSize = 1000;
    // 6000 frames in blocks of 1000, cut after three blocks: 3000 frames remain.
    auto cut = dir.write("1.flac", encodeFlac(samplePattern(6000, 2, 16), 16, spec).upToFrame(3));
    DiscFile next = writeFlac(dir, "2.flac", 1000, 6);
    AudioDiscData data({Url::fileURL(cut.string(), false), next.url()}, 588);
    // The length comes from the header: 588 + 6000 + 1000 = 7588.
    EXPECT_EQ(data.frameLength(), 588 + 6000 + 1000);
    EXPECT_EQ(data.earlyFileEnd(588 + 4000), std::nullopt) << "known before a read reached the end";

    // Frames 2990..2999 of the file are the last ten it holds.
    EXPECT_EQ(data.readBuffer(588 + 2990, 100)->frameLength(), 10u);
    // A read at the first missing frame fails, and it is what makes the early end known.
    expectDataError([&] { data.readBuffer(588 + 3000, 100); }, Kind::errorWhileReadingAudioFile, "at the end");
    // From the first missing frame up to the end of the length the header states.
    const AudioDiscData::EarlyFileEnd end{588 + 3000, 588 + 6000};
    EXPECT_EQ(data.earlyFileEnd(588 + 3000), end);
    EXPECT_EQ(data.earlyFileEnd(588 + 5999), end);
    expectDataError([&] { data.readBuffer(588 + 5000, 100); }, Kind::errorWhileReadingAudioFile, "past the end");
    // The last frame the file holds and the next file's first frame lie outside that range.
    EXPECT_EQ(data.earlyFileEnd(588 + 2999), std::nullopt);
    EXPECT_EQ(data.earlyFileEnd(588 + 6000), std::nullopt);
    // The next file still reads normally.
    EXPECT_EQ(data.readBuffer(588 + 6000, 100)->frameLength(), 100u);
}

TEST(AudioDiscData, AReadersErrorPassesThrough)
{
    TempDir dir;
    DiscFile wave = writeWave(dir, "a.wav", 100000, 1);
    AudioDiscData data({wave.url()}, 0);
    ASSERT_EQ(data.readBuffer(0, 10)->frameLength(), 10u);
    // The open reader's file loses its samples behind its back. (What the first read read ahead, up to frame 65535,
    // was read before that and still comes.)
    std::filesystem::resize_file(wave.path, 44);
    // readBuffer lets the reader's FileError pass through as it is, while readSamples reports the
    // same failure as errorWhileReadingAudioFile.
    EXPECT_THROW(data.readBuffer(90000, 10), FileError);
    expectDataError([&] { data.readSamples(90000, 90010, false); }, Kind::errorWhileReadingAudioFile, "samples");
}

TEST(AudioDiscData, AFileReplacedSinceTheStreamWasMadeIsRefused)
{
    TempDir dir;
    DiscFile first = writeWave(dir, "a.wav", 1000, 1);
    DiscFile second = writeWave(dir, "b.wav", 1000, 2);
    AudioDiscData data(urlsOf({first, second}), 0);
    // b.wav now holds 400 frames, but the stream still counts 1000.
    writeWave(dir, "b.wav", 400, 2); // shorter now: positions measured before would read past its end
    EXPECT_EQ(data.readBuffer(0, 10)->frameLength(), 10u);
    // Frame 1500 is frame 500 of b.wav, beyond its 400 frames.
    expectDataError([&] { data.readBuffer(1500, 10); }, Kind::errorWhileReadingAudioFile, "replaced file");
    // Same length again, but 24-bit samples.
    writeWave(dir, "b.wav", 1000, 2, {2, 24, 44100}); // same length, other format
    // 900...1100 crosses into b.wav, whose format now differs from the stream's.
    expectDataError([&] { data.readSamples(900, 1100, false); }, Kind::errorWhileReadingAudioFile, "other format");
}

TEST(AudioDiscData, AThousandFilesUnderAnOpenFileLimitOf256)
{
    TempDir dir;
    std::vector<DiscFile> files;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        // Names 0000.wav through 0999.wav.
        std::snprintf(name, sizeof name, "%04d.wav", i);
        files.push_back(writeWave(dir, name, 588, static_cast<uint32_t>(i)));
    }
    Channels stream = streamOf(0, files);
    // The limit is lowered only after all files are written.
    OpenFileLimit limit(256);

    AudioDiscData data(urlsOf(files), 0);
    // 1000 files × 588 frames = 588000.
    ASSERT_EQ(data.frameLength(), 588000);
    int64_t position = 0;
    while (position < data.frameLength()) {
        auto buffer = data.readBuffer(position, 4096);
        // Checks only the first frame of each buffer, on channel 1.
        ASSERT_EQ(buffer->channelData(1)[0], static_cast<float>(stream[1][static_cast<size_t>(position)]) / 32768.0f);
        position += buffer->frameLength();
    }
    // A range across almost every file, read under the same limit.
    EXPECT_EQ(data.readSamples(100, 587900, false), expectedRange(stream, 100, 587900));

}

TEST(AudioDiscData, AStreamThatKeepsItsFilesReadsOnWhenTheirFolderIsRenamed)
{
    TempDir dir;
    std::vector<DiscFile> files = {writeWave(dir, "disc/1.wav", 1000, 1), writeWave(dir, "disc/2.wav", 1000, 2),
                                   writeWave(dir, "disc/3.wav", 1000, 3)};
    Channels stream = streamOf(10, files);
    AudioDiscData kept(urlsOf(files), 10, {}, AudioDiscData::Readers::keptOpen);
    AudioDiscData onDemand(urlsOf(files), 10);
    EXPECT_TRUE(kept.keepsReadersOpen());
    // All three readers are open right after construction.
    EXPECT_EQ(kept.openReaderCount(), 3u);
    EXPECT_FALSE(onDemand.keepsReadersOpen());
    EXPECT_EQ(onDemand.openReaderCount(), 0u);
    // The three kept readers do not count against the budget that all streams share.
    EXPECT_EQ(AudioDiscData::sharedOpenReaderCount(), 0); // kept readers are outside the shared budget

    std::filesystem::rename(dir / "disc", dir / "moved");
    // 10 pregap frames plus 3000 file frames, read through the readers opened before the rename.
    EXPECT_EQ(kept.readSamples(0, 3009, false), expectedRange(stream, 0, 3009));
    // The last file spans 2010..3009, so a read from 2500 ends after 510 frames.
    EXPECT_EQ(kept.readBuffer(2500, 600)->frameLength(), 510u);
    // The stream that opens files on demand looks for them under the old path, and throws.
    EXPECT_THROW(onDemand.readSamples(0, 3009, false), LocalizedError);
}

TEST(AudioDiscData, ADiscOfMoreFilesThanTheBudgetOpensThemOnDemandAndSaysSo)
{
    // Under an open-file limit of 256 a stream keeps at most 64 files open: a disc of 65 is read on demand.
    OpenFileLimit limit(256);
    // Budget for readers kept open per stream under this limit.
    ASSERT_EQ(AudioDiscData::keptOpenReaderBudget(), 64u);
    TempDir dir;
    std::vector<DiscFile> files;
    for (int i = 0; i < 65; ++i) {
        files.push_back(writeWave(dir, std::to_string(i) + ".wav", 100, static_cast<uint32_t>(i)));
    }
    ScopedLogCapture log;
    // keptOpen is asked for, but 65 files exceed the budget of 64, so the stream opens files on
    // demand and logs the line below once.
    AudioDiscData data(urlsOf(files), 0, {}, AudioDiscData::Readers::keptOpen);
    EXPECT_FALSE(data.keepsReadersOpen());
    EXPECT_EQ(data.openReaderCount(), 0u);
    EXPECT_EQ(log.lines("AudioDiscData"),
              std::vector<std::string>{"The disc has 65 audio files, more than the 64 kept open while it plays: each "
                                       "is opened when it is read, so the disc stops playing if its files are moved "
                                       "or renamed meanwhile."});
    // 65 files × 100 frames = 6500.
    EXPECT_EQ(data.readSamples(0, 6499, false), expectedRange(streamOf(0, files), 0, 6499));
    EXPECT_LE(data.openReaderCount(), AudioDiscData::maximumOpenReaders);

    files.pop_back();
    // 64 files fit the budget, so all of them are opened.
    AudioDiscData within(urlsOf(files), 0, {}, AudioDiscData::Readers::keptOpen);
    EXPECT_EQ(within.openReaderCount(), 64u);
}

TEST(AudioDiscData, ThreeHundredStreamsAliveUnderAnOpenFileLimitOf256)
{
    // The verifier's way: one stream per track, all alive at once, each reading its track and some frames around it
    // in pieces. Here 300 "tracks" of 1000 frames over three files.
    TempDir dir;
    std::vector<DiscFile> files = {writeWave(dir, "1.wav", 100000, 1), writeWave(dir, "2.wav", 100000, 2),
                                   writeWave(dir, "3.wav", 100000, 3)};
    Channels stream = streamOf(0, files);
    OpenFileLimit limit(256);

    std::vector<AudioDiscData> perTrack;
    // Reserving room for all 300 streams means no stream is moved while the others are alive.
    perTrack.reserve(300);
    for (int64_t track = 0; track < 300; ++track) {
        perTrack.emplace_back(urlsOf(files), 0);
        // Each track of 1000 frames is read with 5 frames before it and 5 after: 1010 frames in
        // two pieces of 500 and 510. Track 0 starts at -5 and track 299 ends at 300004, so both
        // need padding.
        int64_t from = track * 1000 - 5;
        int64_t to = from + 1000 + 9;
        ASSERT_EQ(perTrack.back().readSamples(from, from + 499, true), expectedRange(stream, from, from + 499));
        ASSERT_EQ(perTrack.back().readSamples(from + 500, to, true), expectedRange(stream, from + 500, to)) << track;
    }
    // Even with 300 streams alive at once, the readers they hold together stay within
    // sharedReaderBudget.
    EXPECT_LE(AudioDiscData::sharedOpenReaderCount(), AudioDiscData::sharedReaderBudget);
    perTrack.clear();
    // Destroying the streams closes every reader they held.
    EXPECT_EQ(AudioDiscData::sharedOpenReaderCount(), 0);
}

} // namespace
