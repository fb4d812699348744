/*
 * Checks Url for file paths and parsed strings: components and extensions, appending, the
 * directory flag and equality by value. The second argument of fileURL sets the directory flag;
 * without it, the flag follows whether the path is an existing directory.
 */
#include <gtest/gtest.h>

#include "PlivonKit/Platform/Url.h"
#include "tests/support/TempDir.h"

using PlivonKit::Url;

TEST(Url, FileUrlComponents)
{
    auto url = Url::fileURL("/music/Album/01 Intro.flac", false);
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/music/Album/01 Intro.flac");
    EXPECT_EQ(url.lastPathComponent(), "01 Intro.flac");
    EXPECT_EQ(url.pathExtension(), "flac");
    EXPECT_EQ(url.deletingPathExtension().lastPathComponent(), "01 Intro");
    EXPECT_EQ(url.deletingLastPathComponent().path(), "/music/Album");
    // Removing the last component gives a directory URL, so its absoluteString ends in a slash.
    EXPECT_TRUE(url.deletingLastPathComponent().hasDirectoryPath());
    EXPECT_EQ(url.deletingLastPathComponent().absoluteString(), "file:///music/Album/");
    EXPECT_EQ(url.absoluteString(), "file:///music/Album/01 Intro.flac");
}

// Only text after the last dot is an extension; a name starting or ending with a dot has none, and
// a trailing slash is ignored for the name.
TEST(Url, EdgeCasesOfNames)
{
    struct Row {
        const char* path;
        const char* last;
        const char* extension;
    } rows[] = {
        {"/", "/", ""},
        {"/a/.hidden", ".hidden", ""},
        {"/a/name.", "name.", ""},
        {"/a/archive.tar.gz", "archive.tar.gz", "gz"},
        {"/a/b/", "b", ""},
    };
    for (const auto& row : rows) {
        auto url = Url::fileURL(row.path, false);
        EXPECT_EQ(url.lastPathComponent(), row.last) << row.path;
        EXPECT_EQ(url.pathExtension(), row.extension) << row.path;
    }
    // The root has no parent: removing a component from "/" or "/a" gives "/".
    EXPECT_EQ(Url::fileURL("/", false).deletingLastPathComponent().path(), "/");
    EXPECT_EQ(Url::fileURL("/a", false).deletingLastPathComponent().path(), "/");
}

TEST(Url, AppendingComponents)
{
    auto folder = Url::fileURL("/rips", true);
    // A component containing a slash adds two levels.
    EXPECT_EQ(folder.appendingPathComponent("sub/a.wav").path(), "/rips/sub/a.wav");
    // Appended components are files unless the second argument marks a directory.
    EXPECT_FALSE(folder.appendingPathComponent("a.wav").hasDirectoryPath());
    EXPECT_TRUE(folder.appendingPathComponent("sub", true).hasDirectoryPath());
    // Appending to the root adds no second slash.
    EXPECT_EQ(Url::fileURL("/", true).appendingPathComponent("x").path(), "/x");
    // appendingPathExtension adds the dot and the extension to the last component.
    EXPECT_EQ(folder.appendingPathComponent("cover").appendingPathExtension("jpg").lastPathComponent(), "cover.jpg");
}

TEST(Url, ExistingDirectoriesAreMarked)
{
    PlivonTest::TempDir dir;
    dir.write("file.wav", "x");
    EXPECT_TRUE(Url::fileURL(dir.path().string()).hasDirectoryPath());
    EXPECT_FALSE(Url::fileURL((dir / "file.wav").string()).hasDirectoryPath());
    EXPECT_FALSE(Url::fileURL((dir / "missing").string()).hasDirectoryPath());
}

TEST(Url, ParsesHttpsAndComparesByValue)
{
    auto url = Url::parse("https://www.example.org/accuraterip/a/b/c/dBAR-001.bin");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "www.example.org");
    EXPECT_EQ(url->path(), "/accuraterip/a/b/c/dBAR-001.bin");
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->absoluteString(), "https://www.example.org/accuraterip/a/b/c/dBAR-001.bin");
    // Text without a scheme does not parse.
    EXPECT_FALSE(Url::parse("no scheme here"));
    // A parsed file URL equals one built with fileURL, while the directory flag alone makes two
    // URLs differ.
    EXPECT_EQ(Url::parse("file:///tmp/a.cue"), Url::fileURL("/tmp/a.cue", false));
    EXPECT_NE(Url::fileURL("/tmp/a", true), Url::fileURL("/tmp/a", false));
}
