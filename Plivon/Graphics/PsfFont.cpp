/*
 * Turns a whole font file into an immutable PsfFont: parse refuses oversized input, inflates a
 * gzip wrapper through GzipInflater, and parseInflated picks the PSF2, PSF1 or .hex reader by the
 * leading bytes. Each reader checks its header fields against the caps and the data length before
 * copying glyph bitmaps into one flat buffer of equal-sized glyph records, then fills the
 * code-point map through addMapping. Lookups then go from code point to glyph with glyphIndex, and
 * from glyph and row to a bit mask with row, which mirrors each byte so the leftmost dot lands in
 * bit 0.
 */
#include "Plivon/Graphics/PsfFont.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "Plivon/Graphics/PsfFontError.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Unicode.h"

namespace Plivon {

namespace {

constexpr uint8_t psf1Magic[2] = {0x36, 0x04};
constexpr uint8_t psf2Magic[4] = {0x72, 0xb5, 0x4a, 0x86};
constexpr uint8_t psf1Mode512 = 0x01;
constexpr uint8_t psf1ModeHasTable = 0x02;
constexpr uint8_t psf1ModeHasSequences = 0x04;
constexpr uint32_t psf2HasUnicodeTable = 0x01;
constexpr size_t psf2HeaderSize = 32;

std::string text(uint64_t value)
{
    return std::to_string(value);
}

// Reads four bytes from `at`, least significant first; callers ensure at + 3 is inside `bytes`.
// E.g. bytes 01 02 00 00 give 0x201, which is 513.
uint32_t readLE32(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// An empty or too-short input never matches, so callers may test a magic number on any span.
bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

/// An inflate stream of zlib, ended when it goes away.
class GzipInflater {
public:
    GzipInflater()
    {
        // 16 + MAX_WBITS: a gzip wrapper, not a zlib one.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
            throw PsfFontError(PsfFontError::Kind::badCompression, "zlib could not start");
        }
    }
    // Frees zlib's state once the constructor has succeeded, including when inflateAll throws.
    ~GzipInflater() { inflateEnd(&stream_); }
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    /// Inflates the first gzip member of `bytes`, refusing output beyond `cap` bytes (a gzip bomb stops there).
    /// Bytes after the member are ignored, as gzip itself ignores trailing zeros.
    std::vector<uint8_t> inflateAll(std::span<const uint8_t> bytes, size_t cap)
    {
        std::vector<uint8_t> output;
        // zlib's input pointer is not const, but inflate only reads through it.
        stream_.next_in = const_cast<Bytef*>(bytes.data());
        stream_.avail_in = uInt(bytes.size()); // bytes.size() ≤ maxDataSize, checked by the caller
        constexpr size_t chunk = 64 * 1024;
        for (;;) {
            const size_t used = output.size();
            // Checked before each new chunk, so output may exceed cap by at most one 64 KiB chunk
            // before it is refused; the check after the loop catches a stream that ends within
            // that last chunk.
            if (used > cap) {
                throw PsfFontError(PsfFontError::Kind::tooLarge,
                                   "inflates to more than " + text(cap) + " bytes");
            }
            output.resize(used + chunk);
            stream_.next_out = output.data() + used;
            stream_.avail_out = uInt(chunk);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // Trims the chunk to what inflate wrote, since avail_out counts the unused tail.
            output.resize(used + chunk - stream_.avail_out);
            if (status == Z_STREAM_END) {
                break;
            }
            // Z_BUF_ERROR means inflate could make no progress, and Z_OK with all input consumed
            // but output space left means the stream stopped before its end marker; both mean
            // truncated data.
            if (status == Z_BUF_ERROR || (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out != 0)) {
                throw PsfFontError(PsfFontError::Kind::badCompression, "the gzip data ends early");
            }
            if (status != Z_OK) {
                throw PsfFontError(PsfFontError::Kind::badCompression,
                                   stream_.msg != nullptr ? stream_.msg : "zlib status " + std::to_string(status));
            }
        }
        if (output.size() > cap) {
            throw PsfFontError(PsfFontError::Kind::tooLarge, "inflates to more than " + text(cap) + " bytes");
        }
        return output;
    }

private:
    z_stream stream_{};
};

// Mirrors a byte by swapping nibbles, then bit pairs, then single bits: 0x80 becomes 0x01 and 0xC0
// becomes 0x03, so the leftmost (most significant) dot of a bitmap byte ends in bit 0.
uint8_t reversedBits(uint8_t byte)
{
    byte = uint8_t((byte & 0xf0) >> 4 | (byte & 0x0f) << 4);
    byte = uint8_t((byte & 0xcc) >> 2 | (byte & 0x33) << 2);
    return uint8_t((byte & 0xaa) >> 1 | (byte & 0x55) << 1);
}

/// Whether a value of a PSF1 table names a character: never a surrogate half or a non-character.
bool isMappableCodePoint(char32_t codePoint)
{
    // Rejects the surrogate range D800 to DFFF, the two values FFFE and FFFF, and anything above
    // 10FFFF; e.g. 0x41 passes and 0xDC00 fails.
    return codePoint < 0xd800 || (codePoint > 0xdfff && codePoint < 0xfffe) ||
           (codePoint > 0xffff && codePoint <= 0x10ffff);
}

// Returns -1 for any non-hex character, which callers treat as a bad line or as no match.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

/// A .hex font starts with a line of four to six hex digits and a colon.
bool looksLikeHex(std::span<const uint8_t> bytes)
{
    size_t digits = 0;
    // Counting stops at seven digits, enough to tell a six-digit prefix from a longer one: "0041:"
    // has four digits then a colon and matches, while "1234567:" reaches seven and does not.
    while (digits < bytes.size() && digits < 7 && hexDigit(char(bytes[digits])) >= 0) {
        ++digits;
    }
    return digits >= 4 && digits <= 6 && digits < bytes.size() && bytes[digits] == ':';
}

} // namespace

PsfFont PsfFont::parse(std::span<const uint8_t> bytes)
{
    // Checked on the raw bytes, before any inflation; the inflated size is capped separately by
    // the same limit.
    if (bytes.size() > maxDataSize) {
        throw PsfFontError(PsfFontError::Kind::tooLarge,
                           text(bytes.size()) + " bytes, more than the " + text(maxDataSize) + " a font may have");
    }
    constexpr uint8_t gzipMagic[2] = {0x1f, 0x8b};
    if (startsWith(bytes, gzipMagic)) {
        GzipInflater inflater;
        // The inflated buffer only needs to live until parseInflated returns, because each reader
        // copies the bitmaps out of it.
        const std::vector<uint8_t> inflated = inflater.inflateAll(bytes, maxDataSize);
        return parseInflated(inflated);
    }
    return parseInflated(bytes);
}

PsfFont PsfFont::parseInflated(std::span<const uint8_t> bytes)
{
    // Gzip data nested inside gzip matches none of the three tests and is refused as not a PSF
    // font.
    if (startsWith(bytes, psf2Magic)) {
        return parsePsf2(bytes);
    }
    if (startsWith(bytes, psf1Magic)) {
        return parsePsf1(bytes);
    }
    if (looksLikeHex(bytes)) {
        return parseHex(bytes);
    }
    throw PsfFontError(PsfFontError::Kind::notPsf, "no PSF1 or PSF2 magic number");
}

PsfFont PsfFont::parsePsf1(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4) {
        throw PsfFontError(PsfFontError::Kind::truncated, "the PSF1 header is " + text(bytes.size()) + " bytes long");
    }
    const uint8_t mode = bytes[2];
    const uint8_t charSize = bytes[3];
    // Only the three defined mode bits may be set, so any mode above 7 is refused.
    if (mode > (psf1Mode512 | psf1ModeHasTable | psf1ModeHasSequences)) {
        throw PsfFontError(PsfFontError::Kind::badHeader, "unknown PSF1 mode " + text(mode));
    }
    if (charSize == 0) {
        throw PsfFontError(PsfFontError::Kind::badHeader, "glyphs of 0 rows");
    }
    // charSize is a single byte, so up to 255 rows can reach this check; maxHeight limits them to
    // 64.
    if (charSize > maxHeight) {
        throw PsfFontError(PsfFontError::Kind::tooLarge, "glyphs of " + text(charSize) + " rows");
    }

