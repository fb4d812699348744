/*
 * Serialises the fixture structs into font bytes exactly as their fields say, so a test can start
 * from sample() and change one field to make the header lie; gzipped wraps any byte vector in a
 * gzip member through zlib. PSF2 output is the signature, seven little-endian 32-bit header
 * fields, zero padding up to headerSize, the glyph bytes and then the raw table. PSF1 output is a
 * four-byte header, the glyphs and the table as little-endian 16-bit values. Counts, sizes and
 * data are never checked against each other here; that is left to the parser under test.
 */
#include "tests/Plivon/Graphics/PsfFixtures.h"

#include <zlib.h>

#include <stdexcept>

namespace PlivonTest {

namespace {

// Least significant byte first: 32 is written as 20 00 00 00.
void appendLE32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

void appendUtf8(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

} // namespace

std::vector<uint8_t> Psf2Fixture::bytes() const
{
    std::vector<uint8_t> bytes = {0x72, 0xb5, 0x4a, 0x86};
    for (uint32_t field : {version, headerSize, flags, glyphCount, charSize, height, width}) {
        appendLE32(bytes, field);
    }
    // A larger header is padded; a lying one (too small, or beyond any file) is written as it stands.
    const size_t padding = headerSize > 32 && headerSize < 4096 ? size_t(headerSize - 32) : 0;
    // headerSize 40 adds 8 zero bytes, while 16 or 0x7fffffff add none and leave the header lying.
    bytes.insert(bytes.end(), padding, uint8_t(0));
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

Psf2Fixture Psf2Fixture::sample()
{
    Psf2Fixture font;
    font.glyphCount = 4;
    font.width = 10;
    font.height = 4;
    // 10 dots need two bytes a row, and two bytes times 4 rows gives the 8 bytes of each glyph.
    font.charSize = 8;
    font.glyphs = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // blank
        0x78, 0x00, 0x84, 0x00, 0xfc, 0x00, 0x84, 0x00, // "A": .####..... / #....#.... / ######.... / #....#....
        0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, // column 9 only
        0xff, 0xc0, 0x80, 0x40, 0x80, 0x40, 0xff, 0xc0, // box
    };
    // One entry per glyph, each ended by 0xff; the 0xfe inside glyph 1's entry starts the sequence
    // "A" + U+030A, so U+030A is named only inside a sequence.
    appendUtf8(font.table, " ");
    font.table.push_back(0xff);
    appendUtf8(font.table, "A\u00C5");
    font.table.push_back(0xfe);
    appendUtf8(font.table, "A\u030A");
    font.table.push_back(0xff);
    appendUtf8(font.table, "\u2500");
    font.table.push_back(0xff);
    appendUtf8(font.table, "\uFFFD");
    font.table.push_back(0xff);
    return font;
}

std::vector<uint8_t> Psf1Fixture::bytes() const
{
    std::vector<uint8_t> bytes = {0x36, 0x04, mode, charSize};
    bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
    for (uint16_t value : table) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    return bytes;
}

Psf1Fixture Psf1Fixture::sample()
{
    Psf1Fixture font;
    // Glyph n starts at byte n * 4, since charSize is 4 rows of one byte each.
    font.glyphs.assign(256 * 4, 0);
    const uint8_t a[4] = {0x18, 0x24, 0x7e, 0x42};
    std::copy(a, a + 4, font.glyphs.begin() + 65 * 4);
    const uint8_t smiley[4] = {0x7e, 0xdb, 0xff, 0x66};
    std::copy(smiley, smiley + 4, font.glyphs.begin() + 2 * 4);
    const uint8_t diagonal[4] = {0x80, 0x40, 0x20, 0x01};
    std::copy(diagonal, diagonal + 4, font.glyphs.begin() + 1 * 4);
    // Every one of the 256 glyphs gets an entry ended by 0xffff, even an empty one, so entry n
    // belongs to glyph n; 0xfffe in glyph 65's entry starts a sequence.
    for (uint16_t glyph = 0; glyph < 256; ++glyph) {
        if (glyph == 65) {
            font.table.insert(font.table.end(), {0x41, 0xfffe, 0x41, 0x030a});
        } else if (glyph == 2) {
            font.table.push_back(0x263b);
        } else if (glyph == 1) {
            font.table.push_back(0x263a);
        } else if (glyph >= 32 && glyph < 65) {
            font.table.push_back(glyph);
        }
        font.table.push_back(0xffff);
    }
    return font;
}

std::vector<uint8_t> gzipped(const std::vector<uint8_t>& bytes)
{
    z_stream stream{};
    // 16 + MAX_WBITS asks zlib for a gzip wrapper instead of a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // The 64 bytes beyond deflateBound's estimate leave room for one Z_FINISH call to end the
    // stream; if it does not, status is not Z_STREAM_END and this throws.
    std::vector<uint8_t> out(deflateBound(&stream, uLong(bytes.size())) + 64);
    // zlib's input pointer is not const, but deflate only reads through it.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const size_t written = size_t(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END || written > out.size()) {
        throw std::runtime_error("deflate");
    }
    // The buffer is cut down to the bytes actually written.
    return std::vector<uint8_t>(out.begin(), out.begin() + ptrdiff_t(written));
}

} // namespace PlivonTest
