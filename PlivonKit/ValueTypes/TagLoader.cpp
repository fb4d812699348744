#include "PlivonKit/ValueTypes/TagLoader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/ValueTypes/AudioDiscDate.h"
#include "PlivonKit/ValueTypes/TagLoaderError.h"

namespace PlivonKit::TagLoader {

namespace {

std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

std::string lowercased(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

/// Title and artist frames of an ID3v2 tag, in frame order. A frame of several values reads as TagLib's
/// own accessors give it: the values joined with " / ".
void appendCommonItems(const TagLib::ID3v2::Tag& tag, std::vector<Item>& items)
{
    for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
        const TagLib::ByteVector id = frame->frameID();
        std::optional<std::string> key;
        if (id == "TIT2") {
            key = "title";
        } else if (id == "TPE1") {
            key = "artist";
        } else {
            continue;
        }
        std::optional<std::string> value;
        if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            value = utf8(text->fieldList().toString(" / "));
        }
        items.push_back({std::move(key), std::move(value)});
    }
}

void appendCommonItems(const TagLib::RIFF::Info::Tag& tag, std::vector<Item>& items)
{
    const auto fields = tag.fieldListMap();
    for (const auto& [id, key] : {std::pair<const char*, const char*>{"INAM", "title"}, {"IART", "artist"}}) {
        auto field = fields.find(id);
        if (field != fields.end()) {
            items.push_back({std::string(key), utf8(field->second)});
        }
    }
}

/// The comments in field-name order (TagLib keeps them by upper-cased name), each name's values in file order.
/// Only items of the same name depend on one another's order, so this gives what file order would.
Format vorbisFormat(const TagLib::Ogg::XiphComment& comment)
{
    Format format{std::string(vorbisCommentFormat), {}};
    for (const auto& [name, values] : comment.fieldListMap()) {
        for (const auto& value : values) {
            format.items.push_back({"vorb/" + utf8(name), utf8(value)});
        }
    }
    return format;
}

enum class FileKind { flac, wave, aiff };

std::optional<FileKind> fileKind(const Url& url)
{
    const std::string extension = lowercased(url.pathExtension());
    if (extension == "flac") {
        return FileKind::flac;
    }
    if (extension == "wav" || extension == "wave") {
        return FileKind::wave;
    }
    if (extension == "aif" || extension == "aiff") {
        return FileKind::aiff;
    }
    return std::nullopt;
}

const char* skippedLeadingCharacters = " \t\n\v\f\r";

/// The C locale, so that the decimal point is "." whatever the process's locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

void printLine(const std::string& text)
{
    // One write per line keeps lines whole when loaders run on several threads.
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<double> replayGainNumber(std::string_view text, bool isGain)
{
    // Leading blanks or control characters would be skipped by strtod; such a value is not a number.
    if (text.empty() || text.front() == '\0' || std::string_view(skippedLeadingCharacters).find(text.front()) !=
                                                     std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text); // strtod needs a terminated text; an embedded NUL ends the number early
    const char* begin = copy.c_str();
    char* end = nullptr;
    const locale_t locale = cLocale();
    const double value = locale ? strtod_l(begin, &end, locale) : std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) {
        return std::nullopt;
    }
    std::string_view rest(end, copy.size() - size_t(end - begin));
    if (isGain) {
        // Taggers write gains with their unit: "+6.02 dB".
        std::string_view unit = rest;
        while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) {
            unit.remove_prefix(1);
        }
        if (lowercased(std::string(unit)) == "db") {
            rest = {};
        }
    }
    if (!rest.empty()) {
        return std::nullopt;
    }
    return value;
}

FileTags readFileTags(const Url& url)
{
    if (!url.isFileURL()) {
        throw TagLoaderError(TagLoaderError::Kind::notAFileURL, url.absoluteString());
    }
    if (!fileKind(url)) {
        throw TagLoaderError(TagLoaderError::Kind::unsupportedFileType, url.lastPathComponent());
    }
    // Open through FileHandle so that only a regular file reaches TagLib (a FIFO would block it).
    return readFileTags(url, FileHandle::openForReading(url.path()));
}

