// Construction of the WAVE and AIFF readers over test-built files: every header fault, the sample-data search and
// the measuring of the sample data, as one table.

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/SampleDataChunk.h"
#include "PlivonKit/Platform/FileError.h"
#include "tests/AudioFiles/PCMReaderTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

using Case = AudioFileError::Case;

// What a row expects when its file opens: the description, the byte offset where the sample data
// begins, the frame count, and whether any log line starting with "[!] Warning - " appears while
// it opens.
struct Opened {
    AudioFileDescription description;
    uint64_t dataOffset;
    int64_t frameLength;
    bool warnsOfMissingFrames = false;
};

// One table case. The outcome holds either what the opened file must report or the refusal case it
// must throw; the test tells the two apart with std::get_if.
struct HeaderRow {
    std::string name;
    AudioFileType type;
    Bytes bytes;
    std::variant<Opened, Case> outcome;
};

Bytes zeros(size_t count)
{
    return Bytes(count, 0);
}

// Takes the bytes by value, so the caller's buffer keeps its length. Every row here passes a size
// smaller than the file, so the call only cuts.
Bytes truncated(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Starts from a default WaveSpec and applies the optional change. An empty std::function tests
// false, so wave() with no argument returns the defaults unchanged.
WaveSpec wave(std::function<void(WaveSpec&)> change = {})
{
    WaveSpec spec;
    if (change) {
        change(spec);
    }
    return spec;
}

// Works like wave(), but builds on AiffSpec.
AiffSpec aiff(std::function<void(AiffSpec&)> change = {})
{
    AiffSpec spec;
    if (change) {
        change(spec);
    }
    return spec;
}

// The description most rows expect. With 16-bit stereo a frame is 4 bytes, so the 1764 bytes of
// cdData make 441 frames.
const AudioFileDescription cdWave{AudioFileType::wave, 16, 2, 44100.0};
const AudioFileDescription cdAiff{AudioFileType::aiff, 16, 2, 44100.0};

// totalSize counts the 8-byte chunk header, so listChunk(26) holds an 18-byte body and
// listChunk(24) holds a 16-byte body.
Bytes listChunk(size_t totalSize)
{
    return chunk("LIST", zeros(totalSize - 8), false);
}

// Builds every case at once. Each row holds the complete file bytes, built from a spec that is
// changed in place by a lambda.
std::vector<HeaderRow> headerRows()
{
    std::vector<HeaderRow> rows;
    const Bytes cdData = zeros(1764); // 441 frames of 16-bit stereo
    // Moves the name and bytes into the row; the outcome variant is copied.
    auto add = [&](std::string name, AudioFileType type, Bytes bytes, std::variant<Opened, Case> outcome) {
        rows.push_back({std::move(name), type, std::move(bytes), outcome});
    };
    const auto W = AudioFileType::wave;
    const auto A = AudioFileType::aiff;

    // WAVE: layouts that open.
    add("canonical 44-byte header", W, waveFile(wave(), cdData), Opened{cdWave, 44, 441});
    // Chunks after the sample data are neither counted nor played, whatever their size.
    add("LIST of 26 bytes after the data", W, waveFile(wave(), cdData, listChunk(26)), Opened{cdWave, 44, 441});
    // Both LIST sizes give the same result: a chunk after the data moves neither the 44-byte
    // offset nor the 441-frame count.
    add("LIST of 24 bytes after the data", W, waveFile(wave(), cdData, listChunk(24)), Opened{cdWave, 44, 441});
    // The 5-byte body is padded to 6, so the data starts at 44 + 8 + 5 + 1 = 58.
    add("LIST of body 5 before the data (pad byte)", W,
        waveFile(wave([](WaveSpec& s) { s.chunksBeforeData = chunk("LIST", zeros(5), false); }), cdData),
        Opened{cdWave, 58, 441});
    // 600 bytes / (3 bytes × 2 channels) = 100 frames.
    add("24-bit stereo", W, waveFile(wave([](WaveSpec& s) { s.bitsPerSample = 24; }), zeros(600)),
        Opened{{AudioFileType::wave, 24, 2, 44100.0}, 44, 100});
    // 400 bytes / 4 bytes per mono frame = 100 frames.
    add("32-bit mono at 96 kHz", W,
        waveFile(wave([](WaveSpec& s) {
                     s.bitsPerSample = 32;
                     s.channels = 1;
                     s.sampleRate = 96000;
                 }),
                 zeros(400)),
        Opened{{AudioFileType::wave, 32, 1, 96000.0}, 44, 100});
    // A stated size of 0 makes the reader measure to the end of the file: 1764 / 4 = 441 frames,
    // with no warning.
    add("data size 0: the rest of the file", W, waveFile(wave([](WaveSpec& s) { s.dataSize = 0; }), cdData),
        Opened{cdWave, 44, 441});
    // The all-ones size is handled like 0, so no warning is logged.
    add("data size 0xFFFFFFFF: the rest of the file", W,
        waveFile(wave([](WaveSpec& s) { s.dataSize = 0xFFFFFFFF; }), cdData), Opened{cdWave, 44, 441});
    // 5764 bytes are stated but 1764 are present. The reader counts the 441 frames that exist and
    // logs a warning.
    add("data size beyond the file: the frames present", W,
        waveFile(wave([](WaveSpec& s) { s.dataSize = 1764 + 4000; }), cdData), Opened{cdWave, 44, 441, true});
    // The file holds 1763 bytes of the stated 1764. 1763 / 4 gives 440 whole frames; the 3 extra
    // bytes are dropped and a warning is logged.
    add("truncated inside a frame: whole frames only", W,
        truncated(waveFile(wave([](WaveSpec& s) { s.dataSize = 1764; }), cdData), 44 + 1763),
        Opened{cdWave, 44, 440, true});
    // The RIFF size field is never checked against the file.
    add("wrong RIFF size is ignored", W, waveFile(wave([](WaveSpec& s) { s.riffSize = 7; }), cdData),
        Opened{cdWave, 44, 441});
    // The 2-byte body needs no pad, so the offset is 44 + 8 + 2 = 54.
    add("unknown chunk with a non-ASCII identifier is skipped", W,
        waveFile(wave([](WaveSpec& s) {
                     s.chunksBeforeData = chunk("ab\xC3\xA9", zeros(2), false);
                 }),
                 cdData),
        Opened{cdWave, 54, 441});

    // The variants other writers make: an 18-byte format chunk (extra size 0), the extensible format with the PCM
    // subformat (sox and most tools for 24 bits or more than two channels), other chunks before the format chunk.
    add("18-byte fmt chunk", W, waveFile(wave([](WaveSpec& s) { s.fmtBodySize = 18; }), zeros(4)),
        Opened{cdWave, 46, 1});
    // The extensible format chunk has a 40-byte body, so the offset is 12 + 8 + 40 + 8 = 68. 600 /
    // 6 = 100 frames.
    add("extensible PCM, 24-bit stereo", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.bitsPerSample = 24;
                     s.fmtExtension = extensibleExtension(24, 1);
                 }),
                 zeros(600)),
        Opened{{AudioFileType::wave, 24, 2, 44100.0}, 68, 100});
    // 20 valid bits lie left-justified in 24-bit containers, so they are read as 24-bit samples.
    add("extensible PCM, 20 valid bits of 24", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.bitsPerSample = 24;
                     s.fmtExtension = extensibleExtension(20, 1);
                 }),
                 zeros(600)),
        Opened{{AudioFileType::wave, 24, 2, 44100.0}, 68, 100});
    // 68 + a fact chunk of 8 + 4 bytes = 80.
    add("extensible PCM with a fact chunk before the data", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.fmtExtension = extensibleExtension(16, 1);
                     s.chunksBeforeData = chunk("fact", zeros(4), false);
                 }),
                 cdData),
        Opened{cdWave, 80, 441});
    // 44 + a JUNK chunk of 8 + 28 bytes = 80.
    add("JUNK chunk before fmt", W,
        waveFile(wave([](WaveSpec& s) { s.chunksBeforeFmt = chunk("JUNK", zeros(28), false); }), cdData),
        Opened{cdWave, 80, 441});
    // A wrong size in a first 16-byte format chunk never mattered and still does not.
    add("first fmt chunk says 0 bytes", W, waveFile(wave([](WaveSpec& s) { s.fmtSize = 0; }), cdData),
        Opened{cdWave, 44, 441});
    // The offset stays 44 whether the first format chunk states 0 or 30 bytes, so the reader steps
    // over a 16-byte body either way.
    add("first fmt chunk says 30 bytes", W, waveFile(wave([](WaveSpec& s) { s.fmtSize = 30; }), cdData),
        Opened{cdWave, 44, 441});

    // WAVE: refusals.
    add("empty file", W, {}, Case::notPCM);
    // A WAVE file cut inside its header is reported as notPCM, like an empty file. An AIFF file
    // cut the same way is reported as invalidAIFFFile.
    add("20 bytes", W, truncated(waveFile(wave(), cdData), 20), Case::notPCM);
    add("35 bytes", W, truncated(waveFile(wave(), cdData), 35), Case::notPCM);
    // A wrong container or form identifier is refused as invalidWAVEFile, not notPCM.
    add("RIFX in place of RIFF", W, waveFile(wave([](WaveSpec& s) { s.riff = "RIFX"; }), cdData),
        Case::invalidWAVEFile);
    add("AVI in place of WAVE", W, waveFile(wave([](WaveSpec& s) { s.wave = "AVI "; }), cdData),
        Case::invalidWAVEFile);
    // Renaming the format chunk leaves no fmt chunk anywhere before the data, so the file is
    // refused. A JUNK chunk placed before a real fmt chunk still opens.
    add("first chunk not fmt", W, waveFile(wave([](WaveSpec& s) { s.fmt = "LIST"; }), cdData), Case::invalidWAVEFile);
    add("IEEE float", W, waveFile(wave([](WaveSpec& s) { s.audioFormat = 3; }), cdData),
        Case::WAVE_IEEE754floatNotSupported);
    // The extensible code with no extension has no subformat to read, so it is reported as an
    // unknown format.
    add("extensible format", W, waveFile(wave([](WaveSpec& s) { s.audioFormat = 0xFFFE; }), cdData),
        Case::WAVE_UnknownAudioFormat);
    // An extensible file with subformat 3 is refused with the same float case as plain format code
    // 3.
    add("extensible float", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.bitsPerSample = 32;
                     s.fmtExtension = extensibleExtension(32, 3);
                 }),
                 cdData),
        Case::WAVE_IEEE754floatNotSupported);
    add("extensible A-law", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.fmtExtension = extensibleExtension(16, 6);
                 }),
                 cdData),
        Case::WAVE_UnknownAudioFormat);
    add("extensible with a foreign subformat GUID", W,
        waveFile(wave([](WaveSpec& s) {
                     s.audioFormat = 0xFFFE;
                     s.fmtExtension = extensibleExtension(16, 1, false);
                 }),
                 cdData),
        Case::WAVE_UnknownAudioFormat);
    // A data chunk that comes before any fmt chunk is refused; the search does not continue to the
    // fmt chunk behind it.
    add("no fmt chunk before the data", W,
        waveFile(wave([](WaveSpec& s) { s.chunksBeforeFmt = chunk("data", zeros(4), false); }), cdData),
        Case::invalidWAVEFile);
    add("ADPCM", W, waveFile(wave([](WaveSpec& s) { s.audioFormat = 2; }), cdData), Case::WAVE_UnknownAudioFormat);
    // The first 36 bytes end with the fmt chunk (12 + 8 + 16). A LIST chunk follows and then the
    // file ends, so the search reaches the end and reports incorrect, the same case findChunk
    // throws.
    add("no data chunk", W, truncated(waveFile(wave(), cdData), 36) + listChunk(30), Case::incorrect);
    // An empty data chunk makes a WAVE file invalid, yet an AIFF file with zero frames opens.
    add("data chunk header ends the file", W, waveFile(wave(), {}), Case::invalidWAVEFile);
    // A stated size that is not whole frames (1763 of 4-byte frames) is refused. A file that is
    // only cut short of a whole-frame size opens.
    add("data chunk not whole frames", W, waveFile(wave(), zeros(1763)), Case::invalidPCMFile);
    // With size 0 the rest of the file counts, trailing chunk included: 1762 + 24 = 1786 bytes,
    // and 1786 mod 4 = 2, so the data is not whole frames.
    add("data size 0 and the rest not whole frames", W,
        waveFile(wave([](WaveSpec& s) { s.dataSize = 0; }), zeros(1762), listChunk(24)), Case::invalidPCMFile);
    add("8-bit mono", W,
        waveFile(wave([](WaveSpec& s) {
                     s.bitsPerSample = 8;
                     s.channels = 1;
                 }),
                 zeros(100)),
        Case::invalidWAVEFile);
    // None of these depths opens. Among the rows here, only 16-, 24- and 32-bit WAVE files open.
    // The lambda captures bits by reference, but waveFile uses it before the loop moves on.
    for (uint16_t bits : {0, 4, 12, 20, 40, 64}) {
        add("bits " + std::to_string(bits), W, waveFile(wave([&](WaveSpec& s) { s.bitsPerSample = bits; }), cdData),
            Case::invalidWAVEFile);
    }
    // blockAlign is set to 0 along with the channels, so the two fields agree and only the missing
    // channels can cause the refusal.
    add("no channels", W,
        waveFile(wave([](WaveSpec& s) {
                     s.channels = 0;
                     s.blockAlign = 0;
                 }),
                 cdData),
        Case::invalidWAVEFile);
    add("sample rate 0", W, waveFile(wave([](WaveSpec& s) { s.sampleRate = 0; }), cdData), Case::invalidWAVEFile);
    // For 16-bit stereo the block alignment must be 2 × 2 = 4 bytes, not 8.
    add("block alignment disagrees", W, waveFile(wave([](WaveSpec& s) { s.blockAlign = 8; }), cdData),
        Case::invalidWAVEFile);

    // AIFF: layouts that open.
    add("canonical AIFF", A, aiffFile(aiff(), cdData), Opened{cdAiff, 54, 441});
    // The canonical AIFF data starts at 12 + 26 (COMM) + 16 (SSND header, offset and block size) =
    // 54. An SSND offset of 4 moves it to 58.
    add("SSND offset 4", A, aiffFile(aiff([](AiffSpec& s) { s.soundOffset = 4; }), cdData), Opened{cdAiff, 58, 441});
    add("rate bytes 40 0E AC 44", A,
        aiffFile(aiff([](AiffSpec& s) { s.rateBytes = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; }), cdData),
        Opened{cdAiff, 54, 441});
    // Only the top bit of the first rate byte differs from the row above, and the rate still reads
    // as 44100.
    add("sign bit of the rate ignored", A,
        aiffFile(aiff([](AiffSpec& s) { s.rateBytes = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; }), cdData),
        Opened{cdAiff, 54, 441});
    // The fractional rate is kept exactly, not rounded.
    add("fractional rate", A, aiffFile(aiff([](AiffSpec& s) { s.sampleRate = 22050.5; }), cdData),
        Opened{{AudioFileType::aiff, 16, 2, 22050.5}, 54, 441});
    // 300 bytes / 3 bytes per mono frame = 100 frames.
    add("24-bit mono", A,
        aiffFile(aiff([](AiffSpec& s) {
                     s.sampleSize = 24;
                     s.channels = 1;
                 }),
                 zeros(300)),
        Opened{{AudioFileType::aiff, 24, 1, 44100.0}, 54, 100});
    // When COMM states fewer frames than SSND holds, the stated 5 become the length and no warning
    // is logged.
    add("COMM states fewer frames than SSND holds", A, aiffFile(aiff([](AiffSpec& s) { s.frames = 5; }), cdData),
        Opened{cdAiff, 54, 5});
    // When COMM states more frames, the length is what is present, 40 / 4 = 10, and a warning is
    // logged.
    add("COMM states 1000 frames, SSND holds 10", A, aiffFile(aiff([](AiffSpec& s) { s.frames = 1000; }), zeros(40)),
        Opened{cdAiff, 54, 10, true});
    // The chunk after the sound data is not counted as frames even when COMM promises more.
    add("COMM promises more, an ID3 chunk follows SSND", A,
        aiffFile(aiff([](AiffSpec& s) { s.frames = 1000; }), zeros(40), chunk("ID3 ", zeros(400), true)),
        Opened{cdAiff, 54, 10, true});
    // The 3-byte NAME body is padded to 4: 54 + 8 + 3 + 1 = 66.
    add("chunk before SSND", A,
        aiffFile(aiff([](AiffSpec& s) { s.chunksBeforeSound = chunk("NAME", zeros(3), true); }), cdData),
        Opened{cdAiff, 66, 441});
    add("zero frames", A, aiffFile(aiff(), {}), Opened{cdAiff, 54, 0});
    // sox writes a COMT chunk first; other writers put markers and annotations there, or the sound data first.
    add("COMT before COMM", A,
        aiffFile(aiff([](AiffSpec& s) { s.chunksBeforeComm = chunk("COMT", zeros(20), true); }), cdData),
        Opened{cdAiff, 82, 441});
    // MARK takes 8 + 2 bytes and ANNO takes 8 + 5 + 1 pad, 24 in all, so the data starts at 54 +
    // 24 = 78. COMT above takes 8 + 20 = 28, giving 82.
    add("MARK and ANNO before COMM", A,
        aiffFile(aiff([](AiffSpec& s) {
                     s.chunksBeforeComm = chunk("MARK", zeros(2), true) + chunk("ANNO", zeros(5), true);
                 }),
                 cdData),
        Opened{cdAiff, 78, 441});
    // With SSND first, the data follows the FORM header, the SSND header and the two offset
    // fields: 12 + 8 + 8 = 28.
    add("SSND before COMM", A, aiffFile(aiff([](AiffSpec& s) { s.soundBeforeComm = true; }), cdData),
        Opened{cdAiff, 28, 441});
    // A wrong size in a first common chunk never mattered and still does not.
    add("first COMM says 40 bytes", A, aiffFile(aiff([](AiffSpec& s) { s.commSize = 40; }), cdData),
        Opened{cdAiff, 54, 441});

    // AIFF: refusals.
    add("AIFF of 20 bytes", A, truncated(aiffFile(aiff(), cdData), 20), Case::invalidAIFFFile);
    // 37 bytes ends one byte short of the 38 taken by the FORM header and COMM chunk.
    add("AIFF of 37 bytes", A, truncated(aiffFile(aiff(), cdData), 37), Case::invalidAIFFFile);
    add("AIFC", A, aiffFile(aiff([](AiffSpec& s) { s.formType = "AIFC"; }), cdData), Case::AIFCNotSupported);
    add("not FORM", A, aiffFile(aiff([](AiffSpec& s) { s.form = "RIFF"; }), cdData), Case::invalidAIFFFile);
    add("form type WAVE", A, aiffFile(aiff([](AiffSpec& s) { s.formType = "WAVE"; }), cdData), Case::invalidAIFFFile);
    add("NAME chunk before COMM", A, aiffFile(aiff([](AiffSpec& s) { s.comm = "NAME"; }), cdData),
        Case::invalidAIFFFile);
    add("exponent 0", A,
        aiffFile(aiff([](AiffSpec& s) { s.rateBytes = {0, 0, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; }), cdData),
        Case::invalidAIFFFile);
    add("mantissa 0", A, aiffFile(aiff([](AiffSpec& s) { s.rateBytes = {0x40, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0}; }), cdData),
        Case::invalidAIFFFile);
    add("rate overflows", A,
        aiffFile(aiff([](AiffSpec& s) { s.rateBytes = {0x7F, 0xFF, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}; }), cdData),
        Case::invalidAIFFFile);
    add("rate below 1 Hz", A, aiffFile(aiff([](AiffSpec& s) { s.sampleRate = 0.5; }), cdData), Case::invalidAIFFFile);
    add("rate beyond 2^31 Hz", A, aiffFile(aiff([](AiffSpec& s) { s.sampleRate = 1e12; }), cdData),
        Case::invalidAIFFFile);
    // The FORM header and COMM chunk end at byte 38. With only a NAME chunk after them, the search
    // reports incorrect, as the WAVE file without data does.
    add("no SSND", A, truncated(aiffFile(aiff(), cdData), 38) + chunk("NAME", zeros(8), true), Case::incorrect);
    // The file ends after the 8-byte SSND header and 5 of the 8 bytes of its offset fields.
    add("file ends inside the SSND offset fields", A, truncated(aiffFile(aiff(), cdData), 38 + 8 + 5),
        Case::invalidAIFFFile);
    add("8-bit AIFF", A, aiffFile(aiff([](AiffSpec& s) { s.sampleSize = 8; }), cdData), Case::invalidAIFFFile);
    // The signed field also covers a negative size.
    for (int16_t bits : {-16, 0, 12, 20, 48}) {
        add("AIFF bits " + std::to_string(bits), A, aiffFile(aiff([&](AiffSpec& s) { s.sampleSize = bits; }), cdData),
            Case::invalidAIFFFile);
    }
    // With COMM renamed, an SSND chunk alone is not enough to open the file.
    add("SSND but no COMM", A,
        aiffFile(aiff([](AiffSpec& s) {
                     s.comm = "NAME";
                     s.soundBeforeComm = true;
                 }),
                 cdData),
        Case::invalidAIFFFile);
    add("AIFF without channels", A, aiffFile(aiff([](AiffSpec& s) { s.channels = 0; }), cdData),
        Case::invalidAIFFFile);
    return rows;
}

} // namespace

