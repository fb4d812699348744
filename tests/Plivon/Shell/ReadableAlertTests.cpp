// Every error a person can meet, as the alert (or the AccurateRip panel) words it: sentences without the program's
// own names (no "Type.case", no camelCase word, no placeholder), positions in the player's time format. One table
// row per error case that can reach an alert, then the sheets a user meets in practice, opened for real.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <FLAC/stream_decoder.h>

#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Plivon/DiscPanels/AccurateRipVerification.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/OpenTarget.h"
#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/FLACError.h"
#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Playback/AudioDiscPlayerError.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/CueSheetErrors.h"
#include "PlivonKit/ValueTypes/TagLoaderError.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/AudioFixtures.h"

using namespace PlivonTest;
using namespace PlivonKit;

namespace {

// One case of the table. The error is held as an exception_ptr so that errors of unrelated types
// fit in one vector and can be handed, as they are, to AlertText::forError and
// AccurateRipVerification::describe, which both take one.
struct Row {
    // Shown by SCOPED_TRACE when a check on this row fails, so it only has to tell the rows apart.
    std::string name;
    std::exception_ptr error;
};

// Wraps an error value of any type in an exception_ptr through std::make_exception_ptr, pairing it
// with the row's name.
template <typename Error>
Row row(std::string name, Error error)
{
    return {std::move(name), std::make_exception_ptr(std::move(error))};
}

// Builds the table of error cases. Enum cases are reached by counting an int from 0 up to a named
// last case, so each loop assumes its cases are numbered without gaps from 0 with that case last;
// a case placed after it is left out of the table.
std::vector<Row> alertErrors()
{
    using namespace CueSheetErrors;
    using Index = SyntaxError::IndexError;
    using Track = SyntaxError::TrackError;
    using File = SyntaxError::FileError;
    std::vector<Row> rows;

    // The cue sheet as a whole and its lines.
    for (auto kind : {Invalid::Case::general, Invalid::Case::notAFileURL, Invalid::Case::noAudioFile,
                      Invalid::Case::noAudioTrack}) {
        // The name carries the case's numeric value, because the enum can't be printed as text.
        rows.push_back(row("CueSheet.Invalid " + std::to_string(int(kind)), Invalid(kind)));
    }
    // The line number 3 is only there so that messages which quote a line have one to quote.
    rows.push_back(row("SyntaxError.general", SyntaxError::general(3)));
    // Two command words, so a message that names the missing argument is checked with more than
    // one word.
    rows.push_back(row("SyntaxError.noArgument FILE", SyntaxError::noArgument(3, "FILE")));
    rows.push_back(row("SyntaxError.noArgument TITLE", SyntaxError::noArgument(3, "TITLE")));
    for (int kind = 0; kind <= int(Index::Case::pregapIndexAfterChapterIndex); ++kind) {
        rows.push_back(row("IndexError " + std::to_string(kind), Index(Index::Case(kind), 4)));
    }
    // The number, minute, second and block faults of an INDEX line each have their own sub-cases,
    // and each sub-case gets its own row.
    for (int kind = 0; kind <= int(Index::InvalidNumber::Case::above99); ++kind) {
        rows.push_back(row("IndexError.InvalidNumber " + std::to_string(kind),
                           Index::InvalidNumber(Index::InvalidNumber::Case(kind), 4)));
    }
    for (int kind = 0; kind <= int(Index::InvalidMinute::Case::negative); ++kind) {
        rows.push_back(row("IndexError.InvalidMinute " + std::to_string(kind),
                           Index::InvalidMinute(Index::InvalidMinute::Case(kind), 4)));
    }
    for (int kind = 0; kind <= int(Index::InvalidSecond::Case::above59); ++kind) {
        rows.push_back(row("IndexError.InvalidSecond " + std::to_string(kind),
                           Index::InvalidSecond(Index::InvalidSecond::Case(kind), 4)));
    }
    for (int kind = 0; kind <= int(Index::InvalidBlock::Case::above74); ++kind) {
        rows.push_back(row("IndexError.InvalidBlock " + std::to_string(kind),
                           Index::InvalidBlock(Index::InvalidBlock::Case(kind), 4)));
    }
    // A track type the sheet can't play, given as the sheet wrote it.
    rows.push_back(row("TrackError.unknownType", Track::unknownType(5, "BINARY")));
    rows.push_back(row("TrackError.noType", Track::noType(5)));
    rows.push_back(row("TrackError.invalid", Track::invalid(5)));
    for (int kind = 0; kind <= int(Track::InvalidNumber::Case::inconsistentWithTrackCount); ++kind) {
        rows.push_back(row("TrackError.InvalidNumber " + std::to_string(kind),
                           Track::InvalidNumber(Track::InvalidNumber::Case(kind), 5)));
    }
    rows.push_back(row("FileError.unknownAudioFormat", File::unknownAudioFormat(6)));
    rows.push_back(row("FileError.invalidFileName", File::invalidFileName(6)));
    rows.push_back(row("FileError.invalidFileType", File::invalidFileType(6, " BINARY")));
    rows.push_back(row("FileError.emptyFileType", File::emptyFileType(6)));
    // Both read failures of a text file, the second also naming the encoding it tried.
    rows.push_back(row("TextFileReadError.tooLarge", TextFileReadError(TextFileReadError::Kind::tooLarge, "a.cue")));
    rows.push_back(row("TextFileReadError.inapplicableEncoding",
                       TextFileReadError(TextFileReadError::Kind::inapplicableEncoding, "a.cue", "ASCII")));

    // The disc.
    rows.push_back(row("AudioDiscError.audioFileNotFound", AudioDiscError::audioFileNotFound("a.wav")));
    rows.push_back(row("AudioDiscError.cueSheetFileNotFound", AudioDiscError::cueSheetFileNotFound("a.cue")));
    // faultsOf rejects the words "Dummy" and "Placeholder", so the alert for this case has to be
    // worded without either.
    rows.push_back(row("AudioDiscError.dummy", AudioDiscError::dummy()));
    rows.push_back(row("AudioDiscError.directoryDoesntExist", AudioDiscError::directoryDoesntExist()));
    rows.push_back(row("AudioDiscError.noAudioFileInDirectory", AudioDiscError::noAudioFileInDirectory()));
    rows.push_back(row("AudioDiscError.innacurateDisc", AudioDiscError::innacurateDiscFromMultiplePregapOrPostgap()));
    rows.push_back(row("AudioDiscError.tooManyChannels", AudioDiscError::tooManyChannels("a.wav")));
    // Every kind of disc-data fault, up to inconsistentBitDepth, each naming the same audio file.
    for (int kind = 0; kind <= int(AudioDiscDataError::Kind::inconsistentBitDepth); ++kind) {
        rows.push_back(row("AudioDiscDataError " + std::to_string(kind),
                           AudioDiscDataError(AudioDiscDataError::Kind(kind), "a.wav")));
    }
    // A web URL in place of a file path, as the case's name asks for.
    rows.push_back(row("TagLoaderError.notAFileURL",
                       TagLoaderError(TagLoaderError::Kind::notAFileURL, "https://example.org/a.flac")));
    rows.push_back(row("TagLoaderError.unsupportedFileType",
                       TagLoaderError(TagLoaderError::Kind::unsupportedFileType, "a.mp3")));
    rows.push_back(row("TagLoaderError.unreadableFile", TagLoaderError(TagLoaderError::Kind::unreadableFile, "a.flac")));

    // The audio files.
    for (int kind = 0; kind <= int(AudioFileError::Case::incorrect); ++kind) {
        rows.push_back(row("AudioFileError " + std::to_string(kind), AudioFileError(AudioFileError::Case(kind))));
        rows.push_back(row("AudioFileError " + std::to_string(kind) + ", with a reason",
                           AudioFileError(AudioFileError::Case(kind), "Its format chunk is too short.")));
    }
    // The FLAC cases paired with libFLAC status values; several cases appear with more than one
    // status, because the wording may follow the status.
    const std::vector<std::pair<std::string, FLACError>> flac{
        {"initFailed", FLACError::initFailed(FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)},
        {"initFailed, memory", FLACError::initFailed(FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR)},
        {"metadataProcessingFailed", FLACError::metadataProcessingFailed(FLAC__STREAM_DECODER_END_OF_STREAM)},
        {"seekFailed", FLACError::seekFailed(FLAC__STREAM_DECODER_SEEK_ERROR)},
        {"decodingError, sync", FLACError::decodingError(FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)},
        {"decodingError, header", FLACError::decodingError(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER)},
        {"decodingError, checksum", FLACError::decodingError(FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)},
        {"readFailed, end", FLACError::readFailed(FLAC__STREAM_DECODER_END_OF_STREAM)},
        {"readFailed, aborted", FLACError::readFailed(FLAC__STREAM_DECODER_ABORTED)},
        {"decoderAllocationFailed", FLACError::decoderAllocationFailed()},
        {"missingStreamInfo", FLACError::missingStreamInfo()},
        {"invalidStreamInfo", FLACError::invalidStreamInfo()},
        {"notFLAC", FLACError::notFLAC()},
    };
    // Each FLAC case is checked as it is and again after namingFile, which gives the form that
    // names a file.
    for (const auto& [name, error] : flac) {
        rows.push_back(row("FLACError." + name, error));
        rows.push_back(row("FLACError." + name + ", named", error.namingFile("a.flac")));
    }
    // Every file-error kind, up to endOfFile, each with the same path and the number 5.
    for (int kind = 0; kind <= int(FileError::Kind::endOfFile); ++kind) {
        rows.push_back(row("FileError " + std::to_string(kind), FileError(FileError::Kind(kind), "/music/a.wav", 5)));
    }
    rows.push_back(row("NotACueSheetError", Plivon::NotACueSheetError("/music/notes.txt")));

    // The player and the sound device.
    rows.push_back(row("AudioDiscPlayerError.audioUnreadable",
                       AudioDiscPlayerError::makeAudioUnreadable("a.flac", "0:10.00",
                                                                 FLACError::seekFailed(FLAC__STREAM_DECODER_SEEK_ERROR)
                                                                     .localizedDescription())));
    // With an empty file name and an empty cause, the message must still read as a whole sentence.
    // Positions here are in the player's minutes:seconds.hundredths form, which faultsOf accepts.
    rows.push_back(row("AudioDiscPlayerError.audioUnreadable, no file",
                       AudioDiscPlayerError::makeAudioUnreadable("", "1:02.50", "")));
    rows.push_back(row("AudioDiscPlayerError.audioEndsEarly",
                       AudioDiscPlayerError::makeAudioEndsEarly("a.flac", "3:10.25", "4:00.00")));
    // No end position: the form used for the last file of a disc.
    rows.push_back(row("AudioDiscPlayerError.audioEndsEarly, the last file",
                       AudioDiscPlayerError::makeAudioEndsEarly("a.flac", "3:10.25", std::nullopt)));
    rows.push_back(row("AudioDiscPlayerError.notConfigured", AudioDiscPlayerError(AudioDiscPlayerError::notConfigured)));
    // The causes in these rows are quoted from a sound system and begin with its name and a colon;
    // sentenceFaultsOf ignores everything after the first colon, and faultsOf lets that name
    // through.
    rows.push_back(row("AudioDiscPlayerError.soundServerLost",
                       AudioDiscPlayerError::makeSoundServerLost("PulseAudio: Connection terminated")));
    rows.push_back(row("AudioDiscPlayerError.soundOutputGone",
                       AudioDiscPlayerError::makeSoundOutputGone("PulseAudio: Entity killed")));
    rows.push_back(row("AudioDiscPlayerError.outputNotStarted",
                       AudioDiscPlayerError::makeOutputNotStarted("PortAudio: Device unavailable")));
    rows.push_back(row("AudioEngineError.startFailed", AudioEngineError::startFailed("Connection refused")));
    rows.push_back(row("AudioEngineError.deviceUnavailable",
                       AudioEngineError::deviceUnavailable("PortAudio: Device unavailable")));
    rows.push_back(row("AudioEngineError.noOutput", AudioEngineError::noOutput("PulseAudio: No such entity")));
    rows.push_back(row("AudioEngineError.unsupportedFormat", AudioEngineError::unsupportedFormat({44100, 0})));
    // A standard exception that isn't one of the program's own, so forError and describe have to
    // word it as well.
    rows.push_back({"std::bad_alloc", std::make_exception_ptr(std::bad_alloc())});

    // AccurateRip, as its panel words the failure of a verification.
    rows.push_back(row("AccurateRip.ChecksumError", AccurateRip::ChecksumError::invalidAudioDiscTOC()));
    // Every database case, up to transportError. The HTTP and transport cases carry a status or a
    // cause, so they are built by their factories with 503 and a host message; all other cases are
    // built from the case alone.
    for (int kind = 0; kind <= int(AccurateRip::DatabaseError::Case::transportError); ++kind) {
        using Database = AccurateRip::DatabaseError;
        const auto error = Database::Case(kind) == Database::Case::httpError        ? Database::httpError(503)
                           : Database::Case(kind) == Database::Case::transportError ? Database::transportError(
                                                                                          "Could not resolve host")
                                                                                    : Database(Database::Case(kind));
        rows.push_back(row("AccurateRip.DatabaseError " + std::to_string(kind), error));
    }
    return rows;
}

/// The text without what it quotes (file names, command words), which may look like anything.
QString withoutQuotes(QString text)
{
    // Removes each span in curly double quotes, so a quoted file name such as “myTrack_1.flac” is
    // never counted as an identifier.
    text.remove(QRegularExpression(QStringLiteral("\u201C[^\u201D]*\u201D")));
    // A single-quoted span counts only when no letter touches either quote, so the apostrophes in
    // "couldn't" or "isn't" are never read as quote marks; a span can't cross a line break.
    // Example: in "type 'BINARY' can't", only 'BINARY' goes.
    text.remove(QRegularExpression(QStringLiteral("(?<![A-Za-z])'[^'\\n]*'(?![A-Za-z])")));
    return text;
}

/// What makes a text unreadable to a person, empty when nothing does.
QStringList faultsOf(const QString& text)
{
    QStringList faults;
    // The generic wording that names an error by its type in parentheses.
    if (text.contains(QStringLiteral("couldn't be completed. ("))) {
        faults.append(QStringLiteral("the generic form"));
    }
    // Quoted text is removed first, so nothing inside a quotation can trip the rules below.
    const QString bare = withoutQuotes(text);
    // Product names and units keep their capitals.
    static const QStringList names{QStringLiteral("AccurateRip"), QStringLiteral("MiB"), QStringLiteral("PortAudio"),
                                   QStringLiteral("PulseAudio")};
    // A lowercase letter directly followed by a capital inside one word: "invalidAudioDiscTOC"
    // matches, while "WAVE" or "FLAC" don't, since they have no lowercase letter in them.
    // "AccurateRip" and "MiB" match too, hence the list of names.
    auto camel = QRegularExpression(QStringLiteral("\\b[A-Za-z]*[a-z][A-Z][A-Za-z]*\\b")).globalMatch(bare);
    while (camel.hasNext()) {
        const QString word = camel.next().captured();
        if (!names.contains(word)) {
            faults.append(QStringLiteral("the identifier ") + word);
        }
    }
    // The rules are, in order, a word joined by an underscore ("WAVE_UnknownAudioFormat"), a
    // capitalised word with a dot and letters right after it ("FLACError.seekFailed"), an angle
    // bracket, and the two placeholder words. A sentence ending in "FLAC. Its" passes, because a
    // space follows the dot. Only the first match of each rule is reported.
    for (const char* pattern : {"\\b\\w+_\\w+\\b", "\\b[A-Z][A-Za-z]*\\.[A-Za-z]+", "<|>", "Placeholder|Dummy"}) {
        const auto match = QRegularExpression(QString::fromLatin1(pattern)).match(bare);
        if (match.hasMatch()) {
            faults.append(QStringLiteral("the token ") + match.captured());
        }
    }
    // A cue sheet's own notation is shown as an example; a position reads as minutes, seconds and hundredths.
    QString positions = bare;
    // Removed first, so that an explanation may still show the notation itself as an example.
    positions.remove(QStringLiteral("as in 03:25:10"));
    // Three numbers joined by colons, such as 00:10:00, are the cue sheet's
    // minutes:seconds:blocks; the player writes 0:10.00, and that doesn't match, since the digits
    // after its colon are followed by a dot.
    const auto blocks = QRegularExpression(QStringLiteral("\\b\\d+:\\d\\d:\\d\\d\\b")).match(positions);
    if (blocks.hasMatch()) {
        faults.append(QStringLiteral("the position ") + blocks.captured());
    }
    return faults;
}

/// What keeps an alert's title from reading as a sentence: a title in Title Case ("Invalid WAVE File"); empty when
/// nothing does. A capital after the first word starts only a name or a unit; words in capitals (WAVE, FLAC) are
/// names, and what follows a colon is a cause quoted from elsewhere (a system's message).
QStringList sentenceFaultsOf(const QString& title)
{
    QStringList faults;
    // Only the part before the first colon is checked: "The audio output couldn't be started:
    // Connection refused" is judged on "The audio output couldn't be started".
    const QString bare = withoutQuotes(title).section(QLatin1Char(':'), 0, 0);
    static const QStringList names{QStringLiteral("AccurateRip"), QStringLiteral("PulseAudio"),
                                   QStringLiteral("MusicBrainz"), QStringLiteral("Plivon"), QStringLiteral("Hz")};
    // Splits on anything that is neither a letter nor an apostrophe, so "couldn't" stays one word.
    const QStringList words = bare.split(QRegularExpression(QStringLiteral("[^A-Za-z']+")), Qt::SkipEmptyParts);
    // Starts from the second word, because the first word of a sentence is capitalised anyway.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        // A capital followed by a lowercase letter. Words in capitals and single letters pass.
        // Example: "Invalid WAVE File" gives Invalid, WAVE and File, and only File is reported.
        if (word.size() > 1 && word.at(0).isUpper() && word.at(1).isLower() && !names.contains(word)) {
            faults.append(QStringLiteral("the capitalised word ") + word);
        }
    }
    return faults;
}

