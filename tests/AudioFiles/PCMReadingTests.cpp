// Sample reading of the WAVE, AIFF and raw readers: decoding, the end of the data, integer and float agreement,
// and a cross-check against files written by sox.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/AudioFiles/RawPCMAudioFile.h"
#include "PlivonKit/Platform/FileError.h"
#include "tests/AudioFiles/PCMReaderTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

// Raw bytes are written as they are, with no header, and the reader is told their layout at 44100
// Hz; for AIFF and WAVE the bytes become the sound data of a generated file with the given
// channels and width.
std::shared_ptr<AudioFile> openFile(const TempDir& dir, AudioFileType type, const Bytes& bytes, uint16_t channels,
                                    int16_t bits, Endian rawEndian = Endian::little)
{
    if (type == AudioFileType::raw) {
        auto path = dir.write("f.raw", bytes);
        return std::make_shared<RawPCMAudioFile>(Url::fileURL(path.string()),
                                                 AudioFileDescription{AudioFileType::raw, bits, channels, 44100},
                                                 rawEndian);
    }
    if (type == AudioFileType::aiff) {
        AiffSpec spec;
        spec.channels = channels;
        spec.sampleSize = bits;
        return writeAndOpen(dir, type, aiffFile(spec, bytes));
    }
    WaveSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = static_cast<uint16_t>(bits);
    return writeAndOpen(dir, type, waveFile(spec, bytes));
}

} // namespace

