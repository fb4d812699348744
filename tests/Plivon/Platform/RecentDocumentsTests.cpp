// The desktop's recent documents: our entries in recently-used.xbel, checked against GLib's own bookmark reader,
// with other applications' entries kept, broken files never written over, and the old file kept whole when a write
// fails (a really full disk, the seam that fails writes).

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Plivon/Platform/AtomicFile.h"
#include "Plivon/Platform/RecentDocuments.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/FullFilesystem.h"
#include "tests/support/PathLookupProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/QtPath.h"

using PlivonTest::qpath;

namespace {

using Plivon::RecentDocuments;

// The bytes go into a std::string so that NUL bytes and byte-order marks compare exactly.
std::string readAll(const std::filesystem::path& path)
{
    const auto bytes = PlivonTest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

/// A clock that starts at a fixed time and moves one second per reading.
std::function<QDateTime()> steppingClock()
{
    // The state sits in a shared_ptr, so every copy of the std::function, one for each
    // RecentDocuments that recent() makes, moves the same clock. The nth reading in a test is
    // therefore the start plus n−1 seconds, and that is where the dates expected below come from.
    auto next = std::make_shared<QDateTime>(QDateTime::fromString("2026-01-02T03:04:05.678Z", Qt::ISODateWithMs));
    return [next] {
        const QDateTime now = *next;
        *next = next->addSecs(1);
        return now;
    };
}

/// GLib's reading of a bookmark file: the independent judge of what we write.
struct GBookmarks {
    // When GLib cannot parse the file, `loaded` stays false and `loadError` holds GLib's message;
    // the tests print it when they assert `loaded`.
    explicit GBookmarks(const std::filesystem::path& path) : file(g_bookmark_file_new())
    {
        GError* error = nullptr;
        loaded = g_bookmark_file_load_from_file(file, path.c_str(), &error);
        if (error != nullptr) {
            loadError = error->message;
            g_error_free(error);
        }
    }
    ~GBookmarks() { g_bookmark_file_free(file); }
    GBookmarks(const GBookmarks&) = delete;
    GBookmarks& operator=(const GBookmarks&) = delete;

    std::vector<std::string> uris() const
    {
        gsize length = 0;
        // GLib returns a NULL-terminated list it allocated; each string is copied into the vector
        // before the list is freed.
        gchar** list = g_bookmark_file_get_uris(file, &length);
        std::vector<std::string> result(list, list + length);
        g_strfreev(list);
        return result;
    }
    std::string mimeType(const std::string& uri) const
    {
        gchar* type = g_bookmark_file_get_mime_type(file, uri.c_str(), nullptr);
        // A missing mime type reads as "", so a lost type shows up as a mismatch rather than a
        // crash.
        std::string result = type != nullptr ? type : "";
        g_free(type);
        return result;
    }
    std::vector<std::string> applications(const std::string& uri) const
    {
        gsize length = 0;
        // The list is NULL when the entry is not in the file, hence the guard before copying.
        gchar** list = g_bookmark_file_get_applications(file, uri.c_str(), &length, nullptr);
        std::vector<std::string> result;
        if (list != nullptr) {
            result.assign(list, list + length);
        }
        g_strfreev(list);
        return result;
    }
    /// The command line GLib builds for the application and the entry, and its count.
    std::pair<std::string, unsigned> applicationInfo(const std::string& uri, const char* name) const
    {
        char* exec = nullptr;
        unsigned count = 0;
        GDateTime* stamp = nullptr;
        // This returns false when the entry or the application is not listed, which gives {"", 0}.
        if (!g_bookmark_file_get_application_info(file, uri.c_str(), name, &exec, &count, &stamp, nullptr)) {
            return {"", 0};
        }
        std::string result = exec;
        g_free(exec);
        return {result, count};
    }

    /// When the entry was added, modified and visited, as GLib reads them.
    std::string dates(const std::string& uri) const
    {
        // The order is added, modified, visited, each in ISO 8601 form, or "none" when GLib has no
        // such date.
        return format(g_bookmark_file_get_added_date_time(file, uri.c_str(), nullptr)) + " "
            + format(g_bookmark_file_get_modified_date_time(file, uri.c_str(), nullptr)) + " "
            + format(g_bookmark_file_get_visited_date_time(file, uri.c_str(), nullptr));
    }
    /// Everything GLib reads of the entries that do not list `application`, one line each.
    std::string others(const char* application = "Plivon") const
    {
        std::string text;
        for (const std::string& uri : uris()) {
            const auto names = applications(uri);
            // An entry that lists our application, even beside other applications, belongs partly
            // to us, so it is left out of the comparison.
            if (std::find(names.begin(), names.end(), application) != names.end()) {
                continue;
            }
            gchar* title = g_bookmark_file_get_title(file, uri.c_str(), nullptr);
            text += uri + " title=" + (title != nullptr ? title : "") + " mime=" + mimeType(uri) + " " + dates(uri);
            g_free(title);
            gsize length = 0;
            gchar** groups = g_bookmark_file_get_groups(file, uri.c_str(), &length, nullptr);
            for (gsize index = 0; index < length; ++index) {
                text += std::string(" group=") + groups[index];
            }
            g_strfreev(groups);
            for (const std::string& name : names) {
                char* exec = nullptr;
                unsigned count = 0;
                GDateTime* stamp = nullptr;
                g_bookmark_file_get_application_info(file, uri.c_str(), name.c_str(), &exec, &count, &stamp, nullptr);
                text += " app=" + name + " exec=" + (exec != nullptr ? exec : "") + " count=" + std::to_string(count) + " at " + format(stamp);
                g_free(exec);
            }
            text += "\n";
        }
        return text;
    }
    static std::string format(GDateTime* time)
    {
        if (time == nullptr) {
            return "none";
        }
        gchar* text = g_date_time_format_iso8601(time);
        std::string result = text;
        g_free(text);
        return result;
    }

    GBookmarkFile* file;
    bool loaded = false;
    std::string loadError;
};

/// A file as GLib writes it, with entries of other applications for files that are not ours.
void writeWithGLib(const std::filesystem::path& path, const std::vector<std::tuple<std::string, const char*, const char*>>& entries)
{
    // Each entry gets a mime type, a title and one application whose exec is "<application> %u".
    // The first entry also gets a group whose name needs XML escaping. `entries` must not be
    // empty, because front() is read.
    GBookmarkFile* file = g_bookmark_file_new();
    for (const auto& [uri, application, mime] : entries) {
        g_bookmark_file_set_mime_type(file, uri.c_str(), mime);
        g_bookmark_file_add_application(file, uri.c_str(), application, (std::string(application) + " %u").c_str());
        g_bookmark_file_set_title(file, uri.c_str(), ("Title of " + uri).c_str());
    }
    g_bookmark_file_add_group(file, std::get<0>(entries.front()).c_str(), "Graphics & <Pictures>");
    ASSERT_TRUE(g_bookmark_file_to_file(file, path.c_str(), nullptr));
    g_bookmark_file_free(file);
}

std::string fileUri(const std::filesystem::path& path)
{
    // This is Qt's percent-encoded file URI for the path: the form the tests expect our entries to
    // carry.
    return QUrl::fromLocalFile(qpath(path)).toEncoded().toStdString();
}

/// A file written by another program: odd spacing, a comment, CDATA, entities, another owner's metadata.
const char* handWrittenFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <!-- written by hand -->
  <bookmark href="file:///home/u/notes%20%26%20ideas.txt" added="2024-05-01T10:00:00.000001Z" modified="2024-05-01T10:00:00.000001Z" visited="2024-05-01T10:00:00Z">
    <title>Notes &amp; ideas</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2024-05-01T10:00:00.000001Z" count="3"/>
        </bookmark:applications>
      </metadata>
      <metadata owner="http://example.org/other"><![CDATA[ keep <me> ]]></metadata>
    </info>
  </bookmark>
  <bookmark href="https://example.org/a?b=c&amp;d"   added="2024-05-02T10:00:00Z"  modified="2024-05-02T10:00:00Z" visited="2024-05-02T10:00:00Z"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/html"/><bookmark:applications><bookmark:application name="firefox" exec="&apos;firefox %u&apos;" modified="2024-05-02T10:00:00Z" count="1"/></bookmark:applications></metadata></info></bookmark>
</xbel>
)";

// The fixture keeps the bookmark file under "data" and the cue sheets under "discs" in one
// temporary folder.
class RecentDocumentsTest : public ::testing::Test {
protected:
    std::filesystem::path xbel() const { return dir / "data" / "recently-used.xbel"; }
    RecentDocuments recent() const
    {
        // Each call builds a new RecentDocuments over the same file and clock. A later call
        // therefore sees only what the earlier one wrote to the file, so every check goes through
        // the file and not through memory.
        return RecentDocuments(qpath(xbel()), "Plivon", "/opt/plivon/bin/plivon", clock);
    }
    // This writes a one-line cue sheet and returns its path; writing the same name again
    // overwrites it.
    std::filesystem::path cue(const std::string& name) const { return dir.write("discs/" + name, "FILE \"a.wav\" WAVE\n"); }

