// The console-font parser: PSF1 and PSF2, plain and gzip-compressed, their Unicode tables, and the refusal of
// damaged or hostile files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plivon/Graphics/PsfFont.h"
#include "Plivon/Graphics/PsfFontError.h"
#include "tests/Plivon/Graphics/PsfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using Plivon::PsfFont;
using Plivon::PsfFontError;
using PlivonTest::gzipped;
using PlivonTest::Psf1Fixture;
using PlivonTest::Psf2Fixture;

// The same checks run on the plain bytes and their gzip form, so parse must find the compression
// on its own.
TEST(PsfFont, ReadsPsf2WithItsUnicodeTablePlainAndGzipped)
{
    const std::vector<uint8_t> plain = Psf2Fixture::sample().bytes();
    for (const auto& bytes : {plain, gzipped(plain)}) {
        const PsfFont font = PsfFont::parse(bytes);
        EXPECT_EQ(font.format(), PsfFont::Format::psf2);
        EXPECT_EQ(font.width(), 10);
        EXPECT_EQ(font.height(), 4);
        EXPECT_EQ(font.glyphCount(), 4u);
        EXPECT_TRUE(font.hasUnicodeTable());

        // The indices come from the Unicode table: " " is entry 0 and both "A" and "Å" are in
        // entry 1.
        EXPECT_EQ(font.glyphIndex(U' '), 0u);
        EXPECT_EQ(font.glyphIndex(U'A'), 1u);
        EXPECT_EQ(font.glyphIndex(U'\u00C5'), 1u);
        EXPECT_EQ(font.glyphIndex(U'\u2500'), 2u);
        EXPECT_EQ(font.glyphIndex(U'\uFFFD'), 3u);
        // Code points only named inside a sequence, or not at all, have no glyph.
        EXPECT_EQ(font.glyphIndex(U'\u030A'), std::nullopt);
        EXPECT_EQ(font.glyphIndex(U'B'), std::nullopt);

        // Rows come out with column x in bit x, over both bytes of a 10-dot row.
        EXPECT_EQ(font.row(1, 0), 0b0000011110u);
        // Traced for glyph 1, row 0: the byte 0x78 holds columns 1 to 4 (MSB leftmost), which come
        // out as bits 1 to 4, giving 0b11110.
        EXPECT_EQ(font.row(1, 1), 0b0000100001u);
        EXPECT_EQ(font.row(1, 2), 0b0000111111u);
        // The second byte 0x40 of glyph 2's row holds column 9, so bit 9 is set.
        EXPECT_EQ(font.row(2, 3), 0b1000000000u);
        EXPECT_EQ(font.row(3, 0), 0b1111111111u);
        // Outside the glyph or the font there is nothing.
        EXPECT_EQ(font.row(1, 4), 0u);
        // A negative row index gives 0 too.
        EXPECT_EQ(font.row(1, -1), 0u);
        EXPECT_EQ(font.row(4, 0), 0u);
    }
}

// A PSF1 glyph is always 8 dots wide, one byte a row.
TEST(PsfFont, ReadsPsf1WithItsUnicodeTablePlainAndGzipped)
{
    const std::vector<uint8_t> plain = Psf1Fixture::sample().bytes();
    for (const auto& bytes : {plain, gzipped(plain)}) {
        const PsfFont font = PsfFont::parse(bytes);
        EXPECT_EQ(font.format(), PsfFont::Format::psf1);
        EXPECT_EQ(font.width(), 8);
        EXPECT_EQ(font.height(), 4);
        EXPECT_EQ(font.glyphCount(), 256u);
        EXPECT_EQ(font.glyphIndex(U'A'), 65u);
        // "!" is found through the table entries 32 to 64, which each name their own index.
        EXPECT_EQ(font.glyphIndex(U'!'), 33u);
        EXPECT_EQ(font.glyphIndex(U'\u263A'), 1u);
        EXPECT_EQ(font.glyphIndex(U'\u263B'), 2u);
        // As in PSF2, U+030A appears only inside glyph 65's sequence.
        EXPECT_EQ(font.glyphIndex(U'\u030A'), std::nullopt);
        EXPECT_EQ(font.glyphIndex(U'B'), std::nullopt);
        // The bits are reversed from the byte: glyph 1's row 0 byte 0x80 (column 0) becomes 0x01
        // and row 3's 0x01 (column 7) becomes 0x80.
        EXPECT_EQ(font.row(1, 0), 0x01u);
        EXPECT_EQ(font.row(1, 1), 0x02u);
        EXPECT_EQ(font.row(1, 2), 0x04u);
        EXPECT_EQ(font.row(1, 3), 0x80u);
    }
}

