#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using PlivonTest::TempDir;

namespace {

const std::string kUtf8 = "Successfully decoded with 'UTF-8' encoding.";
const std::string kNotUtf8 = "Unsuccessfully decoded with 'UTF-8' encoding.";
const std::string kUtf16 = "Successfully decoded with 'UTF-16' encoding.";
const std::string kNotUtf16 = "Unsuccessfully decoded with 'UTF-16' encoding.";
const std::string kWindows = "Successfully decoded with 'WINDOWS-1252' encoding.";
const std::string kNotWindows = "Unsuccessfully decoded with 'WINDOWS-1252' encoding.";
const std::string kLatin1 = "Successfully decoded with 'ISO-8859-1' encoding.";

std::vector<std::string> allFailures()
{
    std::vector<std::string> lines;
    for (const char* name : {"UTF-8", "UTF-16", "WINDOWS-1252", "ISO-8859-1", "ISO-8859-2", "MACINTOSH", "ASCII"}) {
        lines.push_back(std::string("Unsuccessfully decoded with '") + name + "' encoding.");
    }
    return lines;
}

std::string bytes(std::initializer_list<uint8_t> values) { return std::string(values.begin(), values.end()); }

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(TextFileDecoder, DecodesInTheFirstEncodingThatAcceptsTheBytes)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string text;
        std::vector<std::string> attempts;
    } rows[] = {
        {"utf8.cue", "TITLE \"Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D\"\r\n", "TITLE \"Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D\"\r\n",
         {kUtf8}},
        // The byte-order mark stays in the text; the parser notes it.
        {"utf8-bom.cue", "\xEF\xBB\xBFTITLE \"A\"\n", "\xEF\xBB\xBFTITLE \"A\"\n", {kUtf8}},
        {"empty.cue", "", "", {kUtf8}},
        // Curly quotes, euro sign and en dash as a Windows editor writes them.
        {"windows.cue", "TITLE \x93" "Caf\xE9\x94 \x80 \x96", "TITLE \xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x82\xAC \xE2\x80\x93",
         {kNotUtf8, kNotUtf16, kWindows}},
        {"utf16le.cue", bytes({0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x3C, 0xD8, 0x00, 0xDF, '\n', 0}), "\xEF\xBB\xBF" "A\xC3\xA9\xF0\x9F\x8C\x80\n",
         {kNotUtf8, kUtf16}},
        {"utf16be.cue", bytes({0xFE, 0xFF, 0, 'A', 0, 0xE9, 0xD8, 0x3C, 0xDF, 0x00, 0, '\n'}), "\xEF\xBB\xBF" "A\xC3\xA9\xF0\x9F\x8C\x80\n",
         {kNotUtf8, kUtf16}},
        // Without a byte-order mark UTF-16 is not recognised: "é" as E9 00 is read as Windows-1252 with a NUL.
        {"utf16-nobom.cue", bytes({0xE9, 0}), bytes({0xC3, 0xA9, 0}), {kNotUtf8, kNotUtf16, kWindows}},
        // A mark followed by half a code unit is not UTF-16 either.
        {"utf16-odd.cue", "\xFF\xFE" "A", "\xC3\xBF\xC3\xBE" "A", {kNotUtf8, kNotUtf16, kWindows}},
        // 0x81 is undefined in Windows-1252, so the text falls to ISO Latin-1 (a C1 control character).
        {"undefined-1252.cue", "Caf\xE9 \x81", "Caf\xC3\xA9 \xC2\x81", {kNotUtf8, kNotUtf16, kNotWindows, kLatin1}},
        // A four-byte sequence beyond U+10FFFF is not UTF-8; 0x90 is undefined in Windows-1252.
        {"beyond-unicode.cue", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80", {kNotUtf8, kNotUtf16, kNotWindows, kLatin1}},
        // Surrogates encoded in UTF-8 and overlong forms are not UTF-8.
        {"surrogate.cue", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", {kNotUtf8, kNotUtf16, kWindows}},
        {"overlong.cue", "\xC0\xAF", "\xC3\x80\xC2\xAF", {kNotUtf8, kNotUtf16, kWindows}},
        // Polish in ISO Latin-2 ("Łódź"), which Windows-1252 would read with signs against its letters: "£ód¼".
        {"latin2.cue", "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
         {kNotUtf8, kNotUtf16, "Successfully decoded with 'ISO-8859-2' encoding."}},
        // A sign beside a number is Western: "£5".
        {"pound.cue", "\xA3" "5", "\xC2\xA3" "5", {kNotUtf8, kNotUtf16, kWindows}},
    };
    TempDir dir;
    for (const auto& row : rows) {
        ScopedLogCapture capture;
        auto path = dir.write(row.name, row.bytes);
        EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(path.string())), row.text) << row.name;
        auto expected = concat({std::string("Decoding cue file ") + row.name}, row.attempts);
        EXPECT_EQ(capture.lines("TextFileDecoder"), expected) << row.name;
        for (const auto& entry : capture.sink().entries("TextFileDecoder")) {
            EXPECT_EQ(entry.level, LogLevel::info);
            EXPECT_EQ(entry.subsystem, "com.zobrant.PlivonKit");
        }
    }
}