// Each row is written to its own caseN file and opened with openPCM by the row's type. Rows that
// should open are checked for description, length, data offset and warning; rows that should be
// refused are checked for the error case and for what they log.
TEST(PCMHeaders, OpenOrRefuseAsTheHeaderSays)
{
    TempDir dir;
    int index = 0;
    for (const auto& row : headerRows()) {
        SCOPED_TRACE(row.name);
        ScopedLogCapture capture(LogLevel::debug);
        auto path = dir.write("case" + std::to_string(index++) + (row.type == AudioFileType::aiff ? ".aiff" : ".wav"),
                              row.bytes);
        if (const auto* expected = std::get_if<Opened>(&row.outcome)) {
            std::shared_ptr<AudioFile> file;
            try {
                file = openPCM(row.type, path);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "refused: " << error.what();
                continue;
            }
            EXPECT_EQ(file->fileDescription(), expected->description);
            EXPECT_EQ(file->frameLength(), expected->frameLength);
            // The cast to the concrete reader follows row.type, because dataOffset is read from
            // the concrete class.
            uint64_t offset = row.type == AudioFileType::aiff ? static_cast<AIFFAudioFile&>(*file).dataOffset()
                                                               : static_cast<WAVEAudioFile&>(*file).dataOffset();
            EXPECT_EQ(offset, expected->dataOffset);
            // A warning counts only if some captured line starts with the warning prefix. Debug
            // lines are captured too, but they do not set the flag.
            bool warned = false;
            for (const auto& line : capture.lines()) {
                warned = warned || line.starts_with("[!] Warning - ");
            }
            EXPECT_EQ(warned, expected->warnsOfMissingFrames);
        } else {
            auto expectedCase = std::get<Case>(row.outcome);
            try {
                openPCM(row.type, path);
                ADD_FAILURE() << "opened";
            } catch (const AudioFileError& error) {
                // The expected case is turned into an AudioFileError so that the two can be
                // compared by type name. An exception of any other type escapes this catch and
                // fails the test.
                EXPECT_EQ(error.typeName(), AudioFileError(expectedCase).typeName());
            }
            // A refused file writes the opening line but never a releasing one.
            auto lines = capture.lines();
            // Exactly one line: the opening line is logged before the header is checked.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].starts_with("Opening Audio File"));
        }
    }
}

