/*
 * Implements CueSheet's loading, its gap and rip-style queries, and its display names. The URL
 * constructor logs the access, decodes the file with TextFileDecoder, hands the text to
 * CueSheet::Parser, and moves the file names, tracks and release metadata out of the parser's
 * result. Any exception from decoding or parsing leaves the constructor, so no sheet is ever made
 * from a partial parse. The queries only read the vectors that the constructors fill.
 */
#include "PlivonKit/AudioFiles/CueSheet.h"

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

// %02lld pads to two digits but never cuts: 123 minutes give "123", and a negative number keeps
// its sign.
std::string CueSheet::Track::Subdivision::msfText(int64_t minutes, int64_t seconds, int64_t blocks)
{
    return stringPrintf("%02lld:%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds),
                        static_cast<long long>(blocks));
}

// Takes its vectors and metadata by value and moves them in. id is default-constructed, which the
// header says draws a fresh Uuid.
CueSheet::Track::Track(int index, std::vector<Subdivision> subdivisions, std::optional<int64_t> fakePregap,
                       std::optional<int64_t> fakePostgap, std::optional<TrackMetadata> metadata)
    : index(index), subdivisions(std::move(subdivisions)), fakePregap(fakePregap), fakePostgap(fakePostgap),
      metadata(std::move(metadata))
{
}

namespace {

const Logger& cueSheetLogger()
{
    // A function-local static, built once on first use; it logs under the "CueSheet" category.
    static const Logger logger = Logger::kit("CueSheet");
    return logger;
}

} // namespace

CueSheet::CueSheet(const Url& url) : url(url)
{
    // Written before anything can fail.
    cueSheetLogger().log(LogLevel::info, [&] { return "Accessing Cue Sheet File: '" + url.lastPathComponent() + "'"; });
    // Throws when the URL is not a file URL or the file cannot be read; the parser is then never
    // called.
    auto decoded = TextFileDecoder::decodeWithEncoding(url);
    // The decoded text is stored before the parse, and the parser reads it from this member.
    contents = std::move(decoded.text);
    textEncoding = std::move(decoded.encoding);
    // Parse errors leave the constructor unchanged, so the partly set members are destroyed along
    // with the object.
    auto result = Parser::parse(contents);
    filenames = std::move(result.filenames);
    tracks = std::move(result.tracks);
    metadata = std::move(result.metadata);
}

CueSheet::CueSheet(Url url, std::string contents, std::vector<std::string> filenames, std::vector<Track> tracks,
                   std::optional<ReleaseMetadata> metadata)
    : url(std::move(url)), contents(std::move(contents)), filenames(std::move(filenames)), tracks(std::move(tracks)),
      metadata(std::move(metadata))
{
}

bool CueSheet::hasNoncompliantGaps() const
{
    // Index 0 is the first track, whose soft pregap is allowed; its soft postgap is not.
    for (size_t i = 0; i < tracks.size(); ++i) {
        // Two examples: a PREGAP on track 2 returns true, and a PREGAP on track 1 alone returns
        // false.
        if (tracks[i].fakePostgap || (i > 0 && tracks[i].fakePregap)) {
            return true;
        }
    }
    return false;
}

// Zero file names also give files; only exactly one file name gives range.
CueSheet::RipStyle CueSheet::ripStyle() const { return filenames.size() == 1 ? RipStyle::range : RipStyle::files; }

std::optional<int64_t> CueSheet::firstTrackFakePregap() const
{
    // A sheet made from parts may have no tracks; a loaded one always has at least one.
    if (tracks.empty()) {
        return std::nullopt;
    }
    return tracks.front().fakePregap;
}

// A line break counts as white space too when Unicode::isWhitespace says so; the ASCII loop treats
// it as non-blank.
bool CueSheet::isBlankLine(std::string_view text)
{
    // ASCII needs no decoding: its only white space is the space and the tab.
    for (char c : text) {
        // At the first byte of 0x80 or above, the rest of the text is judged by decoding it.
        if (static_cast<unsigned char>(c) >= 0x80) {
            break;
        }
        if (c != ' ' && c != '\t') {
            // Any ASCII byte other than a space or a tab, met before the first non-ASCII byte,
            // settles the answer without decoding the text.
            return false;
        }
    }
    // Reached for all-blank ASCII text and for text that holds non-ASCII bytes. An empty text
    // decodes to no code points and so counts as blank.
    auto points = Unicode::codePoints(text);
    if (!points) {
        // Text that is not valid UTF-8 is not blank.
        return false;
    }
    for (char32_t c : *points) {
        if (!Unicode::isWhitespace(c)) {
            return false;
        }
    }
    return true;
}

std::string CueSheet::displayName(RipStyle style)
{
    // Returns the string key itself, since this code has no table to look it up in.
    return style == RipStyle::range ? "kPKCueSheet_RipStyle_Range" : "kPKCueSheet_RipStyle_Multi";
}

std::string CueSheet::displayName(Track::PregapType type)
{
    switch (type) {
    case Track::PregapType::none: return "kPKCueSheetPregapType_None";
    case Track::PregapType::prepended: return "kPKCueSheetPregapType_Prepended";
    case Track::PregapType::appended: return "kPKCueSheetPregapType_Appended";
    case Track::PregapType::noncompliant: return "kPKCueSheetPregapType_Noncompliant";
    case Track::PregapType::fake: return "kPKCueSheetPregapType_Fake";
    }
    // Empty for a value outside the five enumerators.
    return "";
}

} // namespace PlivonKit
