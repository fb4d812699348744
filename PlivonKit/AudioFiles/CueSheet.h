#pragma once
// A parsed cue sheet: the audio file names as written, the tracks with their index points and soft gaps, and the
// release metadata. Made by loading a file (decode, then parse); an immutable value afterwards that holds no open
// file. File names stay as written until the disc model locates them beside the sheet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/Platform/Uuid.h"
#include "PlivonKit/ValueTypes/CueSheetErrors.h"
#include "PlivonKit/ValueTypes/ReleaseMetadata.h"
#include "PlivonKit/ValueTypes/TrackMetadata.h"

namespace PlivonKit {

class CueSheet {
public:
    using Invalid = CueSheetErrors::Invalid;
    class Parser; // CueSheetParser.h

    /// How the disc was ripped. Nothing in the player reads it.
    enum class RipStyle : uint8_t {
        range, ///< the whole disc in one audio file; "kPKCueSheet_RipStyle_Range"
        files, ///< several audio files (or none); "kPKCueSheet_RipStyle_Multi"
    };

    struct Track {
        /// Kinds of pregap. Nothing assigns or reads them; they carry display names only.
        enum class PregapType : uint8_t {
            none,         ///< "kPKCueSheetPregapType_None"
            prepended,    ///< "kPKCueSheetPregapType_Prepended"
            appended,     ///< "kPKCueSheetPregapType_Appended"
            noncompliant, ///< "kPKCueSheetPregapType_Noncompliant"
            fake,         ///< "kPKCueSheetPregapType_Fake"
        };

        /// One index point.
        struct Subdivision {
            int index = 0;          ///< the INDEX number: 0 pregap, 1 start of the track, 2... chapters
            int audioFileIndex = 0; ///< position in `CueSheet::filenames` of the file the point lies in
            int64_t position = 0;   ///< offset from the start of that file, in frames at 44 100 per second

            /// The three numbers, each "%02d", joined by colons: 2, 5, 70 give "02:05:70"; -1 gives "-1".
            static std::string msfText(int64_t minutes, int64_t seconds, int64_t blocks);

            bool operator==(const Subdivision&) const = default;
        };

        /// Draws a new `id`.
        Track(int index, std::vector<Subdivision> subdivisions, std::optional<int64_t> fakePregap,
              std::optional<int64_t> fakePostgap, std::optional<TrackMetadata> metadata);

        Uuid id;
        int index = 0; ///< zero-based position in the sheet
        std::vector<Subdivision> subdivisions;
        std::optional<int64_t> fakePregap;  ///< soft pregap (PREGAP), in frames; absent when none
        std::optional<int64_t> fakePostgap; ///< soft postgap (POSTGAP), in frames; absent when none
        std::optional<TrackMetadata> metadata;

        int number() const { return index + 1; }

        bool operator==(const Track&) const = default;
    };

    /// Loads a cue sheet file: decodes its text (TextFileDecoder) and parses it. Throws what those throw,
    /// unchanged: TextFileDecoderError for a URL that is not a file URL, FileError or TextFileReadError when the
    /// file cannot be read, the parser's errors for a text it rejects. Logs under "CueSheet".
    explicit CueSheet(const Url& url);

    /// A sheet from parts, with a new `id`.
    CueSheet(Url url, std::string contents, std::vector<std::string> filenames, std::vector<Track> tracks,
             std::optional<ReleaseMetadata> metadata);

    Uuid id; ///< new at every load
    Url url;
    std::string contents; ///< the whole decoded text
    /// The encoding the text was read in (TextFileDecoder's name, as "WINDOWS-1252"); empty for a sheet made from
    /// parts. File names are looked for by their bytes in it too, as archives made on Windows unpack them.
    std::string textEncoding;
    std::vector<std::string> filenames;
    std::vector<Track> tracks;
    std::optional<ReleaseMetadata> metadata; ///< always present in a loaded sheet

    /// True when any track has a soft postgap, or a track other than the first has a soft pregap: the disc
    /// model plays only the first track's soft pregap (as the disc's pregap) and refuses such sheets.
    bool hasNoncompliantGaps() const;
    /// `range` for exactly one file name, else `files`.
    RipStyle ripStyle() const;
    /// The first track's soft pregap; absent without tracks.
    std::optional<int64_t> firstTrackFakePregap() const;

    /// True when the text holds nothing but whitespace (no line breaks), or nothing at all.
    static bool isBlankLine(std::string_view text);

    /// The display name (no string table here: the key itself).
    static std::string displayName(RipStyle style);
    static std::string displayName(Track::PregapType type);

    /// What stands for the type "public.cue-sheet" (plain text) on this platform.
    static constexpr std::string_view mimeType = "application/x-cue";
    static constexpr std::string_view fileExtension = "cue";

    bool operator==(const CueSheet&) const = default;
};

} // namespace PlivonKit
