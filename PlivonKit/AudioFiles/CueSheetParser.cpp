/*
 * Turns the decoded text of a cue sheet into file names, tracks and release metadata in a single
 * forward pass. CueSheet::Parser::parse makes a ParseRun, whose run calls readLine once per line.
 * readLine finds the command word, with or without a REM prefix, splits off a quoted argument and
 * the text after it, dispatches through handlerOf's table, and then finishes the line. Handlers
 * fill a pending track, which finishTrack moves into the track list when a later AUDIO track
 * begins and once more at the end, and release-level values fill a ReleaseMetadata. Structural
 * faults throw CueSheetErrors, while missing or malformed metadata only logs warnings.
 */
#include "PlivonKit/AudioFiles/CueSheetParser.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"
#include "PlivonKit/ValueTypes/AudioDiscDate.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"

namespace PlivonKit {

namespace {

using Class = CueSheetScanner::CharacterClass;
using SyntaxError = CueSheetErrors::SyntaxError;
using IndexError = SyntaxError::IndexError;
using TrackError = SyntaxError::TrackError;

const Logger& parserLogger()
{
    // Built once on first use, and shared by every parse.
    static const Logger logger = Logger::kit("CueSheet+Parser");
    return logger;
}

// Only warnings and errors go above info: valid, ignored and none lines are info-level, which is
// usually off while a sheet loads.
LogLevel logLevelOf(LogStatus status)
{
    switch (status) {
    case LogStatus::warning: return LogLevel::defaultLevel;
    case LogStatus::error: return LogLevel::error;
    default: return LogLevel::info;
    }
}

// One minute in frames. frames() multiplies this by a user-given minute count, so that product is
// checked for overflow.
constexpr int64_t framesPerMinute = 60 * CDDA::framesPerSecond;

// Nearly every sheet is ASCII, whose text needs no Unicode work: it is its own canonical form, and its only white
// space and line breaks are the tab, the space and LF...CR.
bool isASCII(std::string_view text)
{
    // A byte below 0x80 can never be part of a multi-byte UTF-8 sequence, so an all-ASCII text can
    // be handled byte by byte.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Unicode::trimmed, without decoding ASCII.
std::string trimmed(std::string_view text)
{
    // One non-ASCII byte anywhere sends the whole text through Unicode::trimmed.
    if (!isASCII(text)) {
        return Unicode::trimmed(text);
    }
    // '\n' to '\r' covers LF, VT, FF and CR.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

/// Unicode::nfc, without decoding ASCII.
std::string canonicalForm(std::string text)
{
    // Takes the string by value, so an ASCII text is returned without a further copy.
    return isASCII(text) ? text : Unicode::nfc(text);
}

/// Unicode::canonicallyEqual. Two ASCII texts are equal only byte for byte; one of them alone being ASCII is not
/// enough (the Kelvin sign is canonically the letter K).
bool canonicallyEqual(std::string_view a, std::string_view b)
{
    // Byte equality settles it at once. The Unicode comparison runs only when at least one side
    // has a non-ASCII byte, so a "K" and a Kelvin sign can still compare equal.
    return a == b || ((!isASCII(a) || !isASCII(b)) && Unicode::canonicallyEqual(a, b));
}

} // namespace

void logCueSheetLine(int64_t line, LogStatus status, const std::optional<std::string>& title, unsigned level,
                     const std::function<std::string()>& makeText)
{
    logStatusLine(parserLogger(), logLevelOf(status), LogStatus::none, std::nullopt, 0, [&] {
        std::string text = stringPrintf("[Cue Sheet Line %.*ld] ", 3, static_cast<long>(line));
        text += logStatusPrefix(status);
        text += ' ';
        if (title) {
            text += indentedTitle(title, level);
            text += ' ';
        }
        text += makeText();
        return text;
    });
}

// Reads the MM:SS:BB time of an INDEX, PREGAP or POSTGAP line. Minutes may be any non-negative
// integer, seconds must be 0 to 59, and blocks 0 to 74. Each part that is missing or out of range
// throws its own IndexError, carrying the line number.
CueSheet::Parser::Time CueSheet::Parser::scanIndexTime(CueSheetScanner& scanner, int64_t line)
{
    Time time;
    auto minutes = scanner.scanInteger();
    if (!minutes) {
        throw IndexError::InvalidMinute::notFound(line);
    }
    if (*minutes < 0) {
        throw IndexError::InvalidMinute::negative(line);
    }
    time.minutes = *minutes;
    // Both separators must be colons; "02.05.70", for example, throws invalidSeparator after the
    // minutes.
    if (!scanner.scanString(":")) {
        throw IndexError::invalidSeparator(line);
    }
    auto seconds = scanner.scanInteger();
    if (!seconds) {
        throw IndexError::InvalidSecond::notFound(line);
    }
    if (*seconds < 0) {
        throw IndexError::InvalidSecond::negative(line);
    }
    if (*seconds > 59) {
        throw IndexError::InvalidSecond::above59(line);
    }
    time.seconds = *seconds;
    if (!scanner.scanString(":")) {
        throw IndexError::invalidSeparator(line);
    }
    auto blocks = scanner.scanInteger();
    if (!blocks) {
        throw IndexError::InvalidBlock::notFound(line);
    }
    if (*blocks < 0) {
        throw IndexError::InvalidBlock::negative(line);
    }
    if (*blocks > 74) {
        throw IndexError::InvalidBlock::above74(line);
    }
    time.blocks = *blocks;
    return time;
}

// Converts a checked time into frames at 44 100 a second: 00:01:00 gives 44 100. An overflow of
// the total throws invalidFormat for the line.
int64_t CueSheet::Parser::frames(const Time& time, int64_t line)
{
    // Seconds and blocks are in range already; only a huge number of minutes can overflow.
    int64_t rest = time.seconds * CDDA::framesPerSecond + time.blocks * CDDA::framesPerBlock;
    // The minutes are the only part without an upper bound, so only their product and the final
    // sum need overflow checks.
    auto minuteFrames = checkedMul(time.minutes, framesPerMinute);
    auto total = minuteFrames ? checkedAdd(*minuteFrames, rest) : std::nullopt;
    if (!total) {
        throw IndexError::invalidFormat(line);
    }
    return *total;
}

namespace {

/// One parse: the scanner and the working state. Nothing outlives the call.
class ParseRun {
public:
    // The scanner reads the caller's text in place, so that text must outlive the run.
    explicit ParseRun(std::string_view text) : scanner_(text) {}

    CueSheet::Parser::Result run();

private:
    // The track being read, whose TRACK line may not have come yet. Lines before the first TRACK
    // fill it too, and it becomes track 1.
    struct PendingTrack {
        std::vector<CueSheet::Track::Subdivision> subdivisions;
        // Runs parallel to subdivisions, one entry per INDEX line, and is absent where that line
        // has no quoted title.
        std::vector<std::optional<std::string>> chapterTitles;
        std::optional<int64_t> softPregap;
        std::optional<int64_t> softPostgap;
        // Per-track metadata, copied into the Track by finishTrack.
        TrackMetadata record;
    };

    void readLine();
    void finishLine();
    using Handler = void (*)(ParseRun&, const std::string&);
    /// The handler of a command word; null for a command that is not supported.
    static Handler handlerOf(std::string_view command);
    void dispatch(const std::string& command);

    /// `title` and `text` are texts, or functions that build them: nothing is built unless the line's level is
    /// enabled, which it rarely is while a sheet is opened.
    template <typename Title, typename Text>
    void log(LogStatus status, Title&& title, unsigned level, Text&& text) const
    {
        // Checked first, so that neither the title nor the text is built for a disabled level.
        if (!parserLogger().isEnabled(logLevelOf(status))) {
            return;
        }
        std::optional<std::string> titleText;
        // The branch is chosen at compile time, so a lambda title is called while a plain string
        // or nullopt is assigned as it is.
        if constexpr (std::is_invocable_v<Title>) {
            titleText = title();
        } else {
            titleText = title;
        }
        if constexpr (std::is_invocable_v<Text>) {
            // A text lambda is passed straight on, to be called only inside logCueSheetLine's own
            // lambda.
            logCueSheetLine(line_, status, titleText, level, text);
        } else {
            logCueSheetLine(line_, status, titleText, level, [&] { return std::string(text); });
        }
    }
    // The text is the line number and the command, as "12:TITLE".
    void warnMissingArgument(const std::string& command) const
    {
        log(LogStatus::warning, std::nullopt, 0, [&] { return std::to_string(line_) + ":" + command; });
    }
    // Only the line number, as "12"; used when a number argument cannot be read.
    void warnMissingNumber() const
    {
        log(LogStatus::warning, std::nullopt, 0, [&] { return std::to_string(line_); });
    }

    /// The quoted argument, else the rest of the line as it stands.
    std::optional<std::string> valueOrRest();

    void handleFile(const std::string& command);
    void handleTrack();
    void handleIndex();
    void handleSoftGap(bool pregap);
    void handleTitle(const std::string& command);
    void handleCatalog(const std::string& command);
    void handleIsrc(const std::string& command);
    void handleDate(const std::string& command);
    void handleCompilation();
    void handleDiscCount(bool isDiscNumber);
    void handleBonusTracks();
    void handleArtists(const std::string& command);
    void handleReplayGain(const std::string& command);

    void finishTrack();

    CueSheetScanner scanner_;
    // Starts at 1 and is advanced once per line, either in finishLine or on an empty line.
    int64_t line_ = 1;
    // Set by a data track; ends the reading loop after the current line.
    bool stop_ = false;
    std::vector<std::string> filenames_;
    std::vector<CueSheet::Track> tracks_;
    // The number of TRACK lines seen, which each TRACK line's number must equal.
    int64_t trackCounter_ = 0;
    PendingTrack pending_;
    // The track's ReplayGain values, kept apart until finishTrack pairs them; they are cleared at
    // each track.
    std::optional<double> trackGain_;
    std::optional<double> trackPeak_;
    // Paired into the disc's ReplayGain at the end of the run, and only when both were given.
    std::optional<double> albumGain_;
    std::optional<double> albumPeak_;
    ReleaseMetadata release_;

    // The argument forms of the line being read.
    std::optional<std::string> quoted_;
    // The rest of the line after a quoted argument; for a FILE line this is the file type. It is
    // absent when the argument is not quoted.
    std::optional<std::string> tail_;
};

CueSheet::Parser::Result ParseRun::run()
{
    // A leading byte-order mark is consumed so the first command word does not start with it.
    if (scanner_.peek() == U'\uFEFF') {
        scanner_.scanCharacter();
        log(LogStatus::info, std::nullopt, 0, "BOM detected");
    }
    // Stops early after a data track, leaving any lines after it unread.
    while (!scanner_.isAtEnd() && !stop_) {
        readLine();
    }
    if (filenames_.empty()) {
        // Checked before the last track is closed: a sheet without a FILE line is refused even
        // when it has tracks and index points.
        throw CueSheet::Invalid::noAudioFile();
    }
    // Closes the last pending track. Earlier tracks were closed by the AUDIO line of the track
    // that followed them.
    finishTrack();
    if (albumGain_ && albumPeak_) {
        release_.discReplayGain = ReplayGain{*albumGain_, *albumPeak_};
    }
    return CueSheet::Parser::Result{std::move(filenames_), std::move(tracks_), std::move(release_)};
}

// Leaves the scanner at the start of the next line. Empty lines and lines that hold only REM end
// here; every other line ends through finishLine.
void ParseRun::readLine()
{
    scanner_.skipWhitespace();
    size_t start = scanner_.position();
    auto first = scanner_.scanCharacter();
    // A line break straight after the leading white space makes an empty line, which is consumed
    // here, and finishLine is skipped.
    if (first && CueSheetScanner::isMember(Class::lineBreak, *first)) {
        log(LogStatus::ignored, std::nullopt, 0, "Empty line");
        ++line_;
        return;
    }
    // Not a line break, so the character is returned to the scanner and read again as part of the
    // command word.
    scanner_.setPosition(start);

    // "REM" is a prefix, not a word: REMARK leaves the command ARK. REMIXER is a command of its own, though, and
    // like every REM key it works with or without "REM" before it.
    auto command = scanner_.scanUpTo(Class::wordEnd);
    bool remark = false;
    // A word that is not a known command is read again as a possible REM prefix. "REM DATE 1999"
    // gives the command DATE, and "REMARK x" gives ARK, which dispatch logs as not supported.
    // REMIXER is found in the table first, so it is never split.
    if (!(command && handlerOf(*command) != nullptr)) {
        const size_t afterWord = scanner_.position();
        scanner_.setPosition(start);
        remark = scanner_.scanString("REM");
        if (remark) {
            scanner_.skipWhitespace();
            command = scanner_.scanUpTo(Class::wordEnd);
        } else {
            // Neither a known command nor a REM prefix: the position goes back to after the word,
            // and dispatch logs it as unsupported.
            scanner_.setPosition(afterWord);
        }
    }
    // Reached for "REM" followed by nothing usable. The line is finished without any dispatch.
    if (!command) {
        log(LogStatus::ignored, std::nullopt, 0,
            remark ? "The command 'REM' has no following argument" : "Empty or blank line");
        finishLine();
        return;
    }

    // An argument that is not quoted stays unread in the scanner, for handlers that scan numbers
    // or the rest of the line themselves.
    scanner_.skipWhitespace();
    // Cleared for each line, so no handler sees the argument of an earlier line.
    quoted_.reset();
    tail_.reset();
    if (scanner_.peek() == U'"') {
        scanner_.scanCharacter();
        // Text up to the closing quote; the quoted text may contain spaces and commas.
        quoted_ = scanner_.scanUpTo(Class::quoteEnd);
        if (scanner_.peek() == U'"') {
            scanner_.scanCharacter();
        } else {
            // A missing closing quote only warns: the text read so far still counts as the
            // argument.
            log(LogStatus::warning, std::nullopt, 0, "Quote not ended");
        }
        // Only a quoted argument gets a tail. A FILE line's type is found here.
        tail_ = scanner_.scanUpTo(Class::lineBreak);
    }

    dispatch(*command);
    // Handlers never finish the line themselves, so each line is finished exactly once, here.
    finishLine();
}

// Skips what the handler left on the line, consumes one line break, and counts the line.
void ParseRun::finishLine()
{
    scanner_.scanUpTo(Class::lineBreak);
    scanner_.scanCharacter();
    ++line_;
}

// Exact, case-sensitive matches over 23 command names. Captureless lambdas convert to the plain
// function pointer type Handler. readLine also uses the result to decide whether a word is a
// command or a REM prefix.
ParseRun::Handler ParseRun::handlerOf(std::string_view command)
{
    // Tried in this order; the first equal name runs.
    static const std::pair<std::string_view, Handler> table[] = {
        {"TITLE", [](ParseRun& run, const std::string& word) { run.handleTitle(word); }},
        {"CATALOG", [](ParseRun& run, const std::string& word) { run.handleCatalog(word); }},
        {"ISRC", [](ParseRun& run, const std::string& word) { run.handleIsrc(word); }},
        {"DATE", [](ParseRun& run, const std::string& word) { run.handleDate(word); }},
        {"FILE", [](ParseRun& run, const std::string& word) { run.handleFile(word); }},
        {"COMPILATION", [](ParseRun& run, const std::string&) { run.handleCompilation(); }},
        {"DISCNUMBER", [](ParseRun& run, const std::string&) { run.handleDiscCount(true); }},
        {"TOTALDISCS", [](ParseRun& run, const std::string&) { run.handleDiscCount(false); }},
        {"BONUSTRACKS", [](ParseRun& run, const std::string&) { run.handleBonusTracks(); }},
        {"PERFORMER", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"FEATURING", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"SONGWRITER", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"COMPOSER", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"CONDUCTOR", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"REMIXER", [](ParseRun& run, const std::string& word) { run.handleArtists(word); }},
        {"REPLAYGAIN_TRACK_GAIN", [](ParseRun& run, const std::string& word) { run.handleReplayGain(word); }},
        {"REPLAYGAIN_TRACK_PEAK", [](ParseRun& run, const std::string& word) { run.handleReplayGain(word); }},
        {"REPLAYGAIN_ALBUM_GAIN", [](ParseRun& run, const std::string& word) { run.handleReplayGain(word); }},
        {"REPLAYGAIN_ALBUM_PEAK", [](ParseRun& run, const std::string& word) { run.handleReplayGain(word); }},
        {"TRACK", [](ParseRun& run, const std::string&) { run.handleTrack(); }},
        {"INDEX", [](ParseRun& run, const std::string&) { run.handleIndex(); }},
        {"PREGAP", [](ParseRun& run, const std::string&) { run.handleSoftGap(true); }},
        {"POSTGAP", [](ParseRun& run, const std::string&) { run.handleSoftGap(false); }},
    };
    for (const auto& [name, handler] : table) {
        if (command == name) {
            return handler;
        }
    }
    return nullptr;
}

void ParseRun::dispatch(const std::string& command)
{
    // A null handler means the command is not supported; such a line is logged and skipped, never
    // refused.
    if (auto handler = handlerOf(command)) {
        handler(*this, command);
    } else {
        log(LogStatus::ignored, std::nullopt, 0, [&] { return "The command '" + command + "' is not supported."; });
    }
}

// MARK: - Structure

void ParseRun::handleFile(const std::string& command)
{
    // A FILE line without a quoted name cannot be placed, so the whole sheet is refused.
    if (!quoted_) {
        throw SyntaxError::noArgument(line_, command);
    }
    if (!tail_) {
        // The type is missing. The name is still recorded: readers are chosen by extension later, and without
        // it the index points that follow would land in the previous file.
        // A bare warning: the line number says where, and the sheet still loads.
        log(LogStatus::warning, std::nullopt, 0, std::string());
    } else {
        // The type must be exactly WAVE, AIFF or FLAC after trimming, with case kept; "BINARY" or
        // "wave" throw invalidFileType.
        std::string type = trimmed(*tail_);
        if (type != "WAVE" && type != "AIFF" && type != "FLAC") {
            throw SyntaxError::FileError::invalidFileType(line_, *tail_);
        }
        // The file's number in the title is the position the name would take if it were added: the
        // first FILE logs as "Audio File 01".
        log(LogStatus::valid,
            [&] { return stringPrintf("Audio File %02zu - Type: %s", filenames_.size() + 1, type.c_str()); }, 0,
            *quoted_);
    }
    // Consecutive FILE lines naming canonically equal files add the name once, so later index
    // points keep counting in the same file. A name that comes back after another file is added
    // again.
    if (filenames_.empty() || !canonicallyEqual(filenames_.back(), *quoted_)) {
        filenames_.push_back(*quoted_);
    }
}

void ParseRun::handleTrack()
{
    // A quoted TRACK argument is a syntax error; the track number must be bare.
    if (quoted_) {
        throw SyntaxError::general(line_);
    }
    // Counted before the checks, so TRACK numbers must run 01, 02, 03 and so on without gaps or
    // repeats.
    ++trackCounter_;
    auto counterText = [&] { return stringPrintf("%02lld", static_cast<long long>(trackCounter_)); };
    auto number = scanner_.scanInteger();
    using InvalidNumber = TrackError::InvalidNumber;
    if (!number) {
        throw InvalidNumber::notFound(line_);
    }
    if (*number < 0) {
        throw InvalidNumber::negative(line_);
    }
    if (*number == 0) {
        throw InvalidNumber::zero(line_);
    }
    if (*number >= 100) {
        throw InvalidNumber::above99(line_);
    }
    // TRACK 03 right after TRACK 01 fails here, because the counter is 2.
    if (*number != trackCounter_) {
        throw InvalidNumber::inconsistentWithTrackCount(line_);
    }
    scanner_.skipWhitespace();
    auto type = scanner_.scanUpTo(Class::wordEnd);
    if (!type) {
        // Returns without closing the pending track, so the counter has moved on but the points
        // that follow are added to the same pending track.
        log(LogStatus::warning, std::nullopt, 0, std::string()); // a bare warning, as for a FILE line's type
        return;
    }
    if (*type == "AUDIO") {
        // The first AUDIO track finds nothing to close. The pending state has been gathering since
        // the start and becomes track 1.
        if (trackCounter_ >= 2) {
            finishTrack();
        }
        log(LogStatus::valid, [&] { return "Track " + counterText() + " - Type: Audio"; }, 1, "");
        return;
    }
    if (*type == "MODE1/2048" || *type == "MODE1/2352" || *type == "MODE2/2336" || *type == "MODE2/2352"
        || *type == "MODEx/2xxx") {
        // A data track ends the sheet; the pending track becomes the last track.
        log(LogStatus::valid, [&] { return "Track " + counterText() + " - Unsupported Type: " + *type; }, 1, "");
        // The data track itself is never added; the audio track before it stays pending, and run
        // closes it.
        stop_ = true;
        return;
    }
    // Any other type word, in any case other than those listed, refuses the sheet.
    throw TrackError::unknownType(line_, *type);
}

void ParseRun::handleIndex()
{
    // A quoted INDEX argument is a syntax error.
    if (quoted_) {
        throw SyntaxError::general(line_);
    }
    // An INDEX before any TRACK line has no track to belong to, so the sheet is refused.
    if (trackCounter_ == 0) {
        throw IndexError::beforeTrack(line_);
    }
    auto number = scanner_.scanInteger();
    if (!number) {
        throw IndexError::InvalidNumber::notANumber(line_);
    }
    scanner_.skipWhitespace();
    // The time is read, and bounded, before the number is checked, so a bad time is reported
    // first.
    auto time = CueSheet::Parser::scanIndexTime(scanner_, line_);

    std::optional<std::string> chapterTitle;
    // A chapter title needs at least one white-space character between the time and its opening
    // quote.
    if (scanner_.skipWhitespace() > 0 && scanner_.peek() == U'"') {
        scanner_.scanCharacter();
        chapterTitle = scanner_.scanUpTo(Class::quoteEnd);
        if (scanner_.peek() == U'"') {
            scanner_.scanCharacter();
        } else {
            log(LogStatus::warning, std::nullopt, 0, "Quote not ended");
        }
    }

    // Converted before the number checks, so an overflowing time throws invalidFormat ahead of any
    // number error.
    int64_t position = CueSheet::Parser::frames(time, line_);

    auto text = [&] {
        using Subdivision = CueSheet::Track::Subdivision;
        std::string result = "Starts at " + Subdivision::msfText(time.minutes, time.seconds, time.blocks);
        if (chapterTitle) {
            result += " - \u201C" + *chapterTitle + "\u201D";
        }
        return result;
    };

    // The number is checked against the track's subdivisions counting this one; it is a count, not a sequence:
    // INDEX 01 twice passes, and so does INDEX 00 followed by INDEX 02.
    using InvalidNumber = IndexError::InvalidNumber;
    // The position this point would take, counting from 1. INDEX 00, 01, 02 give counts 1, 2, 3,
    // and INDEX 01, 02 give counts 1, 2.
    int64_t count = static_cast<int64_t>(pending_.subdivisions.size()) + 1;
    if (*number < 0) {
        throw InvalidNumber::negative(line_);
    }
    if (*number == 0) {
        // A track whose PREGAP line came before its INDEX 00 is refused; an INDEX 00 followed by a
        // PREGAP is not checked here.
        if (pending_.softPregap) {
            throw AudioDiscError::dummy();
        }
        // INDEX 00 is allowed only as the track's first point.
        if (count != 1) {
            throw IndexError::pregapIndexAfterChapterIndex(line_);
        }
        if (filenames_.empty()) {
            throw IndexError::beforeAudioFile(line_);
        }
        log(LogStatus::valid, "Pregap", 2, text);
    } else if (*number == 1) {
        // INDEX 01 may be the first point, or the second after INDEX 00.
        if (count >= 3) {
            throw InvalidNumber::aboveExpected(line_);
        }
        if (filenames_.empty()) {
            throw IndexError::beforeAudioFile(line_);
        }
        log(LogStatus::valid, "Chapter I", 2, text);
    } else if (*number <= 99) {
        // INDEX n, for n from 2 to 99, is allowed at count n or n + 1. INDEX 02 fits at count 2
        // (after 01) and at count 3 (after 00 and 01).
        if (count != *number && count != *number + 1) {
            throw InvalidNumber::aboveExpected(line_);
        }
        log(LogStatus::valid, [&] { return "Chapter " + romanNumeral(*number); }, 2, text);
    } else {
        throw InvalidNumber::above99(line_);
    }
    // Stores the index of the latest FILE name. The first point of a track is always INDEX 00 or
    // 01, both of which need a file name, so this index is never -1.
    pending_.subdivisions.push_back(CueSheet::Track::Subdivision{static_cast<int>(*number),
                                                                 static_cast<int>(filenames_.size()) - 1, position});
    // Kept parallel to subdivisions, so chapter title i belongs to index point i.
    pending_.chapterTitles.push_back(std::move(chapterTitle));
}

void ParseRun::handleSoftGap(bool pregap)
{
    // PREGAP and POSTGAP take a bare time and never a quoted one.
    scanner_.skipWhitespace();
    auto time = CueSheet::Parser::scanIndexTime(scanner_, line_);
    // A second PREGAP or POSTGAP in the same track replaces the first. Either one given before the
    // first TRACK line belongs to track 1.
    int64_t frames = CueSheet::Parser::frames(time, line_);
    (pregap ? pending_.softPregap : pending_.softPostgap) = frames;
    log(LogStatus::valid, pregap ? "Soft Pregap" : "Soft Postgap", 2,
        [&] { return "Duration " + CueSheet::Track::Subdivision::msfText(time.minutes, time.seconds, time.blocks); });
}

void ParseRun::finishTrack()
{
    // The pending record is moved out whole; fields that were never set stay empty.
    TrackMetadata metadata = std::move(pending_.record);
    // Cleared whatever the record held before.
    metadata.subtitle.reset();
    // One entry for each index point, in the order given.
    metadata.chaptersTitle = std::move(pending_.chapterTitles);
    // A track gain without its peak, or a peak without its gain, is dropped.
    if (trackGain_ && trackPeak_) {
        metadata.replayGain = ReplayGain{*trackGain_, *trackPeak_};
    }
    // The track's index is its position in the list, so the tracks are numbered 0, 1, 2 in the
    // order they were closed.
    tracks_.emplace_back(static_cast<int>(tracks_.size()), std::move(pending_.subdivisions), pending_.softPregap,
                         pending_.softPostgap, std::move(metadata));
    // Resets the pending state, so nothing carries over into the next track.
    pending_ = PendingTrack{};
    trackGain_.reset();
    trackPeak_.reset();
}

// MARK: - Metadata

std::optional<std::string> ParseRun::valueOrRest()
{
    // A quoted value wins. Without quotes, the rest of the line is read from just after the white
    // space following the command.
    if (quoted_) {
        return quoted_;
    }
    // Absent when nothing is left before the line break.
    return scanner_.scanUpTo(Class::lineBreak);
}

void ParseRun::handleTitle(const std::string& command)
{
    // TITLE needs quotes; a bare title only warns and is ignored.
    if (!quoted_) {
        warnMissingArgument(command);
        return;
    }
    // Decided by whether a FILE line has been read, not by the TRACK count: a TITLE between FILE
    // and the first TRACK becomes track 1's title.
    if (filenames_.empty()) {
        release_.title = *quoted_;
        log(LogStatus::valid, "Disc Title", 0, *quoted_);
    } else {
        pending_.record.title = *quoted_;
        log(LogStatus::valid, "Title", 2, *quoted_);
    }
}

void ParseRun::handleCatalog(const std::string& command)
{
    auto value = valueOrRest();
    if (!value) {
        warnMissingArgument(command);
        return;
    }
    // A later CATALOG line replaces an earlier one.
    release_.catalogueNumber = *value;
    log(LogStatus::valid, "Disc Catalog", 0, *value);
}

void ParseRun::handleIsrc(const std::string& command)
{
    // Before the first track there is no track to take it: ignored without a word.
    if (trackCounter_ == 0) {
        return;
    }
    auto value = valueOrRest();
    if (!value) {
        warnMissingArgument(command);
        return;
    }
    pending_.record.isrc = *value;
    log(LogStatus::valid, "Track ISRC", 2, *value);
}

void ParseRun::handleDate(const std::string& command)
{
    auto value = valueOrRest();
    if (!value) {
        warnMissingArgument(command);
        return;
    }
    try {
        // Both dates take the one parsed value, since a cue sheet gives only a single date.
        auto date = AudioDiscDate::parse(*value, line_);
        release_.initialDate = date;
        release_.editionDate = date;
        log(LogStatus::valid, "Release Date", 0, [&] { return date.description(); });
    } catch (const LocalizedError& error) {
        log(LogStatus::warning, std::nullopt, 0, [&] { return error.localizedDescription(); });
    }
}

void ParseRun::handleCompilation()
{
    // Takes no argument; any text after the command is ignored.
    release_.releaseType = ReleaseMetadata::ReleaseType::compilation;
    log(LogStatus::valid, "Release Type", 0, "Compilation");
}

/// A whole text as a decimal integer: an optional sign and digits, nothing else, within 64 bits.
std::optional<int64_t> wholeInteger(const std::string& text)
{
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Parse with the sign attached so that the lowest value fits.
    std::string number(negative ? "-" : "");
    number.append(digits);
    int64_t value = 0;
    auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || rest != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

void ParseRun::handleDiscCount(bool isDiscNumber)
{
    // Only a quoted number counts: REM DISCNUMBER 1 without quotes logs a warning and sets
    // nothing.
    auto value = quoted_ ? wholeInteger(*quoted_) : std::nullopt;
    if (!value) {
        warnMissingNumber();
        return;
    }
    (isDiscNumber ? release_.discNumber : release_.totalDiscs) = *value;
    log(LogStatus::valid, isDiscNumber ? "Disc Number" : "Total Disc", 0, [&] { return std::to_string(*value); });
}

void ParseRun::handleBonusTracks()
{
    // The number of TRACK lines seen so far, which is also the zero-based index of the next track.
    // After two tracks it is 2, and the log shows "Section03".
    release_.firstBonusTrackIndex = trackCounter_;
    // Absent when the line has no quoted title.
    release_.bonusTracksTitle = quoted_;
    log(LogStatus::valid,
        [&] { return stringPrintf("Bonus Tracks Section%02lld", static_cast<long long>(trackCounter_ + 1)); }, 0,
        [&] { return quoted_ ? "'" + *quoted_ + "'" : std::string(); });
}

/// The comma-separated names of an artist list, trimmed, each kept once (of canonically equal names the first).
NameSet distinctNames(const std::string& list)
{
    // Each name is normalised once, and the names enter the set in its own order, so that each insertion compares
    // with the last name only. Inserted as they come, both sides of every comparison the set makes would be
    // normalised again: a hostile line of a million names would stall the load for minutes.
    std::vector<std::pair<std::string, std::string>> pieces; // canonical form, name as written
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        std::string name = trimmed(
            std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        std::string form = canonicalForm(name);
        pieces.emplace_back(std::move(form), std::move(name));
        if (comma == std::string::npos) {
            break;
        }
        // Continues after the comma; a list ending in a comma gives one more, empty, piece.
        start = comma + 1;
    }
    // Stable, so that of canonically equal names the first written is kept, as inserting one by one would.
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    NameSet names;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0 || pieces[i].first != pieces[i - 1].first) {
            // Inserted with an end hint, in ascending canonical order, so each insertion compares
            // with the last element only.
            names.insert(names.end(), std::move(pieces[i].second));
        }
    }
    return names;
}

void ParseRun::handleArtists(const std::string& command)
{
    // A missing or blank quoted list only warns.
    if (!quoted_ || CueSheet::isBlankLine(*quoted_)) {
        warnMissingArgument(command);
        return;
    }
    NameSet names;
    // Without a comma, the trimmed text is taken whole, with no canonical form made and no sort.
    if (quoted_->find(',') == std::string::npos) {
        names.insert(trimmed(*quoted_)); // one name, the common case: nothing to order
    } else {
        names = distinctNames(*quoted_);
    }
    // Artist lines before the first TRACK describe the release, and later ones the pending track.
    bool releaseLevel = trackCounter_ == 0;
    Artists& artists = releaseLevel ? release_.artists : pending_.record.artists;
    struct Role {
        const char* command;
        Artists::Role role;
        const char* releaseTitle;
        const char* trackTitle;
    };
    static const Role roles[] = {
        {"PERFORMER", Artists::Role::performer, "Performer(s)", "Performer(s)"},
        {"FEATURING", Artists::Role::featuring, "Release Featured Artists(s)", "Featured Artists(s)"},
        {"SONGWRITER", Artists::Role::composer, "Release Composer(s)", "Composer(s)"},
        {"COMPOSER", Artists::Role::composer, "Release Composer(s)", "Composer(s)"},
        {"CONDUCTOR", Artists::Role::conductor, "Release Conductor(s)", "Conductor(s)"},
        {"REMIXER", Artists::Role::remixer, "Release Remixers(s)", "Remixers(s)"},
    };
    for (const auto& role : roles) {
        if (command == role.command) {
            auto& set = artists[role.role];
            // Replaces the role's names instead of merging them. SONGWRITER and COMPOSER share the
            // composer role, so whichever comes later wins.
            set = std::move(names);
            log(LogStatus::valid, releaseLevel ? role.releaseTitle : role.trackTitle, releaseLevel ? 0 : 2,
                [&] { return artistCredit(set); });
            return;
        }
    }
}

void ParseRun::handleReplayGain(const std::string& command)
{
    // Reads a bare number from the scanner; a value that does not scan only warns.
    auto value = scanner_.scanDouble();
    if (!value) {
        warnMissingNumber();
        return;
    }
    if (command == "REPLAYGAIN_TRACK_GAIN") {
        // Kept apart until finishTrack pairs the gain with its peak for the track.
        trackGain_ = value;
        log(LogStatus::valid, "Replay Gain", 2, [&] { return stringPrintf("%.2f dB", *value); });
    } else if (command == "REPLAYGAIN_TRACK_PEAK") {
        trackPeak_ = value;
        log(LogStatus::valid, "Peak Amplitude", 2, [&] { return stringPrintf("%.6f", *value); });
    } else if (command == "REPLAYGAIN_ALBUM_GAIN") {
        // Album values persist across tracks; the last one given wins, and run pairs it at the
        // end.
        albumGain_ = value;
        log(LogStatus::valid, "Disc Replay Gain", 0, [&] { return stringPrintf("%.2f dB", *value); });
    } else {
        albumPeak_ = value;
        log(LogStatus::valid, "Disc Peak Amplitude", 0, [&] { return stringPrintf("%.6f", *value); });
    }
}

} // namespace

CueSheet::Parser::Result CueSheet::Parser::parse(std::string_view text)
{
    // Each call uses a fresh ParseRun, so nothing is shared between parses, and errors leave this
    // call unchanged.
    return ParseRun(text).run();
}

} // namespace PlivonKit
