// The FLAC reader over streams encoded in the test by libFLAC's encoder, damaged copies of them, and a
// cross-check against the flac command-line decoder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PlivonKit/AudioFiles/FLACAudioFile.h"
#include "PlivonKit/AudioFiles/RawPCMAudioFile.h"
#include "PlivonKit/Platform/FileError.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

std::unique_ptr<FLACAudioFile> openFlac(const TempDir& dir, const Bytes& bytes, const std::string& name = "f.flac")
{
    return std::make_unique<FLACAudioFile>(Url::fileURL(dir.write(name, bytes).string()), false);
}

/// The error a constructor throws, as its type name.
std::string openError(const std::filesystem::path& path)
{
    try {
        FLACAudioFile file(Url::fileURL(path.string()), false);
    } catch (const LocalizedError& error) {
        return error.typeName();
    }
    return "opened";
}

template <typename Body>
std::optional<FLACError> flacErrorOf(Body&& body)
{
    try {
        body();
    } catch (const FLACError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(FLACReader, DescribesAndLogs)
{
    TempDir dir;
    auto stream = encodeFlac(samplePattern(441000, 2, 16), 16);
    auto path = dir.write("ten seconds.flac", stream.bytes);
    ScopedLogCapture capture(LogLevel::info);
    {
        FLACAudioFile file(Url::fileURL(path.string()), true);
        EXPECT_EQ(file.fileDescription(), (AudioFileDescription{AudioFileType::flac, 16, 2, 44100.0}));
        EXPECT_EQ(file.frameLength(), 441000);
        EXPECT_EQ(file.processingFormat(), (AudioFormat{44100, 2}));
    }
    auto lines = capture.lines("FLACAudioFile");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Opening Audio File 'ten seconds.flac'");
    EXPECT_EQ(lines[1], "    > File Type" + std::string(17, ' ') + "FLAC (Free Lossless Audio Codec)");
    EXPECT_EQ(lines.back(), "Releasing Audio File 'ten seconds.flac'");
}

TEST(FLACReader, SamplesOfEveryDepthAndChannelCount)
{
    struct Format {
        uint32_t bits, channels;
    } formats[] = {{16, 2}, {8, 1}, {12, 2}, {20, 3}, {24, 2}, {24, 6}, {32, 2}, {32, 1}};
    for (const auto& format : formats) {
        SCOPED_TRACE(std::to_string(format.bits) + " bits x" + std::to_string(format.channels));
        TempDir dir;
        const int64_t frames = 3000;
        auto samples = samplePattern(frames, format.channels, format.bits, format.bits);
        auto file = openFlac(dir, encodeFlac(samples, format.bits).bytes);
        EXPECT_EQ(file->fileDescription().bitDepth, format.bits);
        ASSERT_EQ(file->frameLength(), frames);
        EXPECT_EQ(file->readFrames(0, frames), samples);

        // The integer path is exact at 32 bits too, including the extremes of the range.
        for (int64_t p : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{1234}, frames - 1}) {
            auto frame = file->readFrame(p);
            ASSERT_TRUE(frame);
            for (uint32_t c = 0; c < format.channels; ++c) {
                EXPECT_EQ((*frame)[c], samples[c][static_cast<size_t>(p)]) << "frame " << p;
            }
        }

        const float scale = std::ldexp(1.0f, static_cast<int>(format.bits) - 1);
        PcmBuffer buffer(file->processingFormat(), 700);
        int64_t position = 0;
        while (position < frames) {
            uint32_t read = file->readIntoBuffer(position, 700, buffer);
            ASSERT_EQ(read, std::min<int64_t>(700, frames - position));
            ASSERT_EQ(buffer.frameLength(), read);
            for (uint32_t c = 0; c < format.channels; ++c) {
                for (uint32_t f = 0; f < read; ++f) {
                    float value = buffer.channelData(c)[f];
                    ASSERT_LE(std::fabs(value), 1.0f);
                    ASSERT_EQ(value * scale, static_cast<float>(samples[c][static_cast<size_t>(position + f)]));
                }
            }
            position += read;
        }
    }
}

TEST(FLACReader, SequentialReadsDecodeEachBlockOnce)
{
    TempDir dir;
    auto samples = samplePattern(588 * 10, 2, 16);
    auto bytes = encodeFlac(samples, 16).bytes;
    {
        auto file = openFlac(dir, bytes);
        EXPECT_TRUE(file->readFrames(0, 588));
        EXPECT_TRUE(file->readFrames(588, 588));
        EXPECT_EQ(file->decoderStatistics().seeks, 0u);
        EXPECT_EQ(file->decoderStatistics().blocksDecoded, 2u);
    }
    {
        auto file = openFlac(dir, bytes);
        EXPECT_EQ(file->readFrames(588, 588), (Channels{
            std::vector<int32_t>(samples[0].begin() + 588, samples[0].begin() + 1176),
            std::vector<int32_t>(samples[1].begin() + 588, samples[1].begin() + 1176)}));
        EXPECT_TRUE(file->readFrames(0, 588));
        EXPECT_EQ(file->decoderStatistics().seeks, 2u);
    }
    {
        // Uneven pieces through all three reads: still one decode per block and no seek.
        auto file = openFlac(dir, bytes);
        PcmBuffer buffer(file->processingFormat(), 1000);
        int64_t position = 0;
        for (int step = 0; position < file->frameLength(); ++step) {
            int64_t count = std::min<int64_t>(1 + (step * 37) % 900, file->frameLength() - position);
            switch (step % 3) {
            case 0: ASSERT_EQ(file->readFrames(position, count)->at(1).back(), samples[1][size_t(position + count - 1)]); break;
            case 1: ASSERT_EQ(file->readIntoBuffer(position, uint32_t(count), buffer), count); break;
            default: count = 1; ASSERT_EQ(file->readFrame(position)->at(0), samples[0][size_t(position)]); break;
            }
            position += count;
        }
        EXPECT_EQ(file->decoderStatistics().seeks, 0u);
        EXPECT_EQ(file->decoderStatistics().blocksDecoded, 10u);
    }
}

TEST(FLACReader, TheEndOfTheStream)
{
    TempDir dir;
    const int64_t frames = 1000;
    auto samples = samplePattern(frames, 2, 16);
    auto file = openFlac(dir, encodeFlac(samples, 16).bytes);

    // A run past the end comes back full length with a zero tail.
    auto tail = file->readFrames(frames - 1, 5);
    ASSERT_TRUE(tail);
    EXPECT_EQ((*tail)[0], (std::vector<int32_t>{samples[0][frames - 1], 0, 0, 0, 0}));
    EXPECT_EQ((*tail)[1].size(), 5u);

    EXPECT_FALSE(file->readFrame(frames));
    EXPECT_FALSE(file->readFrames(frames, 1));
    EXPECT_FALSE(file->readFrames(0, 0));
    EXPECT_FALSE(file->readFrames(-1, 1));

    PcmBuffer buffer(file->processingFormat(), 64);
    EXPECT_EQ(file->readIntoBuffer(frames - 10, 64, buffer), 10u);
    EXPECT_EQ(buffer.frameLength(), 10u);
    buffer.setFrameLength(7);
    EXPECT_EQ(file->readIntoBuffer(frames, 64, buffer), 0u);
    EXPECT_EQ(buffer.frameLength(), 7u);
    EXPECT_EQ(file->readIntoBuffer(0, 0, buffer), 0u);
    EXPECT_EQ(buffer.frameLength(), 0u);
    PcmBuffer mono(AudioFormat{44100, 1}, 64);
    EXPECT_EQ(file->readIntoBuffer(0, 64, mono), 0u);

    // A stream that does not state its length reads to its end.
    auto open = openFlac(dir, encodeFlac(samples, 16, FlacSpec{.statesLength = false}).bytes, "open.flac");
    EXPECT_EQ(open->frameLength(), 0);
    auto all = open->readFrames(0, frames + 3);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[0][frames - 1], samples[0][frames - 1]);
    EXPECT_EQ((*all)[0][frames + 2], 0);
    EXPECT_FALSE(open->readFrame(frames));
    PcmBuffer big(open->processingFormat(), 2000);
    EXPECT_EQ(open->readIntoBuffer(0, 2000, big), uint32_t(frames));
}