TEST(PsfFont, FontsWithoutUnicodeTableMapAsciiToItself)
{
    Psf1Fixture psf1 = Psf1Fixture::sample();
    psf1.mode = 0x01; // 512 glyphs, no table
    // 512 glyphs of 4 bytes, so the glyph data matches what the new mode claims.
    psf1.glyphs.resize(512 * 4, 0);
    psf1.table.clear();
    Psf2Fixture psf2 = Psf2Fixture::sample();
    psf2.flags = 0;
    psf2.table.clear();
    for (const auto& bytes : {psf1.bytes(), psf2.bytes()}) {
        const PsfFont font = PsfFont::parse(bytes);
        EXPECT_FALSE(font.hasUnicodeTable());
        // Without a table, ASCII code points map to the glyph of the same number.
        EXPECT_EQ(font.glyphIndex(U'\u0002'), 2u);
        // Beyond ASCII the glyph order is some code page's: nothing can be said about it.
        EXPECT_EQ(font.glyphIndex(U'\u00E9'), std::nullopt);
    }
    // The 512-glyph PSF1 holds index 65; the PSF2 sample's four glyphs do not.
    EXPECT_EQ(PsfFont::parse(psf1.bytes()).glyphIndex(U'A'), 65u);
    // The PSF2 sample holds 4 glyphs only.
    EXPECT_EQ(PsfFont::parse(psf2.bytes()).glyphIndex(U'A'), std::nullopt);
}

// `dropped` must not exceed the size.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t dropped)
{
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

std::vector<uint8_t> prefix(std::vector<uint8_t> bytes, size_t kept)
{
    // Used only to shorten here; a larger `kept` would pad with zeros.
    bytes.resize(kept);
    return bytes;
}

/// A gzip member that inflates to far more than any font (5 MiB of zeros, some 5 KB compressed).
std::vector<uint8_t> gzipBomb()
{
    // The payload starts with a valid PSF2 font, so only the inflated size can cause the refusal.
    std::vector<uint8_t> payload = Psf2Fixture::sample().bytes();
    payload.resize(5 << 20, 0);
    return gzipped(payload);
}

struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    PsfFontError::Kind kind;
};