// Only the message text is held to the sentence rule; both texts are held to faultsOf, and an
// empty informative text passes it.
void expectReadable(const Plivon::AlertText& alert, const std::string& name)
{
    SCOPED_TRACE(name);
    EXPECT_FALSE(alert.messageText.trimmed().isEmpty());
    EXPECT_TRUE(alert.messageText.at(0).isUpper()) << alert.messageText.toStdString();
    const QStringList sentence = sentenceFaultsOf(alert.messageText);
    EXPECT_TRUE(sentence.isEmpty()) << sentence.join(", ").toStdString() << " in: " << alert.messageText.toStdString();
    const QStringList message = faultsOf(alert.messageText);
    const QStringList informative = faultsOf(alert.informativeText);
    EXPECT_TRUE(message.isEmpty()) << message.join(", ").toStdString() << " in: " << alert.messageText.toStdString();
    EXPECT_TRUE(informative.isEmpty()) << informative.join(", ").toStdString()
                                       << " in: " << alert.informativeText.toStdString();
}

// Checks the rules themselves, a sample they must catch against one they must let through, so that
// a loosened or over-strict pattern shows up here and not as a puzzling failure in the tables.
TEST(ReadableAlerts, TheRulesCatchWhatTheyAreFor)
{
    EXPECT_FALSE(faultsOf("The operation couldn't be completed. (CueSheet.Invalid.noAudioFile)").isEmpty());
    EXPECT_FALSE(faultsOf("Something failed (FLACError.seekFailed).").isEmpty());
    EXPECT_FALSE(faultsOf("invalidAudioDiscTOC").isEmpty());
    EXPECT_FALSE(faultsOf("Unknown WAVE_UnknownAudioFormat").isEmpty());
    EXPECT_FALSE(faultsOf("<AudioDiscError Placeholder>").isEmpty());
    EXPECT_FALSE(faultsOf("Couldn't be read at 00:10:00.").isEmpty());
    // Passes only because the underscore name sits inside curly quotes and the position is in the
    // player's form.
    EXPECT_TRUE(faultsOf("The audio file \u201CmyTrack_1.flac\u201D couldn't be read at 0:10.00.").isEmpty());
    // The quoted type is removed, and the cue notation after "as in" is allowed.
    EXPECT_TRUE(faultsOf("The file type 'BINARY' can't be played, as in 03:25:10.").isEmpty());
    EXPECT_TRUE(faultsOf("The AccurateRip database didn't answer in time.").isEmpty());
}