TEST(PCMReading, DecodesEachWidthAndByteOrder)
{
    // Each row is one frame as bytes and the values it must decode to; the floats are the integers
    // divided by 2^(bits-1). For example 0x01 0x00 is 1 as little-endian WAVE but 256 as
    // big-endian AIFF, and 0xFE 0xFF 0xFF at 24 bits must sign-extend to -2.
    struct Row {
        const char* name;
        AudioFileType type;
        int16_t bits;
        uint16_t channels;
        Bytes frame;
        std::vector<int32_t> integers;
        std::vector<float> floats;
        // Only raw rows set this; the WAVE and AIFF readers take the byte order from the file
        // type.
        Endian rawEndian = Endian::little;
    } rows[] = {
        {"WAVE 16 stereo", AudioFileType::wave, 16, 2, {0x01, 0x00, 0xFF, 0xFF}, {1, -1}, {1 / 32768.f, -1 / 32768.f}},
        {"AIFF 16 stereo", AudioFileType::aiff, 16, 2, {0x01, 0x00, 0xFF, 0xFF}, {256, -1}, {256 / 32768.f, -1 / 32768.f}},
        {"WAVE 16 extremes", AudioFileType::wave, 16, 2, {0x00, 0x80, 0xFF, 0x7F}, {-32768, 32767},
         {-1.f, 32767 / 32768.f}},
        {"WAVE 24 max", AudioFileType::wave, 24, 1, {0xFF, 0xFF, 0x7F}, {8388607}, {8388607 / 8388608.f}},
        {"WAVE 24 min", AudioFileType::wave, 24, 1, {0x00, 0x00, 0x80}, {-8388608}, {-1.f}},
        {"WAVE 24 sign-extends -2", AudioFileType::wave, 24, 1, {0xFE, 0xFF, 0xFF}, {-2}, {-2 / 8388608.f}},
        {"AIFF 24 min", AudioFileType::aiff, 24, 1, {0x80, 0x00, 0x00}, {-8388608}, {-1.f}},
        {"AIFF 24 stereo", AudioFileType::aiff, 24, 2, {0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFE}, {258, -2},
         {258 / 8388608.f, -2 / 8388608.f}},
        {"WAVE 32 min", AudioFileType::wave, 32, 1, {0x00, 0x00, 0x00, 0x80}, {INT32_MIN}, {-1.f}},
        // 2^31 - 1 rounds to 2^31 as a float: the scaled value is 1.0, the edge of the range.
        {"WAVE 32 max", AudioFileType::wave, 32, 1, {0xFF, 0xFF, 0xFF, 0x7F}, {INT32_MAX}, {1.f}},
        {"AIFF 32", AudioFileType::aiff, 32, 1, {0x12, 0x34, 0x56, 0x78}, {0x12345678}, {0x12345678 / 2147483648.f}},
        {"raw 16 big", AudioFileType::raw, 16, 1, {0x80, 0x01}, {-32767}, {-32767 / 32768.f}, Endian::big},
        {"raw 16 little", AudioFileType::raw, 16, 1, {0x80, 0x01}, {0x0180}, {0x0180 / 32768.f}, Endian::little},
        {"WAVE 16 five channels", AudioFileType::wave, 16, 5, {1, 0, 2, 0, 3, 0, 4, 0, 0xFB, 0xFF}, {1, 2, 3, 4, -5},
         {1 / 32768.f, 2 / 32768.f, 3 / 32768.f, 4 / 32768.f, -5 / 32768.f}},
        {"AIFF 24 three channels", AudioFileType::aiff, 24, 3, {0, 0, 1, 0, 0, 2, 0xFF, 0xFF, 0xFD}, {1, 2, -3},
         {1 / 8388608.f, 2 / 8388608.f, -3 / 8388608.f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Two copies of the frame, so the second read starts at a frame boundary past the first.
        auto file = openFile(dir, row.type, row.frame + row.frame, row.channels, row.bits, row.rawEndian);
        ASSERT_EQ(file->frameLength(), 2);
        // readFrame gives one integer per channel for a single frame, here the second copy.
        EXPECT_EQ(file->readFrame(1), row.integers);
        auto frames = file->readFrames(0, 2);
        ASSERT_TRUE(frames);
        // readFrames returns one vector per channel, each holding that channel's samples for the
        // requested frames.
        ASSERT_EQ(frames->size(), row.channels);
        for (size_t c = 0; c < row.channels; ++c) {
            EXPECT_EQ((*frames)[c], std::vector<int32_t>(2, row.integers[c])) << "channel " << c;
        }
        // The buffer holds 4 frames but the file only 2, so the read is cut to 2 and the frame
        // length set to match.
        PcmBuffer buffer(file->processingFormat(), 4);
        ASSERT_EQ(file->readIntoBuffer(0, 4, buffer), 2u);
        EXPECT_EQ(buffer.frameLength(), 2u);
        for (uint32_t c = 0; c < row.channels; ++c) {
            EXPECT_EQ(buffer.channelData(c)[0], row.floats[c]) << "channel " << c;
            EXPECT_EQ(buffer.channelData(c)[1], row.floats[c]) << "channel " << c;
        }
    }
}

TEST(PCMReading, EndOfTheSampleData)
{
    // 100 frames of 16-bit stereo, followed by a LIST chunk that must never be read as frames.
    auto samples = samplePattern(100, 2, 16);
    TempDir dir;
    WaveSpec spec;
    auto wave = writeAndOpen(dir, AudioFileType::wave,
                             waveFile(spec, encodeSamples(samples, 2, false), chunk("LIST", Bytes(40, 0x55), false)));
    auto aiff = writeAndOpen(dir, AudioFileType::aiff,
                             aiffFile(AiffSpec{}, encodeSamples(samples, 2, true), chunk("ID3 ", Bytes(40, 0x55), true)));
    // Each check runs against both containers, since the trailing chunk follows the sound data in
    // each.
    for (auto file : {wave, aiff}) {
        SCOPED_TRACE(file->url().lastPathComponent());
        ASSERT_EQ(file->frameLength(), 100);

        // readFrames returns nothing unless the whole range lies inside the 100 frames: 98+3 ends
        // at 101, a zero count and a negative position fail, and INT64_MAX+2 must be caught as
        // past the end rather than wrapping.
        struct FramesRow {
            int64_t position, count;
            bool present;
        } framesRows[] = {{98, 2, true}, {98, 3, false}, {100, 1, false}, {0, 100, true},
                          {0, 101, false}, {0, 0, false}, {-1, 1, false}, {INT64_MAX, 2, false}};
        for (const auto& row : framesRows) {
            auto result = file->readFrames(row.position, row.count);
            EXPECT_EQ(result.has_value(), row.present) << row.position << "+" << row.count;
            if (result) {
                // The last sample of channel 0 sits at position + count - 1, e.g. 99 for the row
                // 98+2.
                EXPECT_EQ((*result)[0].back(), samples[0][static_cast<size_t>(row.position + row.count - 1)]);
            }
        }
        EXPECT_EQ(file->readFrame(99), (std::vector<int32_t>{samples[0][99], samples[1][99]}));
        EXPECT_FALSE(file->readFrame(100));
        EXPECT_FALSE(file->readFrame(-1));

        // readIntoBuffer cuts the count to the frames left and to the buffer capacity: 98+3 gives
        // 2, 0+10 into 4 slots gives 4, 96+8 gives 4; a start at or past the end or a zero count
        // reads nothing.
        struct BufferRow {
            int64_t position;
            uint32_t count, capacity;
            uint32_t read; // 0: the buffer keeps its frame length
        } bufferRows[] = {{98, 3, 8, 2}, {100, 3, 8, 0}, {5000, 3, 8, 0}, {0, 0, 8, 0}, {0, 10, 4, 4}, {96, 8, 8, 4}};
        for (const auto& row : bufferRows) {
            PcmBuffer buffer(file->processingFormat(), row.capacity);
            // A frame length of 1 and a sample of 0.5 mark the buffer, so a read that returns 0
            // can be shown to leave it untouched.
            buffer.setFrameLength(1);
            buffer.channelData(0)[0] = 0.5f;
            EXPECT_EQ(file->readIntoBuffer(row.position, row.count, buffer), row.read) << row.position;
            if (row.read == 0) {
                EXPECT_EQ(buffer.frameLength(), 1u);
                EXPECT_EQ(buffer.channelData(0)[0], 0.5f);
            } else {
                EXPECT_EQ(buffer.frameLength(), row.read);
                // 16-bit samples scale by 2^15 = 32768; channel 1 is checked so the second channel
                // is shown to be filled too.
                EXPECT_EQ(buffer.channelData(1)[row.read - 1],
                          samples[1][static_cast<size_t>(row.position + row.read - 1)] / 32768.f);
            }
        }
        // A buffer with fewer channels than the file is left alone.
        PcmBuffer mono(AudioFormat{44100, 1}, 8);
        // A one-channel buffer against a stereo file reads 0 frames and keeps its frame length of
        // 0.
        EXPECT_EQ(file->readIntoBuffer(0, 8, mono), 0u);
        EXPECT_EQ(mono.frameLength(), 0u);
    }
}

TEST(PCMReading, SoundDataEndingInsideAFrame)
{
    // COMM promises 11 frames; the sound data holds 10 and one byte.
    auto samples = samplePattern(10, 2, 16);
    AiffSpec spec;
    spec.frames = 11;
    TempDir dir;
    // The capture is made before the file is opened, because the warning comes while the header is
    // read.
    ScopedLogCapture capture;
    auto file = writeAndOpen(dir, AudioFileType::aiff, aiffFile(spec, encodeSamples(samples, 2, true) + Bytes{7}));
    EXPECT_EQ(file->frameLength(), 10);
    PcmBuffer buffer(file->processingFormat(), 8);
    // From frame 8 only 2 of the 10 frames remain, so 5 requested gives 2.
    EXPECT_EQ(file->readIntoBuffer(8, 5, buffer), 2u);
    EXPECT_FALSE(file->readFrames(8, 3));
    EXPECT_TRUE(file->readFrames(8, 2));
    // Index 1 is the second line logged under AIFFAudioFile.
    EXPECT_EQ(capture.lines("AIFFAudioFile")[1],
              "[!] Warning - Audio File 'f.aiff' holds 10 of the 11 frames its header states; reading 10 frames");
}

TEST(PCMReading, AFileThatShrinksWhileOpenIsAnError)
{
    auto fixture = wavePattern(100, 2, 16);
    TempDir dir;
    auto path = dir.write("f.wav", fixture.bytes);
    auto file = openPCM(AudioFileType::wave, path);
    // The 44-byte header still states 100 frames, but the file now holds only 50 frames of 4
    // bytes.
    std::filesystem::resize_file(path, 44 + 50 * 4);
    PcmBuffer buffer(file->processingFormat(), 100);
    // Frames inside the stated length never come back as a quiet end of file.
    try {
        // Frames 40 to 59 cross the new end of the file.
        file->readIntoBuffer(40, 20, buffer);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::endOfFile);
    }
    // Frames 60 to 79 lie wholly past the bytes on disk, yet within the stated length, so this
    // throws as well.
    EXPECT_THROW(file->readIntoBuffer(60, 20, buffer), FileError);
    // readFrames and readFrame report the missing data as no result instead of throwing.
    EXPECT_FALSE(file->readFrames(40, 20));
    EXPECT_FALSE(file->readFrame(70));
    // The first 50 frames are still on disk and read normally.
    EXPECT_TRUE(file->readFrames(0, 50));
}

TEST(PCMReading, FloatsAreTheIntegersScaled)
{
    struct Format {
        AudioFileType type;
        int16_t bits;
        uint16_t channels;
    } formats[] = {{AudioFileType::wave, 16, 2}, {AudioFileType::wave, 24, 2}, {AudioFileType::wave, 32, 1},
                   {AudioFileType::wave, 16, 3}, {AudioFileType::aiff, 16, 2}, {AudioFileType::aiff, 24, 1},
                   {AudioFileType::aiff, 32, 2}, {AudioFileType::aiff, 24, 6}};
    for (const auto& format : formats) {
        SCOPED_TRACE(std::string(longName(format.type)) + " " + std::to_string(format.bits) + " bits x" +
                     std::to_string(format.channels));
        TempDir dir;
        const int64_t frames = 1000;
        auto fixture = format.type == AudioFileType::aiff ? aiffPattern(frames, format.channels, format.bits, 3)
                                                          : wavePattern(frames, format.channels,
                                                                        static_cast<uint16_t>(format.bits), 3);
        auto file = writeAndOpen(dir, format.type, fixture.bytes);
        auto integers = file->readFrames(0, frames);
        ASSERT_TRUE(integers);
        EXPECT_EQ(*integers, fixture.samples);

        // Read the floats in uneven pieces; each piece must continue where the last one ended.
        const float scale = std::ldexp(1.0f, format.bits - 1);
        int64_t position = 0;
        // Piece sizes run 1, 4, 13, 40, 121, 107, 65, ...; the +1 keeps each size between 1 and
        // 257, never 0, and the last piece is cut to the frames left.
        for (uint32_t piece = 1; position < frames; piece = piece * 3 % 257 + 1) {
            PcmBuffer buffer(file->processingFormat(), piece);
            uint32_t read = file->readIntoBuffer(position, piece, buffer);
            // Each read must return the whole piece, or only the remainder at the end of the data.
            ASSERT_EQ(read, std::min<int64_t>(piece, frames - position));
            for (uint32_t c = 0; c < format.channels; ++c) {
                for (uint32_t f = 0; f < read; ++f) {
                    int32_t expected = (*integers)[c][static_cast<size_t>(position + f)];
                    float value = buffer.channelData(c)[f];
                    ASSERT_GE(value, -1.0f);
                    ASSERT_LE(value, 1.0f);
                    // Exact for 16 and 24 bits; at 32 bits the float holds the integer rounded to 24 bits.
                    ASSERT_EQ(value * scale, static_cast<float>(expected)) << "frame " << position + f;
                }
            }
            // Advancing by the count read makes each piece start where the last one stopped.
            position += read;
        }
        // Single frames at the start, middle and end must match the fixture as the bulk read did.
        for (int64_t p : {int64_t{0}, frames / 2, frames - 1}) {
            auto frame = file->readFrame(p);
            ASSERT_TRUE(frame);
            for (uint32_t c = 0; c < format.channels; ++c) {
                EXPECT_EQ((*frame)[c], fixture.samples[c][static_cast<size_t>(p)]);
            }
        }
    }
}

TEST(PCMReading, RawReaderMeasuresWholeFrames)
{
    TempDir dir;
    auto samples = samplePattern(10, 2, 24);
    // 10 frames of 24-bit stereo are 60 bytes; the 3 extra bytes are half a 6-byte frame and must
    // not count as a frame.
    auto path = dir.write("f.raw", encodeSamples(samples, 3, true) + Bytes{1, 2, 3});
    RawPCMAudioFile raw(Url::fileURL(path.string()), {AudioFileType::wave, 24, 2, 48000}, Endian::big);
    EXPECT_EQ(raw.frameLength(), 10);
    // The description was given as wave, yet the raw reader reports its type as raw.
    EXPECT_EQ(raw.fileDescription(), (AudioFileDescription{AudioFileType::raw, 24, 2, 48000}));
    EXPECT_EQ(raw.readFrames(0, 10), samples);
    RawPCMAudioFile same(Url::fileURL(path.string()), {AudioFileType::raw, 24, 2, 48000}, Endian::big);
    RawPCMAudioFile little(Url::fileURL(path.string()), {AudioFileType::raw, 24, 2, 48000}, Endian::little);
    // Readers over the same path with the same layout compare equal and hash alike; the byte order
    // alone makes them differ.
    EXPECT_TRUE(raw == same);
    EXPECT_EQ(raw.hashValue(), same.hashValue());
    EXPECT_FALSE(raw == little);
    // An 8-bit layout is refused at construction with AudioFileError.
    EXPECT_THROW(RawPCMAudioFile(Url::fileURL(path.string()), {AudioFileType::raw, 8, 2, 48000}, Endian::big),
                 AudioFileError);
}

TEST(PCMReading, ReadersCompareByValue)
{
    TempDir dir;
    auto fixture = wavePattern(10, 2, 16);
    auto path = dir.write("a.wav", fixture.bytes);
    // Two readers over one path are equal; the same bytes at another path, or the AIFF reader, are
    // not.
    auto a = openPCM(AudioFileType::wave, path);
    auto b = openPCM(AudioFileType::wave, path);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hashValue(), b->hashValue());
    auto other = openPCM(AudioFileType::wave, dir.write("b.wav", fixture.bytes));
    EXPECT_FALSE(a->isEqual(*other));
    auto aiff = openPCM(AudioFileType::aiff, dir.write("a.aiff", aiffPattern(10, 2, 16).bytes));
    EXPECT_FALSE(a->isEqual(*aiff));
    EXPECT_EQ(a->processingFormat(), (AudioFormat{44100, 2}));
}