// Each case pairs bytes with the error kind parse must raise for them.
std::vector<HostileCase> hostileCases()
{
    using Kind = PsfFontError::Kind;
    std::vector<HostileCase> cases;
    // Each lambda changes a fresh sample before it is serialised, so a single field can lie while
    // the rest stay valid.
    const auto psf2 = [](auto change) {
        Psf2Fixture font = Psf2Fixture::sample();
        change(font);
        return font.bytes();
    };
    const auto psf1 = [](auto change) {
        Psf1Fixture font = Psf1Fixture::sample();
        change(font);
        return font.bytes();
    };
    cases.push_back({"empty file", {}, Kind::notPsf});
    cases.push_back({"text file", {'h', 'e', 'l', 'l', 'o'}, Kind::notPsf});
    cases.push_back({"PSF1 header cut short", {0x36, 0x04, 0x02}, Kind::truncated});
    // 500 bytes is less than the 4-byte header plus the 1024 bytes of glyphs.
    cases.push_back({"PSF1 glyphs cut short", prefix(Psf1Fixture::sample().bytes(), 500), Kind::truncated});
    // The table is 295 values, 590 bytes, so 1024 + 590 = 1614 bytes follow the header where 512
    // glyphs need 2048.
    cases.push_back({"PSF1 claims 512 glyphs, holds 256 and a table", psf1([](auto& f) { f.mode = 0x03; }),
                     Kind::truncated});
    // No rows at all is a header error, while 65 rows is expected to exceed a size cap.
    cases.push_back({"PSF1 glyphs of 0 rows", psf1([](auto& f) { f.charSize = 0; }), Kind::badHeader});
    cases.push_back({"PSF1 glyphs of 65 rows", psf1([](auto& f) { f.charSize = 65; }), Kind::tooLarge});
    cases.push_back({"PSF1 unknown mode bits", psf1([](auto& f) { f.mode = 0x12; }), Kind::badHeader});
    // Dropping two bytes removes the last glyph's 0xffff terminator, leaving its entry open.
    cases.push_back({"PSF1 table ends inside an entry", truncated(Psf1Fixture::sample().bytes(), 2),
                     Kind::badUnicodeTable});
    cases.push_back({"PSF1 table with an odd byte at the end", truncated(Psf1Fixture::sample().bytes(), 1),
                     Kind::badUnicodeTable});
    // The first table value, glyph 0's terminator, becomes a lone surrogate.
    cases.push_back({"PSF1 table names a surrogate", psf1([](auto& f) { f.table[0] = 0xd800; }),
                     Kind::badUnicodeTable});
    // 20 bytes end before the 32-byte header does.
    cases.push_back({"PSF2 header cut short", prefix(Psf2Fixture::sample().bytes(), 20), Kind::truncated});
    cases.push_back({"PSF2 version 1", psf2([](auto& f) { f.version = 1; }), Kind::badHeader});
    cases.push_back({"PSF2 header size below 32", psf2([](auto& f) { f.headerSize = 16; }), Kind::badHeader});
    // The fixture writes no padding for this size, so the header claims to end far beyond the
    // file.
    cases.push_back({"PSF2 header size beyond the file", psf2([](auto& f) { f.headerSize = 0x7fffffff; }),
                     Kind::truncated});
    cases.push_back({"PSF2 zero glyphs", psf2([](auto& f) { f.glyphCount = 0; }), Kind::badHeader});
    cases.push_back({"PSF2 zero width", psf2([](auto& f) { f.width = 0; }), Kind::badHeader});
    // 33 dots need 5 bytes a row, so 20 bytes a glyph keeps the size consistent and only the width
    // is wrong.
    cases.push_back({"PSF2 width 33", psf2([](auto& f) { f.width = 33; f.charSize = 5 * 4; }), Kind::tooLarge});
    // charSize is again consistent (2 bytes times 0x40000000 rows), so the height alone is
    // refused.
    cases.push_back({"PSF2 height beyond the cap",
                     psf2([](auto& f) {
                         f.height = 0x40000000;
                         f.charSize = 0x80000000;
                     }),
                     Kind::tooLarge});
    cases.push_back({"PSF2 glyph count beyond the cap", psf2([](auto& f) { f.glyphCount = 0xffffffff; }),
                     Kind::tooLarge});
    // 10 dots by 4 rows need 8 bytes, not 4.
    cases.push_back({"PSF2 glyph size lying about the dots", psf2([](auto& f) { f.charSize = 4; }), Kind::badHeader});
    // 1000 glyphs of 8 bytes would need 8000 bytes of glyph data.
    cases.push_back({"PSF2 glyph count beyond the data", psf2([](auto& f) { f.glyphCount = 1000; }), Kind::truncated});
    // Dropping the final 0xff leaves glyph 3's entry unterminated.
    cases.push_back({"PSF2 table ends before the last glyph's entry", truncated(psf2([](auto&) {}), 1),
                     Kind::badUnicodeTable});
    // flags stays 1, which claims a table that is now absent.
    cases.push_back({"PSF2 table flag without a table", psf2([](auto& f) { f.table.clear(); }), Kind::badUnicodeTable});
    // The space becomes 0xc3, a UTF-8 lead byte followed at once by the 0xff terminator instead of
    // a continuation byte.
    cases.push_back({"PSF2 table entry not UTF-8", psf2([](auto& f) { f.table[0] = 0xc3; }), Kind::badUnicodeTable});
    // Twelve bytes cut off the gzip trailer and the end of the compressed data.
    cases.push_back({"gzip member cut short", truncated(gzipped(Psf2Fixture::sample().bytes()), 12),
                     Kind::badCompression});
    cases.push_back({"gzip magic over garbage", {0x1f, 0x8b, 0x08, 0x00, 0xde, 0xad, 0xbe, 0xef, 0, 0, 0xff, 0xff},
                     Kind::badCompression});
    cases.push_back({"gzip bomb", gzipBomb(), Kind::tooLarge});
    // These bytes do not begin with the PSF1 signature, yet tooLarge is expected, so the size is
    // refused before the format is judged.
    cases.push_back(
        {"plain file beyond the cap", std::vector<uint8_t>(PsfFont::maxDataSize + 1, 0x36), Kind::tooLarge});
    return cases;
}

TEST(PsfFont, RefusesDamagedAndHostileFiles)
{
    // Returning normally counts as a failure, and every error must carry a non-empty detail.
    for (const HostileCase& hostile : hostileCases()) {
        SCOPED_TRACE(hostile.name);
        try {
            (void)PsfFont::parse(hostile.bytes);
            ADD_FAILURE() << "parsed";
        } catch (const PsfFontError& error) {
            EXPECT_EQ(error.kind(), hostile.kind) << error.typeName() << ": " << error.detail();
            EXPECT_FALSE(error.detail().empty());
        }
    }
}

TEST(PsfFont, ToleratesPaddingAfterTheUnicodeTable)
{
    Psf2Fixture psf2 = Psf2Fixture::sample();
    // Sixteen zero bytes after the PSF2 table and three after the PSF1 table must not hide the
    // entries before them.
    psf2.table.insert(psf2.table.end(), 16, 0);
    EXPECT_EQ(PsfFont::parse(psf2.bytes()).glyphIndex(U'\uFFFD'), 3u);
    std::vector<uint8_t> psf1 = Psf1Fixture::sample().bytes();
    psf1.insert(psf1.end(), 3, 0);
    EXPECT_EQ(PsfFont::parse(psf1).glyphIndex(U'A'), 65u);
}