    PlivonTest::TempDir dir;
    std::function<QDateTime()> clock = steppingClock();
};

TEST_F(RecentDocumentsTest, ANewFileHoldsOneEntryGLibReads)
{
    const auto sheet = cue("Disc.cue");
    // Only one add is made, so the clock's first reading is the only time used.
    ASSERT_TRUE(recent().add(qpath(sheet)));

    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    const std::string uri = fileUri(sheet);
    EXPECT_EQ(bookmarks.uris(), std::vector<std::string>{uri});
    EXPECT_EQ(bookmarks.mimeType(uri), "application/x-cue");
    EXPECT_EQ(bookmarks.applications(uri), std::vector<std::string>{"Plivon"});
    // GLib expands our exec line into the command that opens the file.
    EXPECT_EQ(bookmarks.applicationInfo(uri, "Plivon"), std::make_pair("/opt/plivon/bin/plivon " + sheet.string(), 1u));

    // Added, modified and visited are all the first reading: one add takes one reading, and the
    // stored time keeps its milliseconds.
    EXPECT_EQ(bookmarks.dates(uri),
        "2026-01-02T03:04:05.678000Z 2026-01-02T03:04:05.678000Z 2026-01-02T03:04:05.678000Z");
    EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});
}

TEST_F(RecentDocumentsTest, OtherApplicationsEntriesAreKept)
{
    // The same checks run against a file written by hand and one written by GLib. Only the second
    // has byte-for-byte output to compare.
    for (const bool glibWritten : {false, true}) {
        SCOPED_TRACE(glibWritten ? "written by GLib" : "written by hand");
        // Removing the file gives each pass a fresh start: only the two foreign entries of that
        // pass plus ours.
        std::filesystem::remove(xbel());
        std::filesystem::create_directories(xbel().parent_path());
        if (glibWritten) {
            writeWithGLib(xbel(), {{"file:///home/u/photo%201.png", "eog", "image/png"},
                                      {"file:///home/u/report.pdf", "evince", "application/pdf"}});
        } else {
            dir.write("data/recently-used.xbel", handWrittenFile);
        }
        const std::string before = readAll(xbel());
        const std::string othersBefore = GBookmarks(xbel()).others();

        const auto sheet = cue("Disc.cue");
        ASSERT_TRUE(recent().add(qpath(sheet)));
        const std::string after = readAll(xbel());

        // A file GLib wrote comes back byte for byte once our entry is taken out.
        const std::string uri = fileUri(sheet);
        // Our entry is found by its opening tag with GLib's two-space indent. It runs to the first
        // "</bookmark>\n" after that.
        const auto begin = after.find("  <bookmark href=\"" + uri + "\"");
        ASSERT_NE(begin, std::string::npos) << after;
        const auto end = after.find("</bookmark>\n", begin) + std::string("</bookmark>\n").size();
        if (glibWritten) {
            // For GLib's file, cutting out our entry must give back the old bytes, so our
            // insertion reformats nothing else. The hand-written file is judged only through
            // GLib's reading.
            EXPECT_EQ(after.substr(0, begin) + after.substr(end), before);
        }

        GBookmarks bookmarks(xbel());
        ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
        EXPECT_EQ(bookmarks.others(), othersBefore);
        // There are three entries: the two foreign ones plus ours.
        EXPECT_EQ(bookmarks.uris().size(), 3u);
        EXPECT_EQ(bookmarks.applications(uri), std::vector<std::string>{"Plivon"});
        EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});
    }
}