TEST(ReadableAlerts, TheTitleRuleCatchesTitleCase)
{
    EXPECT_FALSE(sentenceFaultsOf("Invalid WAVE File").isEmpty());
    EXPECT_FALSE(sentenceFaultsOf("Inaccurate Disc").isEmpty());
    EXPECT_TRUE(sentenceFaultsOf("The audio file isn't a valid WAVE file.").isEmpty());
    EXPECT_TRUE(sentenceFaultsOf("The audio output couldn't be started: Connection refused").isEmpty());
    // "My Song" is in curly quotes, so its capitals don't count.
    EXPECT_TRUE(sentenceFaultsOf("The file \u201CMy Song.flac\u201D couldn't be opened as FLAC audio.").isEmpty());
    EXPECT_TRUE(sentenceFaultsOf("The AccurateRip database didn't answer in time.").isEmpty());
}

// Each error is worded twice: as an alert, and as the string describe gives. That string is
// wrapped in an AlertText with an empty informative text, so both sets of words go through the
// same checks.
TEST(ReadableAlerts, EveryErrorThatReachesAnAlertReadsAsASentence)
{
    for (const Row& row : alertErrors()) {
        expectReadable(Plivon::AlertText::forError(row.error), row.name);
        // The AccurateRip panel shows the same words after its "Verification failed: ".
        expectReadable({QString::fromStdString(Plivon::AccurateRipVerification::describe(row.error)), QString()},
                       row.name + " (AccurateRip panel)");
    }
}

