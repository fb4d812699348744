// Paths from outside, as the file system's bytes: made absolute the way the shell meant them, and checked before
// anything reads them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/OpenTarget.h"
#include "PlivonKit/Platform/FileError.h"
#include "tests/support/PathLookupProbe.h"
#include "tests/support/TempDir.h"

namespace {

using Plivon::OpenTarget;
using PlivonKit::FileError;

// Every target sits in one temporary folder and goes through OpenTarget::check. A case with `kind`
// must be accepted as that kind, with the URL's path reading back as the given path. A case with
// `fileError` must throw a FileError of that kind. Any other case must throw NotACueSheetError,
// which is kept for files that exist and can be reached but are not named as cue sheets.
TEST(OpenTarget, FoldersAndCueSheetsPassAndEverythingElseIsRefusedUnread)
{
    PlivonTest::TempDir dir;
    dir.write("disc/Disc.cue", "FILE \"a.wav\" WAVE\n");
    // The upper-case extension is accepted like "Disc.cue", so the test expects the extension to
    // be compared without regard to case.
    dir.write("disc/LOUD.CUE", "FILE \"a.wav\" WAVE\n");
    dir.write("disc/notes.txt", "text");
    // A file named only "cue" has no extension, so it is refused like "notes.txt" even though it
    // can be read.
    dir.write("disc/cue", "no extension");
    // A name from an old archive, in Latin-1 bytes.
    dir.write("disc/Caf\xe9.cue", "FILE \"a.wav\" WAVE\n");
    dir.write("disc/Caf\xe9.txt", "text");
    // A folder whose name ends in ".cue" is expected to come back as a folder: what the path is
    // decides the kind, not how it is named.
    std::filesystem::create_directories(dir / "folder.cue");
    // The link to a real cue sheet is accepted through the link. The dangling link below is
    // expected to give noSuchFile, like a missing file.
    std::filesystem::create_symlink(dir / "disc/Disc.cue", dir / "link.cue");
    std::filesystem::create_symlink(dir / "gone.cue", dir / "dangling.cue");
    // A FIFO with a cue sheet's name must be refused as notRegularFile. Opening it to read would
    // wait for a writer, so the kind of file has to be checked before anything opens it.
    ASSERT_EQ(::mkfifo((dir / "pipe.cue").c_str(), 0600), 0);

    struct Case {
        std::string path;
        std::optional<OpenTarget::Kind> kind;
        std::optional<FileError::Kind> fileError; // else NotACueSheetError
    };
    // The tricky rows come near the end. A path that runs through a regular file
    // ("Disc.cue/inside.cue") is expected to give noSuchFile. So is the empty path. The last row
    // holds a NUL followed by "/Disc.cue" (10 bytes, kept by the length argument). It must give
    // noSuchFile and must not be accepted as the folder in front of the NUL.
    const Case cases[] = {
        {(dir / "disc/Disc.cue").string(), OpenTarget::Kind::cueSheet, {}},
        {(dir / "disc/LOUD.CUE").string(), OpenTarget::Kind::cueSheet, {}},
        {(dir / "disc/Caf\xe9.cue").string(), OpenTarget::Kind::cueSheet, {}},
        {(dir / "disc/Caf\xe9.txt").string(), {}, {}},
        {(dir / "disc/Caf\xe9-gone.cue").string(), {}, FileError::Kind::noSuchFile},
        {(dir / "link.cue").string(), OpenTarget::Kind::cueSheet, {}},
        {(dir / "disc").string(), OpenTarget::Kind::folder, {}},
        {(dir / "folder.cue").string(), OpenTarget::Kind::folder, {}},
        {(dir / "disc/notes.txt").string(), {}, {}},
        {(dir / "disc/cue").string(), {}, {}},
        {(dir / "missing.cue").string(), {}, FileError::Kind::noSuchFile},
        {(dir / "disc/Disc.cue/inside.cue").string(), {}, FileError::Kind::noSuchFile},
        {(dir / "dangling.cue").string(), {}, FileError::Kind::noSuchFile},
        {(dir / "pipe.cue").string(), {}, FileError::Kind::notRegularFile},
        {"/dev/null", {}, FileError::Kind::notRegularFile},
        {"", {}, FileError::Kind::noSuchFile},
        {(dir / "disc").string() + std::string("\0/Disc.cue", 10), {}, FileError::Kind::noSuchFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.kind) {
            // QByteArray::fromStdString takes every byte of the std::string, so the embedded NUL
            // and the non-UTF-8 name reach check() unchanged.
            const OpenTarget target = OpenTarget::check(QByteArray::fromStdString(c.path));
            EXPECT_EQ(target.kind, *c.kind);
            EXPECT_EQ(target.url.path(), c.path);
            // A folder's URL carries a directory path (a trailing slash) and a cue sheet's does
            // not; the test expects exactly this for each accepted kind.
            EXPECT_EQ(target.url.hasDirectoryPath(), *c.kind == OpenTarget::Kind::folder);
        } else if (c.fileError) {
            try {
                OpenTarget::check(QByteArray::fromStdString(c.path));
                // This is reached only when check() returns. An exception of another type than
                // FileError escapes the loop, and gtest reports it as a failure.
                ADD_FAILURE() << "accepted";
            } catch (const FileError& error) {
                EXPECT_EQ(error.kind(), *c.fileError);
            }
        } else {
            EXPECT_THROW(OpenTarget::check(QByteArray::fromStdString(c.path)), Plivon::NotACueSheetError);
        }
    }
}

// Both refusals are turned into alert text by AlertText::forError: only the file's name is quoted,
// never its folder.
TEST(OpenTarget, RefusalsReadAsAlerts)
{
    // No failure reason: the suggestion is the informative text, with no empty line before it.
    const auto notACueSheet = Plivon::AlertText::forError(Plivon::NotACueSheetError("/music/Disc.flac"));
    EXPECT_EQ(notACueSheet.messageText, "The file “Disc.flac” couldn't be opened because it is not a cue sheet.");
    EXPECT_EQ(notACueSheet.informativeText, "Choose a cue sheet (a .cue file) or a folder with audio files.");

    // This is a real FileError from check(), caught through std::exception so that forError is
    // tested on the base type. Its informative text is the system's message for a missing file.
    try {
        OpenTarget::check("/nonexistent/Disc.cue");
        FAIL();
    } catch (const std::exception& error) {
        const auto alert = Plivon::AlertText::forError(error);
        EXPECT_EQ(alert.messageText, "The file “Disc.cue” couldn't be opened because there is no such file.");
        EXPECT_EQ(alert.informativeText, "No such file or directory");
    }
}

// ".." right after an existing link is resolved through the link ("link/.." lands in "elsewhere").
// ".." after a name that does not exist is removed as text ("missing/.." vanishes). "." and
// repeated slashes are dropped either way.
TEST(CommandLinePaths, AreMadeAbsoluteAsTheShellMeantThem)
{
    PlivonTest::TempDir dir;
    // The temporary folder is made canonical so that expected paths match the physical paths that
    // resolving "link/.." produces.
    const QByteArray root = QByteArray::fromStdString(std::filesystem::canonical(dir.path()).string());
    std::filesystem::create_directories(dir / "music/albums/one");
    std::filesystem::create_directories(dir / "elsewhere/deep");
    // "link" points into another tree: "link/.." is "elsewhere", not "music".
    std::filesystem::create_directory_symlink(dir / "elsewhere/deep", dir / "music/link");
    // A folder named in Latin-1 bytes, as an old archive unpacks.
    std::filesystem::create_directories(dir / "music/Caf\xe9/deep");
    // The working folder is passed in as an argument; the process's own working directory plays no
    // part.
    const QByteArray cwd = root + "/music";

    struct Case {
        QByteArray argument;
        QByteArray expected;
    };
    // A trailing slash is dropped. "-" is an ordinary file name. "#" and "%" stay as bytes, with
    // no URL decoding. An absolute argument ignores cwd and need not exist. Non-UTF-8 names,
    // whether they exist or are missing ("gone\xff"), resolve byte for byte.
    const Case cases[] = {
        {"Disc.cue", cwd + "/Disc.cue"},
        {"./albums/one/Disc.cue", cwd + "/albums/one/Disc.cue"},
        {"albums//one/", cwd + "/albums/one"},
        {"../Disc.cue", root + "/Disc.cue"},
        {"albums/one/../Disc.cue", cwd + "/albums/Disc.cue"},
        {"link/../Disc.cue", root + "/elsewhere/Disc.cue"},
        {"link/..", root + "/elsewhere"},
        {"missing/../Disc.cue", cwd + "/Disc.cue"},
        {"/abs/./x/../Disc.cue", "/abs/Disc.cue"},
        {"Für Elise #1 100%.cue", cwd + "/Für Elise #1 100%.cue"},
        {"-", cwd + "/-"},
        {"Caf\xe9/./D\xedsc.cue", cwd + "/Caf\xe9/D\xedsc.cue"},
        {"Caf\xe9/deep/../D\xedsc.cue", cwd + "/Caf\xe9/D\xedsc.cue"},
        {"Caf\xe9/deep/..", cwd + "/Caf\xe9"},
        {"gone\xff/../D\xedsc.cue", cwd + "/D\xedsc.cue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(Plivon::absoluteCommandLinePath(c.argument, cwd), c.expected);
        // A launch makes the path absolute without looking anything up; the ".." left in it is resolved later, off
        // the GUI thread, to the same path.
        PlivonTest::PathLookupProbe probe;
        // commandLinePath only joins the argument to cwd as text and keeps any ".."; the probe
        // shows it made no file system lookup on this thread.
        const QByteArray byText = Plivon::commandLinePath(c.argument, cwd);
        EXPECT_TRUE(probe.lookupsOnThisThread().empty());
        // The text result is already absolute, so an empty cwd is enough for the later resolution,
        // which must give the same path as resolving directly.
        EXPECT_EQ(Plivon::absoluteCommandLinePath(byText, {}), c.expected);
    }
    // Empty arguments are dropped and "x/../c" is left unresolved, so the list form works by text
    // alone too.
    EXPECT_EQ(Plivon::commandLinePaths({"a.cue", "", "/b", "x/../c"}, cwd),
              (QByteArrayList{cwd + "/a.cue", "/b", cwd + "/x/../c"}));
}

} // namespace