/// An ID3v2.4 tag of `size` bytes of padding after its header.
Bytes id3Tag(uint32_t size)
{
    Bytes tag{'I', 'D', '3', 4, 0, 0};
    for (const int shift : {21, 14, 7, 0}) {
        tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7f));
    }
    tag.resize(10 + size, 0);
    return tag;
}

TEST(FLACReader, FilesThatDoNotOpen)
{
    TempDir dir;
    auto stream = encodeFlac(samplePattern(2000, 2, 16), 16);
    struct Row {
        const char* name;
        Bytes bytes;
        std::string error;
    } rows[] = {
        {"no STREAMINFO", FlacDamage::noStreamInfo(stream), "FLACError.missingStreamInfo"},
        {"metadata cut inside STREAMINFO", FlacDamage::truncatedMetadata(stream), "FLACError.metadataProcessingFailed"},
        {"the marker and nothing else", Bytes{'f', 'L', 'a', 'C'}, "FLACError.metadataProcessingFailed"},
        // Files that do not begin with the FLAC marker are not FLAC, whatever libFLAC would find in them: in a WAVE
        // file's samples it can find frame sync codes and report a stream without STREAMINFO.
        {"empty file", {}, "FLACError.notFLAC"},
        {"a WAVE file of silence", waveFile(WaveSpec{}, Bytes(400, 0)), "FLACError.notFLAC"},
        {"a WAVE file of music", waveFile(WaveSpec{}, encodeSamples(samplePattern(44100, 2, 16), 2, false)),
         "FLACError.notFLAC"},
        {"an ID3 tag before a WAVE file", id3Tag(300) + waveFile(WaveSpec{}, Bytes(400, 0)), "FLACError.notFLAC"},
        {"an ID3 tag cut short", Bytes{'I', 'D', '3', 4, 0}, "FLACError.notFLAC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(openError(dir.write(row.name, row.bytes)), row.error);
    }
    EXPECT_EQ(openError(dir / "missing.flac"), "FLACError.initFailed");
    std::filesystem::create_directory(dir / "folder.flac");
    EXPECT_EQ(openError(dir / "folder.flac"), "FileError.notRegularFile");
    try {
        FLACAudioFile file(Url::fileURL((dir / "missing.flac").string()), false);
    } catch (const FLACError& error) {
        EXPECT_EQ(error.payload(), FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
        EXPECT_EQ(error.fileName(), "missing.flac");
        EXPECT_EQ(error.localizedDescription(), "The file \u201Cmissing.flac\u201D couldn't be opened as FLAC audio.");
        EXPECT_EQ(error.failureReason(), "The file can't be read.");
    }
    try {
        FLACAudioFile file(Url::fileURL(dir.write("Not FLAC.flac", waveFile(WaveSpec{}, Bytes(400, 0))).string()),
                           false);
        ADD_FAILURE() << "a WAVE file opened as FLAC";
    } catch (const FLACError& error) {
        EXPECT_EQ(error.localizedDescription(), "The file \u201CNot FLAC.flac\u201D couldn't be opened as FLAC audio.");
        EXPECT_EQ(error.failureReason(), "It isn't FLAC audio: it doesn't begin with a FLAC header.");
    }
    // A FLAC stream behind an ID3v2 tag (as some taggers write it) opens.
    const FlacStream small = encodeFlac(samplePattern(600, 2, 16), 16);
    const auto tagged = openFlac(dir, id3Tag(100) + small.bytes, "tagged.flac");
    EXPECT_EQ(tagged->frameLength(), 600);
}

TEST(FLACReader, DecodingErrorsAndSeekingAgain)
{
    TempDir dir;
    auto samples = samplePattern(588 * 8, 2, 16);
    auto stream = encodeFlac(samples, 16);
    auto file = openFlac(dir, FlacDamage::flippedByte(stream, 4));
    // Frames before the damaged block read normally.
    EXPECT_EQ(file->readFrames(0, 588 * 4)->at(0).back(), samples[0][588 * 4 - 1]);
    PcmBuffer buffer(file->processingFormat(), 588);
    auto error = flacErrorOf([&] { file->readIntoBuffer(588 * 4, 588, buffer); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FLACError::Case::decodingError);
    EXPECT_FALSE(file->readFrames(588 * 4, 10));
    // After a failure the next read seeks, even to the position the decoder thinks it is at.
    auto seeks = file->decoderStatistics().seeks;
    EXPECT_EQ(file->readFrame(588 * 6), (std::vector<int32_t>{samples[0][588 * 6], samples[1][588 * 6]}));
    EXPECT_EQ(file->decoderStatistics().seeks, seeks + 1);
    EXPECT_EQ(file->readFrames(0, 3)->at(1), (std::vector<int32_t>{samples[1][0], samples[1][1], samples[1][2]}));
}

TEST(FLACReader, AStreamShorterThanItsStatedLengthEndsWhereItsFramesDo)
{
    // STREAMINFO states six blocks; the file holds three, whole or with a piece of the fourth.
    TempDir dir;
    auto samples = samplePattern(588 * 6, 2, 24);
    auto stream = encodeFlac(samples, 24);
    for (const auto& [name, bytes] : {std::pair{"cut inside a frame", FlacDamage::truncatedAudio(stream, 3)},
                                      std::pair{"cut after a frame", stream.upToFrame(3)}}) {
        SCOPED_TRACE(name);
        ScopedLogCapture log(LogLevel::defaultLevel);
        auto file = openFlac(dir, bytes, "cut.flac");
        EXPECT_EQ(file->frameLength(), 588 * 6); // as its header states
        EXPECT_TRUE(file->readFrames(0, 588 * 3));
        EXPECT_TRUE(log.lines("FLACAudioFile").empty()) << "the end was told before any read reached it";

        // The read that reaches the end comes back short, with the frames that are there; from there on nothing
        // reads, as at the stated end.
        PcmBuffer buffer(file->processingFormat(), 588);
        ASSERT_EQ(file->readIntoBuffer(588 * 3 - 5, 588, buffer), 5u);
        EXPECT_EQ(buffer.frameLength(), 5u);
        EXPECT_EQ(buffer.channelData(1)[4], static_cast<float>(samples[1][588 * 3 - 1]) / float(1 << 23));
        EXPECT_EQ(file->readIntoBuffer(588 * 3, 588, buffer), 0u);
        EXPECT_EQ(file->readIntoBuffer(588 * 5, 588, buffer), 0u);
        EXPECT_EQ(buffer.frameLength(), 5u);
        EXPECT_EQ(log.lines("FLACAudioFile"),
                  std::vector<std::string>{"[!] Warning - Audio File 'cut.flac' holds 1764 of the 3528 frames its "
                                           "header states; reading 1764 frames"});

        // Missing frames inside the stated length are never zero-filled.
        EXPECT_FALSE(file->readFrames(588 * 3 - 5, 10));
        EXPECT_FALSE(file->readFrame(588 * 5));
        EXPECT_EQ(file->readFrame(10), (std::vector<int32_t>{samples[0][10], samples[1][10]}));
        EXPECT_EQ(log.lines("FLACAudioFile").size(), 1u);
    }
}

TEST(FLACReader, BlocksThatDisagreeWithStreamInfo)
{
    TempDir dir;
    const int64_t frames = 588 * 6;
    auto stereo = encodeFlac(samplePattern(frames, 2, 16), 16);
    auto mono = encodeFlac(samplePattern(frames, 1, 16), 16);
    auto deeper = encodeFlac(samplePattern(frames, 2, 24), 24);
    for (const auto& [name, bytes] : {std::pair{"mono blocks in a stereo stream", FlacDamage::spliced(stereo, mono, 2)},
                                      std::pair{"24-bit blocks in a 16-bit stream", FlacDamage::spliced(stereo, deeper, 2)},
                                      std::pair{"stereo blocks in a mono stream", FlacDamage::spliced(mono, stereo, 2)}}) {
        SCOPED_TRACE(name);
        auto file = openFlac(dir, bytes);
        EXPECT_TRUE(file->readFrames(0, 588 * 2));
        PcmBuffer buffer(file->processingFormat(), 588);
        auto error = flacErrorOf([&] { file->readIntoBuffer(588 * 2, 588, buffer); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), FLACError::Case::readFailed);
        EXPECT_EQ(error->payload(), FLAC__STREAM_DECODER_ABORTED);
        EXPECT_FALSE(file->readFrames(588 * 3, 4));
        // The aborted decoder was flushed: it can seek back and read again.
        EXPECT_TRUE(file->readFrames(0, 588));
        EXPECT_EQ(file->readIntoBuffer(588, 588, buffer), 588u);
    }
}

TEST(FLACReader, ReadersCompareByValue)
{
    TempDir dir;
    auto bytes = encodeFlac(samplePattern(100, 2, 16), 16).bytes;
    auto a = openFlac(dir, bytes, "a.flac");
    auto b = std::make_unique<FLACAudioFile>(a->url(), false);
    auto c = openFlac(dir, bytes, "c.flac");
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hashValue(), b->hashValue());
    EXPECT_FALSE(a->isEqual(*c));
}

// The flac tool encodes raw PCM and decodes its own file back to raw PCM; our reader must agree with it.
TEST(FLACReader, SameSamplesAsTheFlacTool)
{
    struct Format {
        uint32_t bits, channels, rate;
    } formats[] = {{16, 2, 44100}, {24, 2, 96000}, {24, 1, 48000}, {32, 2, 44100}};
    for (const auto& format : formats) {
        SCOPED_TRACE(std::to_string(format.bits) + " bits x" + std::to_string(format.channels));
        TempDir dir;
        const int64_t frames = 30000;
        auto samples = samplePattern(frames, format.channels, format.bits, 5);
        auto raw = dir.write("in.raw", encodeSamples(samples, format.bits / 8, false));
        auto flac = dir / "tool.flac";
        auto decoded = dir / "decoded.raw";
        std::string rawFormat = " --force-raw-format --endian=little --sign=signed --channels=" +
                                std::to_string(format.channels) + " --bps=" + std::to_string(format.bits) +
                                " --sample-rate=" + std::to_string(format.rate);
        std::string encode = "flac -s -f" + rawFormat + " -o '" + flac.string() + "' '" + raw.string() + "'";
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        std::string decode = "flac -s -f -d --force-raw-format --endian=little --sign=signed -o '" +
                             decoded.string() + "' '" + flac.string() + "'";
        ASSERT_EQ(std::system(decode.c_str()), 0) << decode;

        FLACAudioFile file(Url::fileURL(flac.string()), false);
        RawPCMAudioFile reference(Url::fileURL(decoded.string()),
                                  {AudioFileType::raw, format.bits, format.channels, double(format.rate)},
                                  Endian::little);
        ASSERT_EQ(file.frameLength(), reference.frameLength());
        EXPECT_EQ(file.readFrames(0, frames), reference.readFrames(0, frames));
        EXPECT_EQ(file.readFrames(0, frames), samples);
    }
}

TEST(FLACReader, AFifoPutInTheFilesPlaceNeverBlocksTheOpener)
{
    // Another program swaps the file for a FIFO and back as fast as it can while the reader opens it again and again.
    // Opened once and checked on the open descriptor, the reader finds either the file or a FIFO it refuses; opened
    // by name after a check, a FIFO slipped in between would block the opener until someone writes into it.
    TempDir dir;
    auto stream = encodeFlac(samplePattern(4410, 2, 16), 16);
    auto regular = dir.write("regular.flac", stream.bytes);
    auto path = dir / "swapped.flac";
    std::filesystem::copy_file(regular, path);
    std::atomic<bool> swapping{true};
    std::vector<std::filesystem::path> fifos; // kept, so that an opener stuck in one can be let go
    std::mutex fifoMutex;
    std::thread swapper([&] {
        for (int round = 0; swapping; ++round) {
            auto fifo = dir / ("fifo-" + std::to_string(round));
            if (::mkfifo(fifo.c_str(), 0600) != 0) {
                continue;
            }
            {
                std::lock_guard lock(fifoMutex);
                fifos.push_back(fifo);
            }
            auto link = dir / "link";
            ::link(fifo.c_str(), link.c_str());
            ::rename(link.c_str(), path.c_str());
            ::link(regular.c_str(), link.c_str());
            ::rename(link.c_str(), path.c_str());
        }
    });

    std::atomic<int> opened{0};
    std::atomic<int> refused{0};
    std::atomic<int> attempts{0};
    std::atomic<bool> finished{false};
    std::thread opener([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            try {
                FLACAudioFile file(Url::fileURL(path.string()), false);
                ++opened;
            } catch (const std::exception&) {
                ++refused;
            }
            ++attempts;
        }
        finished = true;
    });
    // A watchdog: an opener that makes no progress for two seconds waits in a FIFO; a writer lets it go.
    bool stuck = false;
    int seen = attempts.load();
    auto lastProgress = std::chrono::steady_clock::now();
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (attempts.load() != seen) {
            seen = attempts.load();
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(2)) {
            stuck = true;
            std::lock_guard lock(fifoMutex);
            for (const auto& fifo : fifos) {
                int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    ::close(writer);
                }
            }
        }
    }
    opener.join();
    swapping = false;
    swapper.join();
    EXPECT_FALSE(stuck) << "an open waited on a FIFO put in the file's place";
    EXPECT_GT(opened.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

// Megabytes of damage inside a file (a badly copied one full of noise, a partly downloaded one full of zeros): a read
// that runs into them fails at their first frame without reading through them, a seek into them fails after a
// bounded search (libFLAC's search reads on from every place it tries to the damage's end, a dozen times and more),
// and the audio after them still reads.
TEST(FLACReader, MegabytesOfDamageCostABoundedSearch)
{
    TempDir dir;
    constexpr int64_t frames = 44100 * 40;
    auto samples = samplePattern(frames, 2, 16);
    FlacSpec spec;
    spec.blockSize = 4096;
    auto stream = encodeFlac(samples, 16, spec);
    const size_t from = 1 << 20;
    const size_t to = 4 << 20;
    ASSERT_GT(stream.bytes.size(), to + (1 << 20));
    const auto firstDamaged = static_cast<int64_t>(stream.frameHolding(from)) * 4096;
    size_t intact = stream.frameHolding(to);
    if (stream.frames.at(intact).first < to) {
        ++intact;
    }
    const auto firstIntact = static_cast<int64_t>(intact) * 4096;

    for (bool zeros : {false, true}) {
        SCOPED_TRACE(zeros ? "zeros" : "noise");
        auto file = openFlac(dir, FlacDamage::overwritten(stream, from, to, zeros));
        PcmBuffer buffer(file->processingFormat(), 8192);
        auto bytesReadBy = [&](auto&& read) {
            const uint64_t before = file->decoderStatistics().bytesRead;
            auto error = flacErrorOf(read);
            EXPECT_TRUE(error);
            return std::make_pair(error, file->decoderStatistics().bytesRead - before);
        };

        ASSERT_EQ(file->readIntoBuffer(firstDamaged - 8192, 8192, buffer), 8192u);
        auto [readError, readBytes] = bytesReadBy([&] { file->readIntoBuffer(firstDamaged, 8192, buffer); });
        ASSERT_TRUE(readError);
        EXPECT_EQ(readError->errorCase(), FLACError::Case::decodingError);
        EXPECT_LT(readBytes, (to - from) / 2);

        const int64_t inside = (firstDamaged + firstIntact) / 2;
        auto [seekError, seekBytes] = bytesReadBy([&] { file->readIntoBuffer(inside, 1, buffer); });
        ASSERT_TRUE(seekError);
        EXPECT_EQ(seekError->errorCase(), FLACError::Case::seekFailed);
        EXPECT_LT(seekBytes, 4 * (to - from));

        for (int64_t position : {firstIntact, firstIntact + 5000, frames - 100}) {
            auto read = file->readFrames(position, 100);
            ASSERT_TRUE(read) << position;
            auto first = samples[1].begin() + position;
            EXPECT_EQ(read->at(1), std::vector<int32_t>(first, first + 100)) << position;
        }
    }
}