// sox writes plain 16-byte "fmt " chunks with -t wavpcm and a bare COMM-first AIFF without its comment chunk.
TEST(PCMReading, SameSamplesAsSox)
{
    struct Format {
        uint32_t bits;
        uint32_t channels;
        uint32_t rate;
    } formats[] = {{16, 2, 44100}, {24, 1, 48000}, {24, 2, 96000}, {32, 2, 44100}};
    for (const auto& format : formats) {
        SCOPED_TRACE(std::to_string(format.bits) + " bits x" + std::to_string(format.channels));
        TempDir dir;
        // 441 frames of 24-bit mono make an odd data chunk: its pad byte must not count.
        const int64_t frames = 441;
        auto samples = samplePattern(frames, format.channels, format.bits, 11);
        // The samples are written little-endian with no header, which the sox command reads with
        // -t raw and -L.
        auto raw = dir.write("in.raw", encodeSamples(samples, format.bits / 8, false));
        for (auto type : {AudioFileType::wave, AudioFileType::aiff}) {
            auto out = dir / (type == AudioFileType::wave ? "out.wav" : "out.aiff");
            // -D turns off sox's dither, so the samples go through unchanged.
            std::string command = "sox -D -t raw -r " + std::to_string(format.rate) + " -e signed-integer -b " +
                                  std::to_string(format.bits) + " -c " + std::to_string(format.channels) + " -L '" +
                                  raw.string() + "' " +
                                  (type == AudioFileType::wave ? "-t wavpcm '" : "--comment '' -t aiff '") +
                                  out.string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            auto file = openPCM(type, out);
            EXPECT_EQ(file->fileDescription(),
                      (AudioFileDescription{type, format.bits, format.channels, double(format.rate)}));
            ASSERT_EQ(file->frameLength(), frames);
            EXPECT_EQ(file->readFrames(0, frames), samples);
        }
    }
}

