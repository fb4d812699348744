/*
 * Checks FileHandle: positional reads clipped at end of file, a seek error for offsets past what
 * can be addressed, move and close, and opening that refuses anything but a regular file,
 * reporting the cause through FileError's kind.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "PlivonKit/Platform/FileHandle.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using PlivonTest::TempDir;

namespace {

// Answers the kind of error that opening path throws; if it opens, the test fails and openFailed
// is returned only to have a value.
FileError::Kind openErrorKind(const std::string& path)
{
    try {
        FileHandle::openForReading(path);
    } catch (const FileError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "opened " << path;
    return FileError::Kind::openFailed;
}

} // namespace

TEST(FileHandle, ReadsAtPositionsAndStopsAtTheEnd)
{
    TempDir dir;
    auto path = dir.write("a.bin", std::string_view("0123456789"));
    auto handle = FileHandle::openForReading(path.string());
    EXPECT_EQ(handle.size(), 10u);
    EXPECT_EQ(handle.read(3, 4), (std::vector<uint8_t>{'3', '4', '5', '6'}));
    // Five bytes at offset 8 of a 10-byte file yield the 2 that are left; at or past the end a
    // read yields nothing rather than an error.
    EXPECT_EQ(handle.read(8, 5).size(), 2u);
    EXPECT_TRUE(handle.read(10, 5).empty());
    EXPECT_TRUE(handle.read(1000, 5).empty());
    // Offsets beyond what the file system can address are a positioning error.
    try {
        handle.read(uint64_t{1} << 63, 1);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::seekFailed);
    }
    // The handle moved into keeps the open file; after close, reads throw.
    FileHandle moved = std::move(handle);
    EXPECT_EQ(moved.read(0, 1), (std::vector<uint8_t>{'0'}));
    moved.close();
    EXPECT_THROW(moved.read(0, 1), FileError);
}

TEST(FileHandle, OpensRegularFilesOnly)
{
    TempDir dir;
    EXPECT_EQ(openErrorKind((dir / "missing.wav").string()), FileError::Kind::noSuchFile);
    EXPECT_EQ(openErrorKind(dir.path().string()), FileError::Kind::notRegularFile);
    // A FIFO must be refused without blocking on a writer.
    auto fifo = (dir / "fifo.wav").string();
    // Mode 0600 lets only the owner read and write.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openErrorKind(fifo), FileError::Kind::notRegularFile);
    // /dev/null exists but is a device, not a regular file.
    EXPECT_EQ(openErrorKind("/dev/null"), FileError::Kind::notRegularFile);
    FileError error(FileError::Kind::notRegularFile, "/x/y/fifo.wav");
    // The message quotes only the last path component, not the whole path.
    EXPECT_EQ(error.localizedDescription(),
              "The file \u201Cfifo.wav\u201D couldn't be opened because it is not a regular file.");
}