FileTags readFileTags(const Url& url, const FileHandle& file)
{
    const auto kind = fileKind(url);
    if (!kind) {
        throw TagLoaderError(TagLoaderError::Kind::unsupportedFileType, url.lastPathComponent());
    }
    // TagLib gets a descriptor of its own, which its stream closes. It shares the open file, and with it the file
    // position, which TagLib reads from and FileHandle never uses: TagLib starts at the beginning.
    const int descriptor = ::fcntl(file.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        throw FileError(FileError::Kind::openFailed, file.path(), errno);
    }
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw FileError(FileError::Kind::seekFailed, file.path(), error);
    }
    TagLib::FileStream stream(descriptor, true);
    if (!stream.isOpen()) {
        ::close(descriptor);
        throw FileError(FileError::Kind::openFailed, file.path());
    }

    FileTags tags;
    switch (*kind) {
    case FileKind::flac: {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) {
            throw TagLoaderError(TagLoaderError::Kind::unreadableFile, url.lastPathComponent());
        }
        if (file.hasXiphComment()) {
            tags.formats.push_back(vorbisFormat(*file.xiphComment()));
        }
        break;
    }
    case FileKind::wave: {
        TagLib::RIFF::WAV::File file(&stream, false);
        if (!file.isValid()) {
            throw TagLoaderError(TagLoaderError::Kind::unreadableFile, url.lastPathComponent());
        }
        // RIFF INFO first, so that ID3v2, which TagLib prefers too, has the last word.
        if (file.hasInfoTag()) {
            appendCommonItems(*file.InfoTag(), tags.commonMetadata);
        }
        if (file.hasID3v2Tag()) {
            appendCommonItems(*file.ID3v2Tag(), tags.commonMetadata);
        }
        break;
    }
    case FileKind::aiff: {
        TagLib::RIFF::AIFF::File file(&stream, false);
        if (!file.isValid()) {
            throw TagLoaderError(TagLoaderError::Kind::unreadableFile, url.lastPathComponent());
        }
        if (file.hasID3v2Tag()) {
            appendCommonItems(*file.tag(), tags.commonMetadata);
        }
        break;
    }
    }
    return tags;
}

Metadata load(const std::vector<Url>& urls, const std::function<FileTags(const Url&)>& readTags)
{
    ReleaseMetadata release;
    std::vector<TrackMetadata> tracks;
    // Album gain and peak carry over from file to file: one file may hold the gain and another the peak.
    std::optional<double> albumGain;
    std::optional<double> albumPeak;

    for (const auto& url : urls) {
        TrackMetadata track;
        {
            const FileTags tags = readTags(url);
            if (!tags.commonMetadata.empty()) {
                for (const auto& item : tags.commonMetadata) {
                    if (!item.key || !item.value) {
                        continue;
                    }
                    if (*item.key == "title") {
                        track.title = *item.value;
                    } else if (*item.key == "artist") {
                        track.artists.performers = {*item.value};
                    }
                }
            } else {
                std::optional<double> trackGain;
                std::optional<double> trackPeak;
                for (const auto& format : tags.formats) {
                    if (format.identifier.find("vorb") == std::string::npos) {
                        continue;
                    }
                    for (const auto& item : format.items) {
                        if (!item.key || !item.value) {
                            continue;
                        }
                        const std::string& key = *item.key;
                        const std::string& value = *item.value;
                        if (key == "vorb/DATE") {
                            if (!release.initialDate) {
                                try {
                                    release.initialDate = AudioDiscDate::parse(value);
                                } catch (const LocalizedError& error) {
                                    printLine(error.localizedDescription());
                                }
                            }
                        } else if (key == "vorb/ALBUM") {
                            if (!release.title) {
                                release.title = value;
                            }
                        } else if (key == "vorb/ALBUMARTIST") {
                            if (release.artists.performers.empty()) {
                                release.artists.performers = {value};
                            }
                        } else if (key == "vorb/TITLE") {
                            track.title = value;
                        } else if (key == "vorb/ARTIST" || key == "vorb/PERFORMER") {
                            track.artists.performers.insert(value);
                        } else if (key == "vorb/COMPOSER") {
                            track.artists.composers.insert(value);
                        } else if (key == "vorb/ISRC") {
                            track.isrc = value;
                        } else if (key == "vorb/REPLAYGAIN_ALBUM_GAIN") {
                            albumGain = replayGainNumber(value, true);
                        } else if (key == "vorb/REPLAYGAIN_ALBUM_PEAK") {
                            albumPeak = replayGainNumber(value, false);
                        } else if (key == "vorb/REPLAYGAIN_TRACK_GAIN") {
                            trackGain = replayGainNumber(value, true);
                        } else if (key == "vorb/REPLAYGAIN_TRACK_PEAK") {
                            trackPeak = replayGainNumber(value, false);
                        }
                    }
                    if (!release.discReplayGain && albumGain && albumPeak) {
                        release.discReplayGain = ReplayGain{*albumGain, *albumPeak};
                    }
                }
                if (trackGain && trackPeak) {
                    track.replayGain = ReplayGain{*trackGain, *trackPeak};
                }
            }
        }
        tracks.push_back(std::move(track));
    }
    return Metadata{std::move(release), std::move(tracks)};
}

} // namespace PlivonKit::TagLoader

namespace PlivonKit {

Metadata Metadata::loadFromAudioFiles(const std::vector<Url>& urls)
{
    return TagLoader::load(urls, [](const Url& url) { return TagLoader::readFileTags(url); });
}

} // namespace PlivonKit