// Each sheet is written beside every audio file the rows name and opened through the shell
// delegate, as a person opens a file. Exactly one alert must follow, its message as written in the
// row; an empty informative text in a row means only its readability is checked.
TEST(ReadableAlerts, TheSheetsAndFilesUsersMeetOpenedForReal)
{
    struct Sheet {
        const char* name;
        std::string text;
        QString message;
        QString informative;
    };
    const std::vector<Sheet> sheets{
        {"empty", "", "The cue sheet names no audio file.",
         "A cue sheet needs a FILE line with the name of the audio file its tracks are in. This file has none: it may "
         "be empty, or not a cue sheet at all."},
        {"random bytes", std::string("\x7f\x45\x4c\x46\x02\x01\x01 not a sheet\n\x01\x02"),
         "The cue sheet names no audio file.", {}},
        {"a BINARY data file",
         "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n\nFILE \"data.bin\" BINARY\n"
         "  TRACK 02 MODE1/2352\n",
         "The cue sheet has an error on line 5.",
         "The file type 'BINARY' can't be played: the type of a FILE line must be WAVE, AIFF or FLAC."},
        {"TRACK 01 then 03",
         "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n",
         "The cue sheet has an error on line 4.",
         "Track numbers must count up from 01 without gaps, and this TRACK line's number is not the next one."},
        {"a file that is not FLAC", "FILE \"broken.flac\" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "The file \u201Cbroken.flac\u201D couldn't be opened as FLAC audio.",
         "Its FLAC header is missing or damaged: the file may not be FLAC audio, or may be cut short."},
        {"a WAVE file of another codec", "FILE \"mp3.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "The WAVE file's audio format can't be played.", {}},
        {"a WAVE file named .flac", "FILE \"wave.flac\" FLAC\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "The file \u201Cwave.flac\u201D couldn't be opened as FLAC audio.",
         "It isn't FLAC audio: it doesn't begin with a FLAC header."},
        {"a WAVE file without its header", "FILE \"short.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "The audio file is too short to be a WAVE file.", {}},
        {"an index beyond the audio",
         "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 09:00:00\n",
         "The disc couldn't be opened.", {}},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        // A new directory for each sheet, so no file is carried over from one row to the next.
        TempDir dir;
        // The audio file that most sheets name, discFrames frames long.
        writeSparseWave(dir, "audio.wav", discFrames);
        // Begins with the FLAC stream marker, then plain text where its header should be.
        dir.write("broken.flac", "fLaC but nothing a decoder can read");
        WaveSpec mp3;
        // A WAVE format code that the row for this file expects to be refused as a format that
        // can't be played.
        mp3.audioFormat = 0x55;
        // 400 zero bytes of sample data.
        dir.write("mp3.wav", waveFile(mp3, Bytes(400, 0)));
        // Sound, not silence: in its samples libFLAC finds frame sync codes, and so a stream without a header.
        dir.write("wave.flac", waveFile(WaveSpec{}, encodeSamples(samplePattern(44100, 2, 16), 2, false)));
        // The length is given because the literal holds NUL bytes; built from the pointer alone,
        // the string would stop at the first one.
        dir.write("short.wav", std::string("RIFF\x10\0\0\0WAVE", 12));
        dir.write("Disc.cue", sheet.text);
        // A new harness for each sheet, so its list of alerts starts empty and the count of one
        // holds for each row.
        ShellHarness shell;
        shell.delegate->openDiscURL(urlOf(dir / "Disc.cue"));
        ASSERT_TRUE(shell.deliverDiscs());
        // Exactly one alert: an error reported twice also fails here.
        ASSERT_EQ(shell.desktop.alerts.size(), 1u);
        const Plivon::AlertText& alert = shell.desktop.alerts[0];
        EXPECT_EQ(alert.messageText, sheet.message);
        // The informative text is compared only when the row gives one.
        if (!sheet.informative.isEmpty()) {
            EXPECT_EQ(alert.informativeText, sheet.informative);
        }
        expectReadable(alert, sheet.name);
    }
}

} // namespace