    PsfFont font;
    font.format_ = Format::psf1;
    font.width_ = 8;
    font.height_ = charSize;
    font.bytesPerRow_ = 1;
    // PSF1 glyphs are one byte wide and charSize rows high: 512 glyphs of 16 rows need 8192 bytes
    // after the 4-byte header.
    font.glyphCount_ = (mode & psf1Mode512) != 0 ? 512 : 256;
    font.hasUnicodeTable_ = (mode & (psf1ModeHasTable | psf1ModeHasSequences)) != 0;
    const size_t glyphBytes = size_t(font.glyphCount_) * charSize;
    // bytes.size() is at least 4 here, so the subtraction cannot wrap.
    if (bytes.size() - 4 < glyphBytes) {
        throw PsfFontError(PsfFontError::Kind::truncated, text(font.glyphCount_) + " glyphs need " + text(glyphBytes) +
                                                              " bytes, the file holds " + text(bytes.size() - 4));
    }
    font.bitmaps_.assign(bytes.begin() + 4, bytes.begin() + 4 + ptrdiff_t(glyphBytes));

    if (font.hasUnicodeTable_) {
        // Per glyph: UCS-2 values (little-endian), then sequences each introduced by 0xFFFE, then 0xFFFF.
        size_t at = 4 + glyphBytes;
        for (uint32_t glyph = 0; glyph < font.glyphCount_; ++glyph) {
            bool inSequences = false;
            for (;;) {
                // Written as a difference so that `at` never passes the end: each 16-bit value
                // needs two more bytes.
                if (bytes.size() - at < 2) {
                    throw PsfFontError(PsfFontError::Kind::badUnicodeTable,
                                       "the table ends within the entry of glyph " + text(glyph));
                }
                const char32_t value = char32_t(bytes[at]) | char32_t(bytes[at + 1]) << 8;
                at += 2;
                // 0xFFFF ends the glyph's entry and 0xFFFE starts its sequences; both are tested
                // before the mappability check, which would otherwise refuse them.
                if (value == 0xffff) {
                    break;
                }
                if (value == 0xfffe) {
                    inSequences = true;
                    continue;
                }
                if (!isMappableCodePoint(value)) {
                    throw PsfFontError(PsfFontError::Kind::badUnicodeTable,
                                       "glyph " + text(glyph) + " names the value " + text(value));
                }
                // Sequence values are checked but not mapped, because glyphIndex matches single
                // code points only.
                if (!inSequences) {
                    font.addMapping(value, glyph);
                }
            }
        }
        // Bytes after the last entry are ignored: some fonts carry padding there.
    }
    return font;
}