TEST_F(RecentDocumentsTest, NotingTheSameFileAgainRefreshesItsEntry)
{
    dir.write("data/recently-used.xbel", handWrittenFile);
    const std::string othersBefore = GBookmarks(xbel()).others();
    const auto first = cue("First.cue");
    const auto second = cue("Second.cue");
    ASSERT_TRUE(recent().add(qpath(first)));
    ASSERT_TRUE(recent().add(qpath(second)));
    // Adding the first file again must update its entry, not make a second one. This is the third
    // reading of the clock.
    ASSERT_TRUE(recent().add(qpath(first)));

    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    // Four entries are expected: two hand-written ones plus First and Second, with no duplicate
    // for First.
    EXPECT_EQ(bookmarks.uris().size(), 4u);
    EXPECT_EQ(bookmarks.applicationInfo(fileUri(first), "Plivon").second, 2u);
    EXPECT_EQ(bookmarks.applicationInfo(fileUri(second), "Plivon").second, 1u);
    // First was noted last, so it leads the list even though it was added before Second.
    EXPECT_EQ(recent().documents(), (QStringList{qpath(first), qpath(second)}));

    // The refreshed entry keeps when it was added and takes the new times.
    EXPECT_EQ(bookmarks.dates(fileUri(first)),
        "2026-01-02T03:04:05.678000Z 2026-01-02T03:04:07.678000Z 2026-01-02T03:04:07.678000Z");
    // The other applications' entries are untouched.
    EXPECT_EQ(bookmarks.others(), othersBefore);
}