// Missing files and directories surface as FileError for both readers. The AIFF pass reuses the
// .wav names, because openPCM takes the type from its argument, not from the extension.
TEST(PCMHeaders, FileErrorsPassThrough)
{
    TempDir dir;
    for (auto type : {AudioFileType::wave, AudioFileType::aiff}) {
        try {
            openPCM(type, dir / "missing.wav");
            FAIL();
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileError::Kind::noSuchFile);
        }
        // On the second pass the directory already exists; std::filesystem::create_directory then
        // returns false and does not throw.
        std::filesystem::create_directory(dir / "folder.wav");
        try {
            openPCM(type, dir / "folder.wav");
            FAIL();
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileError::Kind::notRegularFile);
        }
    }
}

TEST(PCMHeaders, FindChunkWalksChunkHeaders)
{
    TempDir dir;
    auto open = [&](const Bytes& bytes) { return FileHandle::openForReading(dir.write("f", bytes).string()); };
    WaveSpec spec;
    spec.chunksBeforeData = chunk("LIST", zeros(5), false);
    // The result holds the data offset and the declared size. The WAVE file gives 44 + 8 + 5 + 1 =
    // 58 and 4 bytes; the AIFF file gives 54 + 4 = 58 and 8 bytes.
    EXPECT_EQ(findChunk(open(waveFile(spec, zeros(4))), AudioFileType::wave), (SampleDataChunk{58, 4}));
    AiffSpec aiffSpec;
    aiffSpec.soundOffset = 4;
    EXPECT_EQ(findChunk(open(aiffFile(aiffSpec, zeros(8))), AudioFileType::aiff), (SampleDataChunk{58, 8}));
    // Raw and FLAC files are not searched: an empty file answers 0.
    EXPECT_EQ(findChunk(open({}), AudioFileType::flac), SampleDataChunk{});
    EXPECT_EQ(findChunk(open({}), AudioFileType::raw), SampleDataChunk{});
    try {
        findChunk(open(zeros(40)), AudioFileType::wave); // one empty chunk of identifier "\0\0\0\0", then the end
        FAIL();
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.errorCase(), Case::incorrect);
        EXPECT_EQ(error.localizedDescription(), "Incorrect File");
    }
    // An SSND chunk too small for its own fields states no size.
    Bytes small = aiffFile(AiffSpec{}, zeros(8));
    // The SSND chunk starts at byte 38. Byte 38 + 4 + 3 is the last byte of its big-endian size,
    // so its stated size becomes 4, less than the 8 bytes of its own offset fields.
    small[38 + 4 + 3] = 4;
    EXPECT_EQ(findChunk(open(small), AudioFileType::aiff).declaredSize, std::nullopt);
}