PsfFont PsfFont::parsePsf2(std::span<const uint8_t> bytes)
{
    if (bytes.size() < psf2HeaderSize) {
        throw PsfFontError(PsfFontError::Kind::truncated, "the PSF2 header is " + text(bytes.size()) + " bytes long");
    }
    const uint32_t version = readLE32(bytes, 4);
    const uint32_t headerSize = readLE32(bytes, 8);
    const uint32_t flags = readLE32(bytes, 12);
    const uint32_t glyphCount = readLE32(bytes, 16);
    const uint32_t charSize = readLE32(bytes, 20);
    const uint32_t height = readLE32(bytes, 24);
    const uint32_t width = readLE32(bytes, 28);

    if (version != 0) {
        throw PsfFontError(PsfFontError::Kind::badHeader, "unknown PSF2 version " + text(version));
    }
    // A larger header is accepted; the glyph data then starts at headerSize and the extra header
    // bytes are skipped.
    if (headerSize < psf2HeaderSize) {
        throw PsfFontError(PsfFontError::Kind::badHeader, "a header size of " + text(headerSize) + " bytes");
    }
    if (headerSize > bytes.size()) {
        throw PsfFontError(PsfFontError::Kind::truncated, "a header of " + text(headerSize) + " bytes in " +
                                                              text(bytes.size()) + " bytes");
    }
    if (glyphCount == 0 || width == 0 || height == 0) {
        throw PsfFontError(PsfFontError::Kind::badHeader, text(glyphCount) + " glyphs of " + text(width) + " × " +
                                                              text(height) + " dots");
    }
    // These caps bound the glyph data: at most 65536 glyphs of 64 rows of 4 bytes each.
    if (glyphCount > maxGlyphCount || width > uint32_t(maxWidth) || height > uint32_t(maxHeight)) {
        throw PsfFontError(PsfFontError::Kind::tooLarge, text(glyphCount) + " glyphs of " + text(width) + " × " +
                                                             text(height) + " dots");
    }
    // Rows are padded to whole bytes: a width of 12 needs 2 bytes per row, so 24 rows require a
    // charSize of 48.
    const uint32_t bytesPerRow = (width + 7) / 8;
    if (charSize != height * bytesPerRow) {
        throw PsfFontError(PsfFontError::Kind::badHeader, "glyph size " + text(charSize) + " for " + text(width) +
                                                              " × " + text(height) + " dots");
    }
    // Both factors are capped above, so the product fits; the sum is checked against the data.
    const uint64_t glyphBytes = uint64_t(glyphCount) * charSize;
    // headerSize ≤ bytes.size() was checked above, so the difference cannot wrap.
    if (bytes.size() - headerSize < glyphBytes) {
        throw PsfFontError(PsfFontError::Kind::truncated, text(glyphCount) + " glyphs need " + text(glyphBytes) +
                                                              " bytes, the file holds " +
                                                              text(bytes.size() - headerSize));
    }

    PsfFont font;
    font.format_ = Format::psf2;
    font.width_ = int(width);
    font.height_ = int(height);
    font.bytesPerRow_ = int(bytesPerRow);
    font.glyphCount_ = glyphCount;
    font.hasUnicodeTable_ = (flags & psf2HasUnicodeTable) != 0;
    const size_t glyphStart = headerSize;
    font.bitmaps_.assign(bytes.begin() + ptrdiff_t(glyphStart), bytes.begin() + ptrdiff_t(glyphStart + glyphBytes));

    if (font.hasUnicodeTable_) {
        // Per glyph: UTF-8 characters, then sequences each introduced by 0xFE, then 0xFF. Neither byte occurs in
        // UTF-8, so the entry is split on them before it is decoded.
        size_t at = glyphStart + size_t(glyphBytes);
        for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
            size_t end = at;
            // Finds the 0xFF that ends this glyph's entry; running out of data first means the
            // table is cut short.
            while (end < bytes.size() && bytes[end] != 0xff) {
                ++end;
            }
            if (end == bytes.size()) {
                throw PsfFontError(PsfFontError::Kind::badUnicodeTable,
                                   "the table ends within the entry of glyph " + text(glyph));
            }
            // The first part holds the glyph's characters, each later part one sequence; all must be UTF-8.
            bool firstPart = true;
            // The loop runs once more after the last 0xFE, and when partEnd reaches end, partStart
            // becomes end + 1 and stops it. An empty entry (at == end) is a single empty part,
            // which decodes to no code points and maps nothing.
            for (size_t partStart = at; partStart <= end;) {
                size_t partEnd = partStart;
                while (partEnd < end && bytes[partEnd] != 0xfe) {
                    ++partEnd;
                }
                const std::string_view part(reinterpret_cast<const char*>(bytes.data() + partStart),
                                            partEnd - partStart);
                const auto codePoints = PlivonKit::Unicode::codePoints(part);
                if (!codePoints) {
                    throw PsfFontError(PsfFontError::Kind::badUnicodeTable,
                                       "the entry of glyph " + text(glyph) + " is not UTF-8");
                }
                // Later parts are sequences: they are decoded only to check their UTF-8 and are
                // not mapped.
                if (firstPart) {
                    for (char32_t codePoint : *codePoints) {
                        font.addMapping(codePoint, glyph);
                    }
                }
                firstPart = false;
                partStart = partEnd + 1;
            }
            // Steps past the 0xFF terminator; bytes after the last glyph's entry are never
            // examined.
            at = end + 1;
        }
    }
    return font;
}