// When another application already lists the file, our application is added to that entry. The
// entry's own mime type and title are kept, and it is not given ours.
TEST_F(RecentDocumentsTest, AnEntryAnotherApplicationListedGainsOurApplication)
{
    const auto sheet = cue("Shared disc.cue");
    std::filesystem::create_directories(xbel().parent_path());
    writeWithGLib(xbel(), {{"file:///home/u/report.pdf", "evince", "application/pdf"},
                              {fileUri(sheet), "gedit", "text/plain"}});
    ASSERT_TRUE(recent().add(qpath(sheet)));

    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    const std::string uri = fileUri(sheet);
    EXPECT_EQ(bookmarks.uris().size(), 2u);
    // The existing application stays first; ours is appended after it.
    EXPECT_EQ(bookmarks.applications(uri), (std::vector<std::string>{"gedit", "Plivon"}));
    EXPECT_EQ(bookmarks.applicationInfo(uri, "gedit").second, 1u);
    // Its other texts survive the rewrite.
    EXPECT_EQ(bookmarks.mimeType(uri), "text/plain");
    gchar* title = g_bookmark_file_get_title(bookmarks.file, uri.c_str(), nullptr);
    EXPECT_STREQ(title, ("Title of " + uri).c_str());
    g_free(title);
    EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});

    // Clearing takes only our application out of it, and the entry stays for gedit.
    ASSERT_TRUE(recent().clear());
    GBookmarks cleared(xbel());
    ASSERT_TRUE(cleared.loaded) << cleared.loadError;
    EXPECT_EQ(cleared.applications(uri), std::vector<std::string>{"gedit"});
    EXPECT_TRUE(recent().documents().isEmpty());
}

// Each name must come out percent-encoded exactly as given. A name that already looks like an
// escape ("%41") has its "%" encoded, so it is never decoded into another name. Non-ASCII text is
// written as UTF-8 escapes, while "&" and "'" stay literal.
TEST_F(RecentDocumentsTest, PathsWithReservedAndNonASCIICharactersArePercentEncodedAndComeBack)
{
    struct Case {
        const char* name;
        const char* encodedName;
    };
    const Case cases[] = {
        {"with space.cue", "with%20space.cue"},
        {"hash#1.cue", "hash%231.cue"},
        {"100%.cue", "100%25.cue"},
        {"%41.cue", "%2541.cue"},
        {"Für Elise – 日本.cue", "F%C3%BCr%20Elise%20%E2%80%93%20%E6%97%A5%E6%9C%AC.cue"},
        {"emoji 🎵.cue", "emoji%20%F0%9F%8E%B5.cue"},
        {"quote\"&<'>.cue", "quote%22&%3C'%3E.cue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file. The second add checks that the URI we wrote is found
        // again as the same entry, which gives count 2 and one URI.
        std::filesystem::remove(xbel());
        const auto sheet = cue(c.name);
        const std::string folderUri = fileUri(sheet.parent_path());
        ASSERT_TRUE(recent().add(qpath(sheet)));
        ASSERT_TRUE(recent().add(qpath(sheet)));

        GBookmarks bookmarks(xbel());
        ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
        const std::string uri = folderUri + "/" + c.encodedName;
        ASSERT_EQ(bookmarks.uris(), std::vector<std::string>{uri});
        // GLib's own decoding of our URI must give back the file's exact path bytes.
        gchar* filename = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        EXPECT_STREQ(filename, sheet.c_str());
        g_free(filename);
        EXPECT_EQ(bookmarks.applicationInfo(uri, "Plivon"), std::make_pair("/opt/plivon/bin/plivon " + sheet.string(), 2u));
        EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});
    }
}