// 5000 empty JUNK chunks, 40000 bytes, are inserted between the fmt chunk (which ends at 36) and
// the data chunk. The data chunk is still there, yet findChunk throws instead of walking every
// header.
TEST(PCMHeaders, ManyEmptyChunksEndTheSearch)
{
    TempDir dir;
    Bytes bytes = waveFile(WaveSpec{}, zeros(4));
    Bytes many;
    Bytes junk = chunk("JUNK", {}, false);
    for (int i = 0; i < 5000; ++i) {
        many.insert(many.end(), junk.begin(), junk.end());
    }
    bytes.insert(bytes.begin() + 36, many.begin(), many.end());
    auto handle = FileHandle::openForReading(dir.write("junk.wav", bytes).string());
    EXPECT_THROW(findChunk(handle, AudioFileType::wave), AudioFileError);
}

// Refusals carry a failure reason that names the fault found in the header: the bit depth, the
// codec, float samples, the channels, the alignment, the AIFF-C form or the rate.
TEST(PCMHeaders, RefusalsOfPlayableLookingFilesSayWhy)
{
    struct Row {
        std::string name;
        AudioFileType type;
        Bytes bytes;
        std::string reason;
    };
    const Bytes data = zeros(1764);
    const std::vector<Row> rows{
        {"8-bit WAVE", AudioFileType::wave, waveFile(wave([](WaveSpec& s) { s.bitsPerSample = 8; }), data),
         "Its samples have 8 bits; only samples of 16, 24 or 32 bits can be played."},
        {"ADPCM", AudioFileType::wave, waveFile(wave([](WaveSpec& s) { s.audioFormat = 2; }), data),
         "Its audio is encoded with Microsoft ADPCM; only uncompressed integer PCM can be played."},
        {"format code 0x1234", AudioFileType::wave, waveFile(wave([](WaveSpec& s) { s.audioFormat = 0x1234; }), data),
         "Its audio is encoded with the codec 0x1234; only uncompressed integer PCM can be played."},
        {"float", AudioFileType::wave, waveFile(wave([](WaveSpec& s) { s.audioFormat = 3; }), data),
         "Its samples are floating-point numbers; only integer PCM samples can be played."},
        {"extensible MP3", AudioFileType::wave,
         waveFile(wave([](WaveSpec& s) {
                      s.audioFormat = 0xFFFE;
                      s.fmtExtension = extensibleExtension(16, 0x55);
                  }),
                  data),
         "Its audio is encoded with MP3; only uncompressed integer PCM can be played."},
        {"WAVE without channels", AudioFileType::wave,
         waveFile(wave([](WaveSpec& s) {
                      s.channels = 0;
                      s.blockAlign = 0;
                  }),
                  data),
         "It states no audio channels."},
        {"block alignment", AudioFileType::wave, waveFile(wave([](WaveSpec& s) { s.blockAlign = 8; }), data),
         "Its block alignment of 8 bytes does not match its channels and bit depth."},
        {"12-bit AIFF", AudioFileType::aiff, aiffFile(aiff([](AiffSpec& s) { s.sampleSize = 12; }), data),
         "Its samples have 12 bits; only samples of 16, 24 or 32 bits can be played."},
        {"AIFF-C", AudioFileType::aiff, aiffFile(aiff([](AiffSpec& s) { s.formType = "AIFC"; }), data),
         "It is an AIFF-C file; only plain AIFF files can be played."},
        {"AIFF rate 0.5 Hz", AudioFileType::aiff, aiffFile(aiff([](AiffSpec& s) { s.sampleRate = 0.5; }), data),
         "Its sample rate of 0.5 Hz cannot be played."},
    };
    // Each row writes its own bytes to f.wav or f.aiff before it opens the file.
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = dir.write(row.type == AudioFileType::aiff ? "f.aiff" : "f.wav", row.bytes);
        try {
            openPCM(row.type, path);
            ADD_FAILURE() << "opened";
        } catch (const AudioFileError& error) {
            // Only the failure reason is compared here; the error case is checked by the table
            // test.
            EXPECT_EQ(error.failureReason(), row.reason);
        }
    }
}