PsfFont PsfFont::parseHex(std::span<const uint8_t> bytes)
{
    // Each line holds a code point of 4 to 6 hex digits, a colon, and 32 hex digits for a glyph 8
    // dots wide or 64 for one 16 dots wide. Every glyph is stored as a 16-row record of 2 bytes
    // per row, so all records share one size.
    constexpr int height = 16;
    PsfFont font;
    font.format_ = Format::hex;
    font.width_ = 16;
    font.height_ = height;
    font.bytesPerRow_ = 2;
    font.hasUnicodeTable_ = true;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t lineNumber = 0;
    for (size_t at = 0; at < data.size();) {
        size_t end = data.find('\n', at);
        if (end == std::string_view::npos) {
            end = data.size();
        }
        std::string_view line = data.substr(at, end - at);
        // After the last line `at` exceeds data.size() and the loop ends; a trailing newline adds
        // no extra line.
        at = end + 1;
        ++lineNumber;
        // Accepts CRLF line endings.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        const size_t colon = line.find(':');
        const std::string_view bitmap = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        // A line without a colon has colon == npos, which is above 6, so the same test refuses it.
        if (colon < 4 || colon > 6 || (bitmap.size() != 32 && bitmap.size() != 64)) {
            throw PsfFontError(PsfFontError::Kind::badHexLine, "line " + text(lineNumber));
        }
        uint32_t codePoint = 0;
        for (char c : line.substr(0, colon)) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                throw PsfFontError(PsfFontError::Kind::badHexLine, "line " + text(lineNumber));
            }
            // There are at most six digits, so the value fits in 24 bits; a value that is not a
            // character still gets a glyph, but no mapping below.
            codePoint = codePoint << 4 | uint32_t(digit);
        }
        // glyphCount_ counts the lines accepted so far, so this refuses the line that would go
        // past the cap.
        if (font.glyphCount_ == maxGlyphCount) {
            throw PsfFontError(PsfFontError::Kind::tooLarge, "more than " + text(maxGlyphCount) + " glyphs");
        }
        const size_t glyphBytes = size_t(height) * size_t(font.bytesPerRow_);
        const size_t bytesPerRow = bitmap.size() / 32; // 1 for a narrow glyph, 2 for a wide one
        font.bitmaps_.resize(font.bitmaps_.size() + glyphBytes, 0);
        uint8_t* glyph = font.bitmaps_.data() + font.bitmaps_.size() - glyphBytes;
        for (size_t i = 0; i < bitmap.size(); i += 2) {
            const int high = hexDigit(bitmap[i]);
            const int low = hexDigit(bitmap[i + 1]);
            if (high < 0 || low < 0) {
                throw PsfFontError(PsfFontError::Kind::badHexLine, "line " + text(lineNumber));
            }
            const size_t byte = i / 2;
            // A narrow glyph's byte goes to the left byte of its row, and the right byte stays
            // zero: with bytesPerRow 1, byte 5 lands at row 5, offset 10. A wide glyph's bytes map
            // straight through, so byte 5 goes to offset 5.
            glyph[byte / bytesPerRow * size_t(font.bytesPerRow_) + byte % bytesPerRow] = uint8_t(high << 4 | low);
        }
        // Stores 8 or 16, which glyphWidth reports so that narrow glyphs use 8 columns although
        // their record holds 16.
        font.glyphWidths_.push_back(uint8_t(8 * bytesPerRow));
        // Unmappable numbers still take a glyph index, so each glyph's index stays equal to the
        // number of accepted lines before it.
        if (isMappableCodePoint(codePoint)) {
            font.addMapping(codePoint, font.glyphCount_);
        }
        ++font.glyphCount_;
    }
    // Reached for an empty file or one with only blank lines.
    if (font.glyphCount_ == 0) {
        throw PsfFontError(PsfFontError::Kind::badHexLine, "no glyph");
    }
    return font;
}