// The entry GLib wrote under its own URI text must gain our application and keep that text. No
// second entry for the same file may appear.
TEST_F(RecentDocumentsTest, GLibsEncodingOfTheSameFileIsTheSameEntry)
{
    // GLib leaves fewer characters unencoded than we do and writes lower-case escapes elsewhere: the entry is
    // found by the file it names, not by its text.
    const auto sheet = cue("Disc (1) [a].cue");
    std::filesystem::create_directories(xbel().parent_path());
    gchar* glibUri = g_filename_to_uri(sheet.c_str(), nullptr, nullptr);
    writeWithGLib(xbel(), {{glibUri, "gedit", "text/plain"}});
    ASSERT_TRUE(recent().add(qpath(sheet)));

    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    EXPECT_EQ(bookmarks.uris(), std::vector<std::string>{glibUri});
    EXPECT_EQ(bookmarks.applications(glibUri), (std::vector<std::string>{"gedit", "Plivon"}));
    g_free(glibUri);
}

TEST_F(RecentDocumentsTest, BrokenFilesAreLeftUntouchedWithOneLogLine)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string valid = handWrittenFile;
    // Every case is a file that exists but cannot be read as a bookmark file: cut short, not XML,
    // the wrong root element, invalid UTF-8, an encoding other than UTF-8 declared, two roots, or
    // mismatched tags.
    const Case cases[] = {
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"not xml", "this is not a bookmark file\n"},
        {"another root", "<?xml version=\"1.0\"?><bookmarks><bookmark href=\"file:///a\"/></bookmarks>"},
        {"invalid UTF-8", "<?xml version=\"1.0\"?><xbel version=\"1.0\"><bookmark href=\"file:///\xff\xfe\"/></xbel>"},
        {"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><xbel version=\"1.0\"></xbel>"},
        {"two roots", "<xbel version=\"1.0\"></xbel><xbel version=\"1.0\"></xbel>"},
        {"mismatched tags", "<xbel version=\"1.0\"><bookmark href=\"file:///a\"></info></xbel>"},
    };
    const auto sheet = cue("Disc.cue");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data/recently-used.xbel", c.bytes);
        PlivonKit::ScopedLogCapture capture;
        // Refusing means add() returns false, the bytes stay as they were, and one log line is
        // written. The capture is counted before clear(), so clear()'s own line is not included.
        EXPECT_FALSE(recent().add(qpath(sheet)));
        EXPECT_EQ(readAll(xbel()), c.bytes);
        EXPECT_EQ(capture.lines("RecentDocuments").size(), 1u);
        EXPECT_FALSE(recent().clear());
        EXPECT_EQ(readAll(xbel()), c.bytes);
        EXPECT_TRUE(recent().documents().isEmpty());
    }
}

