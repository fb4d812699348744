// Writing a file all or nothing: a file is replaced whole, keeps its permissions and shows its change by its time;
// on a really full disk, and through the seam that fails a write, the old file stays as it was and no temporary
// file is left beside it.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <filesystem>
#include <set>
#include <string>

#include "Plivon/Platform/AtomicFile.h"
#include "tests/support/FullFilesystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/QtPath.h"

using PlivonTest::qpath;

namespace {

namespace AtomicFile = Plivon::AtomicFile;

std::string contents(const std::filesystem::path& path)
{
    const auto bytes = PlivonTest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(AtomicFile, ReplacesAFileWholeKeepingItsPermissionsAndShowingTheChangeByItsTime)
{
    PlivonTest::TempDir dir;
    const auto file = dir / "new folder/settings.conf";
    ASSERT_TRUE(AtomicFile::write(qpath(file), "first"));
    EXPECT_EQ(contents(file), "first");

    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The same size at once: only the time can tell a reader that caches by size and time.
    for (const char* text : {"secnd", "third"}) {
        const QDateTime before = QFileInfo(qpath(file)).lastModified();
        QString error;
        ASSERT_TRUE(AtomicFile::write(qpath(file), text, &error)) << error.toStdString();
        EXPECT_EQ(contents(file), text);
        EXPECT_NE(QFileInfo(qpath(file)).lastModified(), before);
    }
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(namesIn(dir / "new folder"), std::set<std::string>{"settings.conf"});
}

TEST(AtomicFile, OnAFullDiskTheOldFileStaysWhole)
{
    PlivonTest::TempDir dir;
    PlivonTest::FullFilesystem disk(dir / "disk");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto file = dir / "disk/settings.conf";
    ASSERT_TRUE(AtomicFile::write(qpath(file), "the good settings\n"));
    disk.fill();

    // Small enough to sit in the write buffer until the end: the case where the kernel's refusal comes late.
    QString error;
    EXPECT_FALSE(AtomicFile::write(qpath(file), QByteArray(3000, 'x'), &error));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_EQ(contents(file), "the good settings\n");
    // A file that was not there is not made either.
    EXPECT_FALSE(AtomicFile::write(qpath(dir / "disk/other.conf"), QByteArray(3000, 'x')));
    EXPECT_EQ(namesIn(dir / "disk"), (std::set<std::string>{".filler", "settings.conf"}));

    disk.free();
    EXPECT_TRUE(AtomicFile::write(qpath(file), QByteArray(3000, 'x')));
    EXPECT_EQ(contents(file), std::string(3000, 'x'));
}

TEST(AtomicFile, WritesFailAsOnAFullDiskWhileTheSeamLives)
{
    PlivonTest::TempDir dir;
    const auto file = dir / "list.xbel";
    ASSERT_TRUE(AtomicFile::write(qpath(file), "old"));
    {
        const AtomicFile::ScopedWriteFailure failing;
        QString error;
        EXPECT_FALSE(AtomicFile::write(qpath(file), "new", &error));
        EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
        EXPECT_EQ(contents(file), "old");
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"list.xbel"});
    }
    EXPECT_TRUE(AtomicFile::write(qpath(file), "new"));
    EXPECT_EQ(contents(file), "new");
}

} // namespace