int PsfFont::glyphWidth(uint32_t glyph) const
{
    // PSF fonts leave glyphWidths_ empty, so every glyph reports width_; an out-of-range glyph of
    // a .hex font also gets width_.
    return glyph < glyphWidths_.size() ? glyphWidths_[glyph] : width_;
}

void PsfFont::addMapping(char32_t codePoint, uint32_t glyph)
{
    // The first glyph that names a code point draws it.
    glyphOfCodePoint_.emplace(codePoint, glyph);
}

std::optional<uint32_t> PsfFont::glyphIndex(char32_t codePoint) const
{
    if (!hasUnicodeTable_) {
        // Without a table, only code points 0 to 7F map to themselves, and only when the font has
        // that many glyphs.
        if (codePoint < 0x80 && codePoint < glyphCount_) {
            return uint32_t(codePoint);
        }
        return std::nullopt;
    }
    const auto found = glyphOfCodePoint_.find(codePoint);
    if (found == glyphOfCodePoint_.end()) {
        return std::nullopt;
    }
    return found->second;
}

uint32_t PsfFont::row(uint32_t glyph, int row) const
{
    // An out-of-range glyph or row gives 0, an empty row.
    if (glyph >= glyphCount_ || row < 0 || row >= height_) {
        return 0;
    }
    // Each glyph record is height_ × bytesPerRow_ bytes long, so row r of glyph g starts at (g ×
    // height_ + r) × bytesPerRow_.
    const uint8_t* bytes = bitmaps_.data() + (size_t(glyph) * size_t(height_) + size_t(row)) * size_t(bytesPerRow_);
    uint32_t mask = 0;
    for (int i = 0; i < bytesPerRow_; ++i) {
        // Byte i covers columns 8i to 8i+7, so it is shifted by 8i after mirroring: in a 16-wide
        // row with bytes 80 01, columns 0 and 15 are set, giving the mask 0x8001.
        mask |= uint32_t(reversedBits(bytes[i])) << (8 * i);
    }
    // Clears the padding columns of the last byte: for a width of 12 the mask is ANDed with 0xFFF.
    // A width of 32 skips this step because shifting a 32-bit value by 32 is undefined.
    if (width_ < 32) {
        mask &= (uint32_t(1) << width_) - 1;
    }
    return mask;
}

} // namespace Plivon