TEST_F(RecentDocumentsTest, AFileThatHoldsNothingIsReplacedAndOneThatHoldsSomethingIsKept)
{
    // Zero bytes, NUL bytes (what a crash during a write can leave), white space and byte-order marks of any
    // encoding hold no application's entries: read as no file, without a log line, and written over. Anything else
    // is read, or left alone when it cannot be.
    enum class Holds { nothing, garbage, entries };
    struct Case {
        const char* name;
        std::string bytes;
        Holds holds;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf16LE = "\xFF\xFE";
    const std::string utf16BE = "\xFE\xFF";
    const std::string utf32LE = std::string("\xFF\xFE\0\0", 4);
    const std::string utf32BE = std::string("\0\0\xFE\xFF", 4);
    const std::string nul(1, '\0');
    // Only byte-order marks of any width, white space and NUL bytes, in any order, count as
    // nothing. A lone part of a mark, a UTF-16 bookmark file, or any other text after them counts
    // as garbage.
    const Case cases[] = {
        {"empty", "", Holds::nothing},
        {"white space", " \n\t\r\n  \n", Holds::nothing},
        {"a byte-order mark", bom, Holds::nothing},
        {"a byte-order mark and white space", bom + "\n \r\n\t", Holds::nothing},
        {"NUL bytes", std::string(4096, '\0'), Holds::nothing},
        {"NUL bytes after white space", "\n  " + std::string(300, '\0'), Holds::nothing},
        {"two byte-order marks", bom + bom, Holds::nothing},
        {"a UTF-16 little-endian mark", utf16LE, Holds::nothing},
        {"a UTF-16 big-endian mark and a line break", utf16BE + nul + "\n", Holds::nothing},
        {"a UTF-32 little-endian mark and white space", utf32LE + " " + nul + nul + nul, Holds::nothing},
        {"a UTF-32 big-endian mark", utf32BE, Holds::nothing},
        {"marks of every kind, white space and NUL bytes", utf16LE + bom + nul + "\r\n" + utf32BE + utf16BE + bom + nul,
         Holds::nothing},
        {"garbage", "\n  not a bookmark file\n", Holds::garbage},
        {"a byte-order mark and garbage", bom + "\nx", Holds::garbage},
        {"NUL bytes and garbage", std::string(64, '\0') + "<xbel", Holds::garbage},
        {"a bookmark file in UTF-16", utf16LE + std::string("<\0x\0b\0e\0l\0/\0>\0", 12), Holds::garbage},
        {"half a byte-order mark", "\xEF\xBB", Holds::garbage},
        {"another application's entries", handWrittenFile, Holds::entries},
    };
    const auto sheet = cue("Disc.cue");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data/recently-used.xbel", c.bytes);
        PlivonKit::ScopedLogCapture capture;
        // documents(), clear() and add() each read the file, so garbage costs three log lines, one
        // for each call.
        EXPECT_TRUE(recent().documents().isEmpty());
        // With nothing of ours in the file, clear() succeeds without writing. The next line checks
        // that even files holding nothing keep their bytes until add().
        EXPECT_EQ(recent().clear(), c.holds != Holds::garbage);
        EXPECT_EQ(readAll(xbel()), c.bytes);
        EXPECT_EQ(recent().add(qpath(sheet)), c.holds != Holds::garbage);
        // One line for each call that finds garbage.
        EXPECT_EQ(capture.lines("RecentDocuments").size(), c.holds == Holds::garbage ? 3u : 0u);
        if (c.holds == Holds::garbage) {
            EXPECT_EQ(readAll(xbel()), c.bytes);
            EXPECT_TRUE(recent().documents().isEmpty());
            continue;
        }
        GBookmarks bookmarks(xbel());
        EXPECT_TRUE(bookmarks.loaded) << bookmarks.loadError;
        // A file that held nothing is written over with our single entry. The hand-written one
        // keeps its two entries beside ours.
        EXPECT_EQ(bookmarks.uris().size(), c.holds == Holds::entries ? 3u : 1u);
        EXPECT_EQ(bookmarks.applications(fileUri(sheet)), std::vector<std::string>{"Plivon"});
        EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});
    }
}

TEST_F(RecentDocumentsTest, OnAFullDiskTheListStaysWholeWithOneLogLine)
{
    // A small file system is mounted on the data folder so that writes can fail for lack of space.
    // Where it cannot be mounted, the test is skipped with the reason.
    PlivonTest::FullFilesystem disk(dir / "data");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    dir.write("data/recently-used.xbel", handWrittenFile);
    // The first add is made while there is still room; `before` is the state a failed write must
    // leave behind.
    ASSERT_TRUE(recent().add(qpath(cue("First.cue"))));
    const std::string before = readAll(xbel());
    disk.fill();

    PlivonKit::ScopedLogCapture capture;
    EXPECT_FALSE(recent().add(qpath(cue("Second.cue"))));
    EXPECT_EQ(readAll(xbel()), before);
    const auto lines = capture.lines("RecentDocuments");
    ASSERT_EQ(lines.size(), 1u);
    // The log line names the file and gives the system's message for a full device.
    EXPECT_NE(lines[0].find("recently-used.xbel not written: No space left on device"), std::string::npos)
        << lines[0];
    // clear() would have to write to remove First, so it fails too and the file stays as it was.
    EXPECT_FALSE(recent().clear());
    EXPECT_EQ(readAll(xbel()), before);

    disk.free();
    EXPECT_TRUE(recent().add(qpath(cue("Second.cue"))));
    // Once there is room again, Second is written and is newest, ahead of First.
    EXPECT_EQ(recent().documents(), (QStringList{qpath(dir / "discs/Second.cue"), qpath(dir / "discs/First.cue")}));
}