TEST(TextFileDecoder, FilesThatCannotBeReadFailEveryAttempt)
{
    TempDir dir;
    auto fifo = dir / "pipe.cue";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.cue");
    std::filesystem::create_symlink("/dev/zero", dir / "zero-link.cue");
    auto oversized = dir / "huge.cue";
    {
        std::ofstream out(oversized, std::ios::binary);
    }
    std::filesystem::resize_file(oversized, TextFileDecoder::maximumFileSize + 1); // sparse

    using Kind = FileError::Kind;
    struct Row {
        std::filesystem::path path;
        std::optional<Kind> kind; // absent: too large
        std::string description;
    } rows[] = {
        {dir / "missing.cue", Kind::noSuchFile,
         "The file \u201Cmissing.cue\u201D couldn't be opened because there is no such file."},
        {dir / "missing-folder" / "a.cue", Kind::noSuchFile,
         "The file \u201C" "a.cue\u201D couldn't be opened because there is no such file."},
        {dir / "folder.cue", Kind::notRegularFile,
         "The file \u201C" "folder.cue\u201D couldn't be opened because it is not a regular file."},
        // Neither a pipe without a writer nor an endless device may block or fill memory.
        {fifo, Kind::notRegularFile, "The file \u201Cpipe.cue\u201D couldn't be opened because it is not a regular file."},
        {"/dev/zero", Kind::notRegularFile, "The file \u201Czero\u201D couldn't be opened because it is not a regular file."},
        {dir / "zero-link.cue", Kind::notRegularFile,
         "The file \u201Czero-link.cue\u201D couldn't be opened because it is not a regular file."},
        {oversized, std::nullopt, "Couldn't read the file 'huge.cue'"},
    };
    for (const auto& row : rows) {
        ScopedLogCapture capture;
        auto url = Url::fileURL(row.path.string(), false);
        try {
            TextFileDecoder::decode(url);
            ADD_FAILURE() << row.path << " decoded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), row.kind) << row.path;
            EXPECT_EQ(error.localizedDescription(), row.description);
        } catch (const TextFileReadError& error) {
            EXPECT_FALSE(row.kind) << row.path;
            EXPECT_EQ(error.kind, TextFileReadError::Kind::tooLarge);
            EXPECT_EQ(error.localizedDescription(), row.description);
            EXPECT_EQ(error.failureReason(), "It is larger than 16 MiB, too large for a cue sheet.");
        }
        EXPECT_EQ(capture.lines("TextFileDecoder"), concat({"Decoding cue file " + url.lastPathComponent()}, allFailures()))
            << row.path;
    }
}

TEST(TextFileDecoder, SizeLimitAndSymbolicLinks)
{
    TempDir dir;
    auto largest = dir / "largest.cue";
    {
        std::ofstream out(largest, std::ios::binary);
    }
    std::filesystem::resize_file(largest, TextFileDecoder::maximumFileSize);
    EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(largest.string())).size(),
              static_cast<size_t>(TextFileDecoder::maximumFileSize));

    auto target = dir.write("real.cue", "FILE \"a.wav\" WAVE\n");
    std::filesystem::create_symlink(target, dir / "link.cue");
    EXPECT_EQ(TextFileDecoder::decode(Url::fileURL((dir / "link.cue").string())), "FILE \"a.wav\" WAVE\n");
}