/// The samples of a PCM file as sox decodes them, scaled to 32 bits.
std::vector<int32_t> soxDecoding(const TempDir& dir, const std::filesystem::path& file)
{
    // sox rewrites the file as headerless little-endian 32-bit signed samples, one frame after
    // another.
    auto raw = dir / "decoded.raw";
    std::string command = "sox '" + file.string() + "' -t raw -e signed-integer -b 32 -L '" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        // An empty result makes the caller's size check fail as well.
        return {};
    }
    auto bytes = readFile(raw);
    // A trailing group of fewer than 4 bytes is dropped by the integer division.
    std::vector<int32_t> samples(bytes.size() / 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Four bytes are joined little-endian into one unsigned value, then reinterpreted as
        // signed.
        samples[i] = static_cast<int32_t>(uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 |
                                          uint32_t{bytes[4 * i + 2]} << 16 | uint32_t{bytes[4 * i + 3]} << 24);
    }
    return samples;
}

// Files as sox writes them by default: WAVE_FORMAT_EXTENSIBLE for more than 16 bits or two channels, and AIFF with
// a comment chunk before the common chunk.
TEST(PCMReading, SoxDefaultFilesReadAsSoxDecodesThem)
{
    // Without sox the test is skipped, not failed.
    if (std::system("command -v sox >/dev/null") != 0) {
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    }
    struct Row {
        std::string options;
        std::string name;
        AudioFileDescription description;
    } rows[] = {
        {"-b 24 -c 2 -r 96000", "a.wav", {AudioFileType::wave, 24, 2, 96000}},
        {"-b 16 -c 6 -r 48000", "b.wav", {AudioFileType::wave, 16, 6, 48000}},
        {"-b 32 -c 2 -r 44100", "c.wav", {AudioFileType::wave, 32, 2, 44100}},
        {"-b 16 -c 2 -r 44100 --comment 'Ripped by hand'", "d.aiff", {AudioFileType::aiff, 16, 2, 44100}},
        {"-b 24 -c 1 -r 192000", "e.aiff", {AudioFileType::aiff, 24, 1, 192000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto path = dir / row.name;
        // -n gives sox no input; synth makes 0.05 seconds of summed sines and gain -1 lowers them
        // by 1 dB.
        std::string command = "sox -D -n " + row.options + " '" + path.string() +
                              "' synth 0.05 sine 440 sine 661 sine 1000 sine 97 sine 3000 sine 50 gain -1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto reference = soxDecoding(dir, path);
        auto file = openPCM(row.description.fileType, path);
        EXPECT_EQ(file->fileDescription(), row.description);
        const auto channels = static_cast<size_t>(row.description.channelCount);
        ASSERT_EQ(static_cast<size_t>(file->frameLength()) * channels, reference.size());
        auto samples = file->readFrames(0, file->frameLength());
        ASSERT_TRUE(samples);
        // sox scales every sample to 32 bits, so a 24-bit sample times 2^8 must equal sox's value;
        // at 32 bits the shift is 0.
        const int shift = 32 - static_cast<int>(row.description.bitDepth);
        size_t mismatches = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            // The reference is interleaved: i % channels is the channel and i / channels the
            // frame, mapped onto our per-channel vectors.
            int64_t ours = int64_t{(*samples)[i % channels][i / channels]} * (int64_t{1} << shift);
            mismatches += ours != reference[i];
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(PCMReading, LogLines)
{
    TempDir dir;
    WaveSpec spec;
    // Exactly ten seconds of 16-bit stereo at 44100 Hz, sparse to keep the test light.
    auto path = dir.write("ten seconds.wav", waveFile(spec, {}));
    {
        auto bytes = readFile(path);
        // 441000 frames of 4 bytes each, 1764000 bytes, which is ten seconds at 44100 Hz.
        uint32_t dataSize = 441000 * 4;
        for (int i = 0; i < 4; ++i) {
            // Bytes 40 to 43 of the 44-byte header hold the data size, least significant byte
            // first.
            bytes[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
        }
        dir.write("ten seconds.wav", bytes);
        // Growing the file to header plus data size fills the sound data with zero bytes.
        std::filesystem::resize_file(path, 44 + dataSize);
    }
    ScopedLogCapture capture(LogLevel::info);
    {
        // Only the reader opened with true logs the description; both log opening and releasing,
        // and the releases come when this scope ends.
        WAVEAudioFile file(Url::fileURL(path.string()), true);
        WAVEAudioFile quiet(Url::fileURL(path.string()), false);
    }
    // Each title is padded to 26 characters after the marker, so titles are at most 26 characters
    // long.
    auto pad = [](std::string title) { return "    > " + title + std::string(26 - title.size(), ' '); };
    std::vector<std::string> expected{
        "Opening Audio File 'ten seconds.wav'",
        pad("File Type") + "WAVE (Waveform Audio File Format)",
        pad("Bit Depth") + "16 Bits",
        pad("Number of Channels") + "2",
        pad("Sample Rate") + "44100.0 Hertz",
        pad("Length") + "441000 frames",
        pad("Duration") + "10.00",
        "Opening Audio File 'ten seconds.wav'",
        "Releasing Audio File 'ten seconds.wav'",
        "Releasing Audio File 'ten seconds.wav'",
    };
    EXPECT_EQ(capture.lines("WAVEAudioFile"), expected);
    // Nothing is built or written when the info level is off.
    ScopedLogCapture quietCapture(LogLevel::defaultLevel);
    { WAVEAudioFile file(Url::fileURL(path.string()), true); }
    EXPECT_TRUE(quietCapture.lines().empty());
}

TEST(PCMReading, SampleRateTexts)
{
    // Whole rates get one decimal place, and other rates keep the digits they need, down to
    // 96000.000001.
    EXPECT_EQ(sampleRateText(44100), "44100.0");
    EXPECT_EQ(sampleRateText(22050.5), "22050.5");
    EXPECT_EQ(sampleRateText(0.1), "0.1");
    EXPECT_EQ(sampleRateText(96000.000001), "96000.000001");
}