TEST_F(RecentDocumentsTest, AWriteThatFailsLeavesTheListWhole)
{
    dir.write("data/recently-used.xbel", handWrittenFile);
    // The guard makes AtomicFile writes fail while it lives, with no special mount needed. The old
    // file must stay whole all the same.
    const Plivon::AtomicFile::ScopedWriteFailure failing;
    PlivonKit::ScopedLogCapture capture;
    EXPECT_FALSE(recent().add(qpath(cue("Disc.cue"))));
    EXPECT_EQ(readAll(xbel()), handWrittenFile);
    EXPECT_EQ(capture.lines("RecentDocuments").size(), 1u);
}

TEST_F(RecentDocumentsTest, AFolderInPlaceOfTheFileIsLeftAlone)
{
    // A folder in place of the bookmark file is neither read nor replaced: add() fails, logs once,
    // and the folder remains.
    std::filesystem::create_directories(xbel());
    PlivonKit::ScopedLogCapture capture;
    EXPECT_FALSE(recent().add(qpath(cue("Disc.cue"))));
    EXPECT_TRUE(std::filesystem::is_directory(xbel()));
    EXPECT_EQ(capture.lines("RecentDocuments").size(), 1u);
}

TEST_F(RecentDocumentsTest, AnUnreadableFileIsLeftAlone)
{
    dir.write("data/recently-used.xbel", handWrittenFile);
    std::filesystem::permissions(xbel(), std::filesystem::perms::none);
    QFile probe(qpath(xbel()));
    // A user who reads without permission (such as root) would not see the failure this test
    // needs, so the test is skipped for such a user.
    if (probe.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "this user reads files without read permission";
    }
    PlivonKit::ScopedLogCapture capture;
    EXPECT_FALSE(recent().add(qpath(cue("Disc.cue"))));
    EXPECT_EQ(capture.lines("RecentDocuments").size(), 1u);
    // Read permission is restored only so that readAll can show the bytes were not changed.
    std::filesystem::permissions(xbel(), std::filesystem::perms::owner_read);
    EXPECT_EQ(readAll(xbel()), handWrittenFile);
}

TEST_F(RecentDocumentsTest, TheListIsNewestFirstAsListedAndCapped)
{
    dir.write("data/recently-used.xbel", handWrittenFile);
    const std::string othersBefore = GBookmarks(xbel()).others();
    std::vector<std::filesystem::path> sheets;
    // Five more sheets than the cap are added, so the five oldest (indices 0 to 4) must be
    // dropped.
    for (int index = 0; index < RecentDocuments::maximumDocuments + 5; ++index) {
        sheets.push_back(cue("Disc " + std::to_string(index) + ".cue"));
        ASSERT_TRUE(recent().add(qpath(sheets.back())));
    }
    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    // Ours are capped; the other applications' two entries stay.
    EXPECT_EQ(bookmarks.uris().size(), static_cast<size_t>(RecentDocuments::maximumDocuments) + 2);
    EXPECT_FALSE(g_bookmark_file_has_item(bookmarks.file, fileUri(sheets[4]).c_str()));
    EXPECT_TRUE(g_bookmark_file_has_item(bookmarks.file, fileUri(sheets[5]).c_str()));

    // A file gone is still listed, and nothing listed is looked up: whoever shows the list checks it off the GUI
    // thread.
    std::filesystem::remove(sheets.back());
    QStringList expected;
    // `index-- > 5` compares, then decrements. The loop therefore runs from the last index down to
    // 5, giving newest first.
    for (auto index = sheets.size(); index-- > 5;) {
        expected.append(qpath(sheets[index]));
    }
    PlivonTest::PathLookupProbe probe;
    EXPECT_EQ(recent().documents(), expected);
    EXPECT_TRUE(probe.lookupsOnThisThread().empty());
    // A file we listed earlier moves to the front when noted again.
    ASSERT_TRUE(recent().add(qpath(sheets[10])));
    EXPECT_EQ(recent().documents().front(), qpath(sheets[10]));

    EXPECT_EQ(GBookmarks(xbel()).others(), othersBefore);
}