TEST(TextFileDecoder, OtherSchemesAreRefusedBeforeAnyAccess)
{
    ScopedLogCapture capture;
    auto url = Url::parse("https://example.com/disc.cue");
    ASSERT_TRUE(url);
    try {
        TextFileDecoder::decode(*url);
        ADD_FAILURE() << "decoded";
    } catch (const TextFileDecoderError& error) {
        EXPECT_EQ(error.kind, TextFileDecoderError::ErrorKind::notAFileURL);
        EXPECT_EQ(error.description(), "The URL provided does not point to a file");
        EXPECT_EQ(error.localizedDescription(),
                  "The operation couldn't be completed. (TextFileDecoderError.notAFileURL)");
    }
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(TextFileDecoderError(TextFileDecoderError::ErrorKind::dummy).description(),
              "Dummy placeholder error message");
}

namespace {

/// `text` (UTF-8) in the legacy encoding `encoding`, as the fixture of a sheet written by an old ripping tool.
std::string encodedAs(const std::string& text, const char* encoding)
{
    iconv_t handle = iconv_open(encoding, "UTF-8");
    EXPECT_NE(handle, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string output(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* out = output.data();
    size_t outLeft = output.size();
    EXPECT_NE(iconv(handle, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1)) << encoding;
    iconv_close(handle);
    output.resize(output.size() - outLeft);
    return output;
}

std::string sheetText(const std::string& performer, const std::vector<std::string>& titles)
{
    std::string text = "REM GENRE Pop\r\nREM DATE 1999\r\nPERFORMER \"" + performer + "\"\r\nTITLE \"" + titles[0] +
                       "\"\r\nFILE \"01.wav\" WAVE\r\n";
    for (size_t i = 1; i < titles.size(); ++i) {
        text += "  TRACK 0" + std::to_string(i) + " AUDIO\r\n    TITLE \"" + titles[i] + "\"\r\n    INDEX 01 0" +
                std::to_string(i) + ":00:00\r\n";
    }
    return text;
}

} // namespace

// Sheets of other scripts in the legacy encodings their ripping tools wrote are read in those encodings.
TEST(TextFileDecoder, LegacyEncodingsOfOtherScriptsAreDetected)
{
    struct Row {
        const char* encoding; // as the detector and the log name it
        const char* fixtureEncoding;
        std::string text;
    } rows[] = {
        {"WINDOWS-1251", "WINDOWS-1251", sheetText("Кино", {"Группа крови", "Звезда по имени Солнце", "Кукушка"})},
        {"KOI8-R", "KOI8-R", sheetText("Кино", {"Группа крови", "Звезда по имени Солнце", "Кукушка"})},
        {"SHIFT_JIS", "SHIFT_JIS", sheetText("坂本龍一", {"戦場のメリークリスマス", "東京の夜", "千のナイフ"})},
        {"EUC-JP", "EUC-JP", sheetText("坂本龍一", {"戦場のメリークリスマス", "東京の夜", "千のナイフ"})},
        {"GB18030", "GBK", sheetText("王菲", {"天空", "我愿意", "红豆 因为爱情 传奇 人间"})},
        {"BIG5", "BIG5", sheetText("周杰倫", {"范特西", "愛在西元前", "簡單愛 雙截棍 開不了口"})},
        {"UHC", "EUC-KR", sheetText("아이유", {"좋은 날", "너랑 나", "분홍신 금요일에 만나요"})},
        {"WINDOWS-1250", "WINDOWS-1250",
         sheetText("Fryderyk Chopin", {"Ballada g-moll", "Polonez As-dur „Heroiczny”", "Mazurek a-moll, Żal, Łódź"})},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.encoding);
        auto path = dir.write("legacy.cue", encodedAs(row.text, row.fixtureEncoding));
        ScopedLogCapture capture(LogLevel::info);
        EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(path.string())), row.text);
        auto lines = capture.lines("TextFileDecoder");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("Successfully decoded with '") + row.encoding + "' encoding.");
    }
}

