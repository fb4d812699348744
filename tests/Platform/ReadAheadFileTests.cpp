#include <gtest/gtest.h>

#include <numeric>

#include "PlivonKit/Platform/ReadAheadFile.h"
#include "tests/support/SystemReadProbe.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using PlivonTest::SystemReadProbe;
using PlivonTest::TempDir;

namespace {

constexpr size_t chunk = ReadAheadFile::chunkSize;

/// A file whose every byte differs from its neighbours.
std::vector<uint8_t> patternBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

/// Reads [offset, offset + count) in pieces of `piece` bytes and answers what came; stops at a short piece.
std::vector<uint8_t> readInPieces(ReadAheadFile& file, uint64_t offset, size_t count, size_t piece)
{
    std::vector<uint8_t> bytes(count);
    size_t done = 0;
    while (done < count) {
        const size_t want = std::min(piece, count - done);
        const size_t got = file.read(offset + done, std::span<uint8_t>(bytes.data() + done, want));
        done += got;
        if (got < want) {
            break;
        }
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

TEST(ReadAheadFile, SmallReadsFrontToBackMakeOneSystemReadPerChunk)
{
    // The player's 40 ms buffers of CD audio are 7056 bytes; a file of four chunks and a bit.
    TempDir dir;
    const auto expected = patternBytes(4 * chunk + 1000);
    const auto path = dir.write("a.wav", expected);
    struct Case {
        uint64_t end;
        size_t asked; // bytes read from the start, in pieces
        std::vector<size_t> reads; // the sizes the system reads asked for
    };
    const std::vector<Case> cases{
        // Up to the end of what will be read: the last piece asks for what is left, nothing beyond.
        {expected.size(), expected.size(), {chunk, chunk, chunk, chunk, 1000}},
        // No end given, and more asked for than the file holds: the last piece comes short at the end of the file,
        // where the read of the rest of it finds nothing more.
        {UINT64_MAX, expected.size() + 500, {chunk, chunk, chunk, chunk, chunk, chunk - 1000}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.end);
        SystemReadProbe probe;
        ReadAheadFile file(FileHandle::openForReading(path.string()), item.end);
        EXPECT_EQ(readInPieces(file, 0, item.asked, 7056), expected);
        EXPECT_EQ(probe.readsOf("a.wav"), item.reads);
    }
}

TEST(ReadAheadFile, LargeReadsAndSearchesReadWhatIsAskedFor)
{
    TempDir dir;
    const auto expected = patternBytes(3 * chunk);
    const auto path = dir.write("a.flac", expected);
    SystemReadProbe probe;
    ReadAheadFile file(FileHandle::openForReading(path.string()), expected.size());

    // A read of a chunk or more goes to the file as it is.
    EXPECT_EQ(readInPieces(file, 10, chunk + 5, chunk + 5), std::vector<uint8_t>(expected.begin() + 10,
                                                                                 expected.begin() + 10 + chunk + 5));
    // So does one without read-ahead (a search jumping about the file), and neither fills the window.
    EXPECT_EQ(readInPieces(file, 2 * chunk, 8, 8), std::vector<uint8_t>(expected.begin() + 2 * chunk,
                                                                        expected.begin() + 2 * chunk + 8));
    std::vector<uint8_t> searched(16);
    EXPECT_EQ(file.read(100, searched, false), 16u);
    EXPECT_TRUE(std::equal(searched.begin(), searched.end(), expected.begin() + 100));
    EXPECT_EQ(probe.readsOf("a.flac"), (std::vector<size_t>{chunk + 5, chunk, 16}));

    // What the window holds is served from it, with or without read-ahead.
    probe.clear();
    EXPECT_EQ(file.read(2 * chunk + 100, searched, false), 16u);
    EXPECT_TRUE(std::equal(searched.begin(), searched.end(), expected.begin() + 2 * chunk + 100));
    EXPECT_TRUE(probe.readsOf("a.flac").empty());
}

TEST(ReadAheadFile, ABadSectorAheadFailsOnlyTheReadsThatReachIt)
{
    // Bytes from 100000 on cannot be read. Reading ahead runs into them long before any read asks for them: those
    // reads must still answer, and the first that asks for a bad byte must fail as the file would fail it.
    TempDir dir;
    const auto expected = patternBytes(2 * chunk);
    const auto path = dir.write("a.wav", expected);
    SystemReadProbe probe;
    probe.failFrom("a.wav", 100000);
    ReadAheadFile file(FileHandle::openForReading(path.string()), expected.size());
    const size_t piece = 7056;
    const size_t goodPieces = 100000 / piece;
    EXPECT_EQ(readInPieces(file, 0, goodPieces * piece, piece),
              std::vector<uint8_t>(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(goodPieces * piece)));
    // The first piece ended at the bad sector, which its second system read met; no read went there again.
    EXPECT_EQ(probe.readsOf("a.wav"), (std::vector<size_t>{chunk, chunk - 100000}));
    std::vector<uint8_t> bytes(piece);
    EXPECT_THROW(file.read(goodPieces * piece, bytes), FileError);
    EXPECT_THROW(file.read(100000, bytes), FileError);
    EXPECT_EQ(file.read(100000 - 10, std::span<uint8_t>(bytes.data(), 10)), 10u);
}