// After our two entries are added and then cleared, a file GLib wrote must come back byte for
// byte, and a hand-written one must read the same to GLib.
TEST_F(RecentDocumentsTest, ClearingRemovesOurEntriesAndKeepsTheRest)
{
    for (const bool glibWritten : {false, true}) {
        SCOPED_TRACE(glibWritten ? "written by GLib" : "written by hand");
        std::filesystem::remove(xbel());
        std::filesystem::create_directories(xbel().parent_path());
        if (glibWritten) {
            writeWithGLib(xbel(), {{"file:///home/u/photo%201.png", "eog", "image/png"},
                                      {"file:///home/u/report.pdf", "evince", "application/pdf"}});
        } else {
            dir.write("data/recently-used.xbel", handWrittenFile);
        }
        const std::string before = readAll(xbel());
        const std::string othersBefore = GBookmarks(xbel()).others();
        ASSERT_TRUE(recent().add(qpath(cue("One.cue"))));
        ASSERT_TRUE(recent().add(qpath(cue("Two.cue"))));
        ASSERT_TRUE(recent().clear());
        if (glibWritten) {
            EXPECT_EQ(readAll(xbel()), before);
        }
        GBookmarks bookmarks(xbel());
        ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
        // The two entries left are the other applications', and none of ours remain.
        EXPECT_EQ(bookmarks.uris().size(), 2u);
        EXPECT_EQ(bookmarks.others(), othersBefore);
        EXPECT_TRUE(recent().documents().isEmpty());
    }
}

TEST_F(RecentDocumentsTest, UnusualButValidFilesTakeOurEntry)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // Each file is valid but spare: an empty root written as one self-closing tag, no namespace
    // declarations, the namespaces bound to other prefixes, or no final line break.
    const Case cases[] = {
        {"empty root element", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"/>\n"},
        {"no namespaces declared", "<xbel version=\"1.0\">\n</xbel>"},
        {"other prefixes",
            "<xbel version=\"1.0\" xmlns:bm=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
            "xmlns:mt=\"http://www.freedesktop.org/standards/shared-mime-info\">\n</xbel>"},
        {"no final line break", "<xbel version=\"1.0\"></xbel>"},
    };
    const auto sheet = cue("Disc.cue");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data/recently-used.xbel", c.text);
        ASSERT_TRUE(recent().add(qpath(sheet)));
        // Adding twice checks that our own reader finds the entry written into each of these files
        // again, so the count reaches 2 instead of a second entry appearing.
        ASSERT_TRUE(recent().add(qpath(sheet)));
        GBookmarks bookmarks(xbel());
        ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError << "\n" << readAll(xbel());
        EXPECT_EQ(bookmarks.applicationInfo(fileUri(sheet), "Plivon").second, 2u) << readAll(xbel());
        EXPECT_EQ(bookmarks.mimeType(fileUri(sheet)), "application/x-cue");
        EXPECT_EQ(recent().documents(), QStringList{qpath(sheet)});
    }
}

TEST_F(RecentDocumentsTest, AnExecutablePathWithSpacesAndQuotesStaysOneArgument)
{
    const auto sheet = cue("Disc.cue");
    // An executable path with a space and an apostrophe must be quoted in the exec line so that
    // the shell still sees one argument.
    RecentDocuments odd(qpath(xbel()), "Plivon", "/opt/my player's/plivon", clock);
    ASSERT_TRUE(odd.add(qpath(sheet)));
    GBookmarks bookmarks(xbel());
    ASSERT_TRUE(bookmarks.loaded) << bookmarks.loadError;
    const std::string exec = bookmarks.applicationInfo(fileUri(sheet), "Plivon").first;
    gint argc = 0;
    gchar** argv = nullptr;
    // GLib's shell parsing must give exactly two arguments: the whole executable path and the
    // sheet's path.
    ASSERT_TRUE(g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 2) << exec;
    EXPECT_STREQ(argv[0], "/opt/my player's/plivon");
    EXPECT_STREQ(argv[1], sheet.c_str());
    g_strfreev(argv);
}

TEST_F(RecentDocumentsTest, TheDefaultFileIsInTheUsersDataFolder)
{
    // The default file sits in the folder named by XDG_DATA_HOME as the test run sees it.
    EXPECT_EQ(RecentDocuments::defaultFilePath(), qEnvironmentVariable("XDG_DATA_HOME") + "/recently-used.xbel");
}

} // namespace