// Western European sheets decode exactly as before: as Windows-1252 (or Latin-1 with a byte 1252 leaves undefined),
// even where the detector takes a few letters for Central European ones.
TEST(TextFileDecoder, WesternSheetsStayWindows1252)
{
    const std::vector<std::vector<std::string>> sheets{
        {"Café", "Größe"},
        {"Björk", "Jóga", "Hyperballad"},
        {"Señorita", "Mañana", "¿Dónde está?"},
        {"Sigur Rós", "Ævintýri", "Ágætis byrjun"},
        {"Motörhead", "Ménage à trois", "Reykjavík"},
        {"Kaizers Orchestra", "Øresund", "Ønskedrømme", "Smørrebrød"},
        {"Café del Mar", "Café del Mar – Volumen Uno", "Öl", "Lì", "Dür", "Straße", "Dónde está"},
        {"Madredeus", "São Paulo", "Canção do mar", "Ilusão", "Amanhã"},
        {"Édith Piaf", "L'été indien", "Où est là", "Ça plane pour moi", "Crème brûlée", "Œuvre"},
        {"Mötley Crüe", "Hüsker Dü", "Blue Öyster Cult", "Façade", "Ægir", "Þórður"},
        // The detector names these ISO Latin-2, IBM852 or ISO-8859-15; read as Latin-2 they would give "Ćrř".
        {"Café", "Größe / Ærø"},
        {"Björk", "Ærø Øresund"},
        {"Kim Larsen", "Køb bananer", "Susan Himmelblå", "Jutlandia"},
        // Hungarian ő and ű read as Western are õ and û: Portuguese writes õ only before "e", and French writes û
        // with no á í ó ú.
        {"Madredeus", "Leões", "Camões", "Música", "Sí"},
        {"Xutos & Pontapés", "Corações", "À minha maneira"},
        {"Zaz", "Été", "Sûr", "Goût"},
        {"Édith Piaf", "Crème brûlée", "Août"},
        {"Die Ärzte", "Männer sind Schweine", "Schrei nach Liebe"},
        {"Maná", "¿Dónde jugarán los niños?", "¡Oye mi amor!", "«Clavado en un bar»", "nº 5"},
        // Signs beside words or numbers, and those Western text glues to words.
        {"Pound Sterling", "£5 Note", "© 1999 EMI", "± 10 dB", "Sony® Music", "©EMI", "¼ Past Nine", "Sun³"},
    };
    TempDir dir;
    for (const auto& titles : sheets) {
        SCOPED_TRACE(titles[1]);
        const std::string text = sheetText(titles[0], titles);
        auto path = dir.write("western.cue", encodedAs(text, "WINDOWS-1252"));
        ScopedLogCapture capture(LogLevel::info);
        EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(path.string())), text);
        auto lines = capture.lines("TextFileDecoder");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kWindows);
    }
}