std::vector<uint8_t> textBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(PsfFont, ReadsUnifontHexWithNarrowAndWideGlyphs)
{
    // "A" 8 dots wide (one byte a row), U+6771 16 dots wide (two bytes a row); lower-case digits are accepted.
    const std::string narrow = "0041:0000000018242442427E424242420000\n";
    // Four hex digits a row for 16 rows, 64 digits in all, mark a glyph 16 dots wide; the narrow
    // line's 32 digits give 8.
    std::string wideBitmap;
    for (int row = 0; row < 16; ++row) {
        wideBitmap += row % 2 == 0 ? "8001" : "ff00";
    }
    // The wide line ends in CRLF and is followed by an empty line, both accepted.
    const PsfFont font = PsfFont::parse(textBytes(narrow + "6771:" + wideBitmap + "\r\n\n"));
    EXPECT_EQ(font.format(), PsfFont::Format::hex);
    EXPECT_EQ(font.glyphCount(), 2u);
    // The font's width is that of its widest glyph.
    EXPECT_EQ(font.width(), 16);
    EXPECT_EQ(font.height(), 16);
    ASSERT_EQ(font.glyphIndex(U'A'), 0u);
    ASSERT_EQ(font.glyphIndex(U'\u6771'), 1u);
    EXPECT_EQ(font.glyphIndex(U'B'), std::nullopt);
    EXPECT_EQ(font.glyphWidth(0), 8);
    EXPECT_EQ(font.glyphWidth(1), 16);
    EXPECT_EQ(font.row(0, 4), 0b00011000u); // 0x18, column 0 leftmost
    EXPECT_EQ(font.row(0, 9), 0b01111110u);
    EXPECT_EQ(font.row(1, 0), 0x8001u);     // columns 0 and 15
    // "ff00" sets columns 0 to 7, which come out as the low eight bits.
    EXPECT_EQ(font.row(1, 1), 0x00FFu);     // columns 0 to 7

    const struct {
        const char* name;
        std::string text;
    } damaged[] = {
        {"a bitmap of 30 digits", "0041:00000000182424424" "27E4242424200\n"},
        {"no colon", "0041\n"},
        {"a code point of 3 digits", "041:0000000018242442427E424242420000\n"},
        {"a code point of 7 digits", "0000041:0000000018242442427E424242420000\n"},
        {"a letter beyond f", narrow + "0042:000000001824244242ZE424242420000\n"},
    };
    // The last case puts a bad digit after a valid line, so either error kind is accepted for
    // every row.
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.name);
        try {
            (void)PsfFont::parse(textBytes(row.text));
            // A text that does not start like a .hex line is not taken for one at all.
            ADD_FAILURE() << "parsed";
        } catch (const PsfFontError& error) {
            EXPECT_TRUE(error.kind() == PsfFontError::Kind::badHexLine || error.kind() == PsfFontError::Kind::notPsf)
                << error.typeName();
        }
    }
}

TEST(PsfFont, ReadsTheInstalledUnifont)
{
    // The test needs the unifont package installed; readFile supplies the bytes.
    const std::vector<uint8_t> bytes = PlivonTest::readFile("/usr/share/unifont/unifont.hex");
    const PsfFont font = PsfFont::parse(bytes);
    EXPECT_GT(font.glyphCount(), 50000u);
    for (char32_t wide : {U'\u6771', U'\u3042', U'\u30A2', U'\uD55C'}) { // 東 あ ア 한
        auto glyph = font.glyphIndex(wide);
        ASSERT_TRUE(glyph) << uint32_t(wide);
        // Each of these wide characters must have a 16-dot glyph, while U+0416 below has an 8-dot
        // one.
        EXPECT_EQ(font.glyphWidth(*glyph), 16);
    }
    EXPECT_EQ(font.glyphWidth(*font.glyphIndex(U'\u0416')), 8); // Ж
}

// Every console font Debian installs is one a user could pick as a stand-in: none may be refused.
TEST(PsfFont, ReadsEveryInstalledConsoleFont)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/consolefonts")) {
        const std::string name = entry.path().filename().string();
        // Only gzip-compressed PSF files are tried; other files in the folder are skipped.
        if (!name.ends_with(".psf.gz") && !name.ends_with(".psfu.gz")) {
            continue;
        }
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = PlivonTest::readFile(entry.path());
        try {
            const PsfFont font = PsfFont::parse(bytes);
            // Every installed console font must hold at least 256 glyphs.
            EXPECT_GE(font.glyphCount(), 256u);
            ++count;
        } catch (const PsfFontError& error) {
            ADD_FAILURE() << error.localizedDescription() << " " << error.detail();
        }
    }
    // More than 500 fonts must have been read, so a machine without the console fonts installed
    // fails here.
    EXPECT_GT(count, 500);
}

} // namespace
