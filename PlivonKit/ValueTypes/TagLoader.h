#pragma once
// Turns the tags of a disc's audio files (one file per track, in track order) into a Metadata.
//
// Each file offers two sources, of which only one is used: its common metadata (title and artist, from
// ID3v2 and RIFF INFO tags of WAVE and AIFF files) when it has any, else its Vorbis comments (FLAC), which
// also give the release title, album artist and date, composers, the ISRC and ReplayGain values.
//
// The loader keeps no state between calls and touches nothing shared, so it runs on any thread; files are
// read one after another and each file's tags are released before the next is read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/ValueTypes/Metadata.h"

namespace PlivonKit {
class FileHandle;
}

namespace PlivonKit::TagLoader {

/// One tag item: its key ("title", "artist" for common items; "vorb/DATE" and the like for Vorbis comments)
/// and its text value, either of which may be absent.
struct Item {
    std::optional<std::string> key;
    std::optional<std::string> value;
};

/// The items of one metadata format; Vorbis comments are the formats whose identifier contains "vorb".
struct Format {
    std::string identifier;
    std::vector<Item> items;
};

/// What one file offers.
struct FileTags {
    std::vector<Item> commonMetadata;
    std::vector<Format> formats;
};

/// The identifier of the Vorbis comment format.
inline constexpr std::string_view vorbisCommentFormat = "org.xiph.vorbis-comment";

/// Reads a file's tags with TagLib, choosing the file type by extension (flac; wav, wave; aif, aiff).
/// Throws FileError when the file cannot be opened (only regular files are), TagLoaderError otherwise.
FileTags readFileTags(const Url& url);
/// The same from `file`, the file at `url` already open (an audio reader's), which is not opened again. TagLib
/// reads through a descriptor of its own on that open file, moving the file position, which FileHandle's
/// positioned reads never use. Throws TagLoaderError, FileError when no descriptor is left.
FileTags readFileTags(const Url& url, const FileHandle& file);

/// The loader over any source of tags (tests pass their own). Errors of `readTags` end the call.
/// A Vorbis date that does not parse writes the error's description as one line to standard output.
Metadata load(const std::vector<Url>& urls, const std::function<FileTags(const Url&)>& readTags);

/// A ReplayGain value: a finite number in C-locale strtod form taking the whole text; a gain may carry
/// the unit "dB" after it, with or without blanks between. Absent for anything else.
std::optional<double> replayGainNumber(std::string_view text, bool isGain);

} // namespace PlivonKit::TagLoader