// Czech, Polish, Slovak and Hungarian sheets in either of their encodings. Windows-1250 places Š Ž Ś Ť Ź (and their
// small letters) at 0x80-0x9F, which chooses it over Latin-2; the letters of a sheet without them mostly sit at the
// same bytes in both, so it is logged as Latin-2 unless "ą" tells Windows-1250. The readings as Windows-1252 would be
// "Dvoøák", "Gyõzelmi", "Kry¹tof".
TEST(TextFileDecoder, CentralEuropeanSheetsReadInTheirEncoding)
{
    const std::vector<std::string> czech{"Kryštof", "Obchodník s deštníky", "Ženy", "Čím to je"};
    const std::vector<std::string> dvorak{"Antonín Dvořák", "Symfonie č. 9 e moll", "Largo", "Slovanské tance"};
    const std::vector<std::string> polish{"Czesław Niemen", "Dziwny jest ten świat", "Łódź", "Sen o Warszawie"};
    const std::vector<std::string> slovak{"Elán", "Kaskadér", "Láska moja", "Zaľúbil sa chlapec", "Ťažké časy"};
    const std::vector<std::string> hungarian{"Omega", "Gyöngyhajú lány", "Győzelmi dal", "Téli vázlat"};
    // Sheets the detector names Western (or Baltic, IBM852...), or Central European with a reading no more like
    // one language's text than the Western one. Read as Western, their letters turn into signs against letters
    // ("Za¿ó³æ gê¶l± ja¼ñ", "£ód¼ ©koda", "¬ród³o"), or into the õ and û of Portuguese and French ("Gyõzelmi induló").
    const std::vector<std::string> pangram{"Kapela", "Zażółć gęślą jaźń"};
    const std::vector<std::string> lodz{"Kapela", "Łódź Škoda"};
    const std::vector<std::string> zrodlo{"Kapela", "Źródło"};
    const std::vector<std::string> czechSigns{"Lucie", "Šťastný den", "Žluťoučký kůň"};
    const std::vector<std::string> slovakSigns{"Elán", "Ľúbostná", "Šťastie", "Dážď"};
    // Without bytes 0x80-0x9F, Windows-1250 is told by its letters: 0xB9 is "ą" there, "š" in Latin-2.
    const std::vector<std::string> polishWithoutC1{"Kapela", "Mała łąka", "Żywy"};
    const std::vector<std::string> victory{"Omega", "Győzelmi induló"};
    const std::vector<std::string> petofi{"Omega", "Győzelmi induló", "Petőfi"};
    const std::vector<std::string> hungarianCapitals{"Neoton", "Pál utcai fiúk", "Ő", "ŐSZI DAL", "Ű"};
    struct Row {
        const char* fixtureEncoding;
        const char* loggedEncoding;
        const std::vector<std::string>& titles;
    } rows[] = {
        {"WINDOWS-1250", "WINDOWS-1250", czech},    {"ISO-8859-2", "ISO-8859-2", czech},
        {"WINDOWS-1250", "ISO-8859-2", dvorak},     {"ISO-8859-2", "ISO-8859-2", dvorak},
        {"WINDOWS-1250", "WINDOWS-1250", polish},   {"ISO-8859-2", "ISO-8859-2", polish},
        {"WINDOWS-1250", "WINDOWS-1250", slovak},   {"ISO-8859-2", "ISO-8859-2", slovak},
        {"WINDOWS-1250", "ISO-8859-2", hungarian},  {"ISO-8859-2", "ISO-8859-2", hungarian},
        {"WINDOWS-1250", "WINDOWS-1250", pangram},  {"ISO-8859-2", "ISO-8859-2", pangram},
        {"WINDOWS-1250", "WINDOWS-1250", lodz},     {"ISO-8859-2", "ISO-8859-2", lodz},
        {"WINDOWS-1250", "WINDOWS-1250", zrodlo},   {"ISO-8859-2", "ISO-8859-2", zrodlo},
        {"WINDOWS-1250", "WINDOWS-1250", czechSigns}, {"ISO-8859-2", "ISO-8859-2", czechSigns},
        {"WINDOWS-1250", "WINDOWS-1250", slovakSigns}, {"ISO-8859-2", "ISO-8859-2", slovakSigns},
        {"WINDOWS-1250", "WINDOWS-1250", polishWithoutC1}, {"ISO-8859-2", "ISO-8859-2", polishWithoutC1},
        {"WINDOWS-1250", "ISO-8859-2", victory},    {"ISO-8859-2", "ISO-8859-2", victory},
        {"WINDOWS-1250", "ISO-8859-2", petofi},     {"ISO-8859-2", "ISO-8859-2", petofi},
        {"WINDOWS-1250", "ISO-8859-2", hungarianCapitals}, {"ISO-8859-2", "ISO-8859-2", hungarianCapitals},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.titles[0]) + " in " + row.fixtureEncoding);
        const std::string text = sheetText(row.titles[0], row.titles);
        auto path = dir.write("central.cue", encodedAs(text, row.fixtureEncoding));
        ScopedLogCapture capture(LogLevel::info);
        EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(path.string())), text);
        auto lines = capture.lines("TextFileDecoder");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("Successfully decoded with '") + row.loggedEncoding + "' encoding.");
    }
}

// A Windows-1250 sheet the detector does not recognise: "Ť" is 0x8D, which Windows-1252 leaves undefined and
// ISO Latin-1 reads as a control character.
TEST(TextFileDecoder, ControlCharactersOfLatin1GiveWayToWindows1250Letters)
{
    const std::string text = sheetText("Ťapky", {"Ťapky"});
    TempDir dir;
    auto path = dir.write("c1.cue", encodedAs(text, "WINDOWS-1250"));
    ScopedLogCapture capture(LogLevel::info);
    EXPECT_EQ(TextFileDecoder::decode(Url::fileURL(path.string())), text);
    EXPECT_EQ(capture.lines("TextFileDecoder"),
              (std::vector<std::string>{"Decoding cue file c1.cue", kNotUtf8, kNotUtf16, kNotWindows,
                                        "Successfully decoded with 'WINDOWS-1250' encoding."}));
}
