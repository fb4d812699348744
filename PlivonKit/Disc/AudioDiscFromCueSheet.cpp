// Building a disc from a cue sheet: locating its audio files beside it, laying out the cues and assembling the
// disc. Runs on the caller's thread; the file-system tests and header reads block it (the application builds on a
// worker, AudioDiscBuild).

#include "PlivonKit/Disc/AudioDiscFromCueSheet.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>

#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/FolderListing.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"
#include "PlivonKit/ValueTypes/LogStatus.h"

namespace PlivonKit {

namespace {

const Logger& discLogger()
{
    static const Logger logger = Logger::kit("AudioDisc");
    return logger;
}

void logInfo(const std::optional<std::string>& title, const std::string& text)
{
    logStatusLine(discLogger(), LogLevel::info, LogStatus::none, title, 0, [&] { return text; });
}

void logNotFound(const Url& url)
{
    logStatusLine(discLogger(), LogLevel::error, LogStatus::error, std::nullopt, 0,
                  [&] { return "'" + url.lastPathComponent() + "' Not Found"; });
}

/// Only a regular file (or a link to one) counts: a folder, FIFO or device named like an audio file is not found,
/// and stat() never waits on a FIFO the way opening it would.
bool isRegularFile(const Url& url)
{
    std::error_code error;
    return std::filesystem::is_regular_file(url.path(), error);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

bool hasControlCharacter(std::string_view text)
{
    for (char32_t c : Unicode::codePointsReplacingInvalid(text)) {
        if (Unicode::isControl(c)) {
            return true;
        }
    }
    return false;
}

/// The path components of a name from a cue sheet, taken below the sheet's folder: a leading "/" does not make it
/// absolute, and "." adds nothing. Absent for a name that would leave the folder or names nothing.
std::optional<std::vector<std::string_view>> componentsInsideFolder(std::string_view name)
{
    if (hasControlCharacter(name)) {
        return std::nullopt;
    }
    std::vector<std::string_view> components;
    for (std::string_view piece : split(name, '/')) {
        if (piece == "..") {
            return std::nullopt;
        }
        if (piece != ".") {
            components.push_back(piece);
        }
    }
    if (components.empty()) {
        return std::nullopt;
    }
    return components;
}

} // namespace

namespace AudioDiscFromCueSheet {

std::optional<int64_t> framesAtSampleRate(int64_t cueSheetFrames, double sampleRate)
{
    if (sampleRate == static_cast<double>(CDDA::framesPerSecond)) {
        return cueSheetFrames;
    }
    if (!std::isfinite(sampleRate) || sampleRate <= 0) {
        return std::nullopt;
    }
    // The magnitude is at most 2^63 and a whole rate below 2^53, so the product fits 128 bits exactly.
    using Wide = unsigned __int128;
    const Wide magnitude = unsignedMagnitude(cueSheetFrames);
    const Wide divisor = CDDA::framesPerSecond;
    Wide scaled = 0;
    if (double whole = 0; std::modf(sampleRate, &whole) == 0 && sampleRate < 0x1p53) {
        scaled = (magnitude * static_cast<uint64_t>(sampleRate) * 2 + divisor) / (2 * divisor);
    } else {
        long double exact = std::round(static_cast<long double>(magnitude) * sampleRate / CDDA::framesPerSecond);
        if (!(exact < 0x1p63L)) {
            return std::nullopt;
        }
        scaled = static_cast<Wide>(exact);
    }
    if (scaled > static_cast<Wide>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
    }
    const auto frames = static_cast<int64_t>(scaled);
    return cueSheetFrames < 0 ? -frames : frames;
}

uint32_t artificialPregapFrameLength(const CueSheet& cueSheet, double sampleRate)
{
    auto pregap = cueSheet.firstTrackFakePregap();
    if (!pregap) {
        return 0;
    }
    auto frames = framesAtSampleRate(*pregap, sampleRate);
    if (!frames) {
        throw AudioDiscError::dummy();
    }
    auto length = checkedCast<uint32_t>(*frames);
    if (!length) {
        throw AudioDiscError::dummy();
    }
    return *length;
}

Layout layOut(const CueSheet& cueSheet, const std::vector<int64_t>& fileLengths, double sampleRate)
{
    if (fileLengths.size() != cueSheet.filenames.size()) {
        throw AudioDiscError::dummy();
    }
    Layout layout;
    layout.artificialPregapFrameLength = artificialPregapFrameLength(cueSheet, sampleRate);

    auto addCue = [&](int64_t keyFrame, int64_t trackIndex, int64_t subdivision, std::optional<std::string> title) {
        AudioCue cue;
        cue.index = static_cast<int64_t>(layout.cues.size());
        cue.keyFrame = keyFrame;
        cue.trackIndex = trackIndex;
        cue.subdivision = subdivision;
        cue.title = std::move(title);
        layout.cues.push_back(std::move(cue));
    };

    if (cueSheet.firstTrackFakePregap()) {
        addCue(0, 0, 0, std::nullopt);
    }

    // The frame at which each file starts in the disc's stream.
    std::vector<int64_t> fileStarts;
    fileStarts.reserve(fileLengths.size());
    int64_t start = layout.artificialPregapFrameLength;
    for (int64_t length : fileLengths) {
        fileStarts.push_back(start);
        auto next = checkedAdd(start, length);
        if (!next) {
            throw AudioDiscError::dummy();
        }
        start = *next;
    }

    std::vector<TrackMetadata> trackRecords;
    trackRecords.reserve(cueSheet.tracks.size());
    for (size_t t = 0; t < cueSheet.tracks.size(); ++t) {
        const CueSheet::Track& track = cueSheet.tracks[t];
        const auto& subdivisions = track.subdivisions;
        for (size_t k = 0; k < subdivisions.size(); ++k) {
            const auto& subdivision = subdivisions[k];
            if (subdivision.audioFileIndex < 0 ||
                static_cast<size_t>(subdivision.audioFileIndex) >= fileStarts.size()) {
                throw AudioDiscError::dummy();
            }
            // The sheet counts 75 blocks a second whatever the audio's rate; the disc counts the audio's frames.
            auto offset = framesAtSampleRate(subdivision.position, sampleRate);
            auto keyFrame = offset ? checkedAdd(*offset, fileStarts[static_cast<size_t>(subdivision.audioFileIndex)])
                                   : std::nullopt;
            if (!keyFrame) {
                throw AudioDiscError::dummy();
            }
            // Chapter titles are listed by the point's position in the track, so INDEX 01 after an INDEX 00 takes
            // the second title; a pregap never has one.
            std::optional<std::string> title;
            if (subdivision.index != 0 && track.metadata && k < track.metadata->chaptersTitle.size()) {
                title = track.metadata->chaptersTitle[k];
            }
            addCue(*keyFrame, static_cast<int64_t>(t), subdivision.index, std::move(title));
        }
        trackRecords.push_back(track.metadata.value_or(TrackMetadata{}));
    }

    layout.metadata.release = cueSheet.metadata;
    layout.metadata.tracks = std::move(trackRecords);
    return layout;
}

} // namespace AudioDiscFromCueSheet

Url AudioDisc::locateAudioFile(const std::string& fileName, const Url& cueSheetURL, const std::string& sheetEncoding)
{
    {
        std::error_code error;
        if (!std::filesystem::exists(cueSheetURL.path(), error)) {
            throw AudioDiscError::cueSheetFileNotFound(cueSheetURL.lastPathComponent());
        }
    }

    // Rips made on Windows name their files with a full path; only its last component can lie beside the sheet.
    auto pieces = split(fileName, '\\');
    if (pieces.empty()) {
        throw AudioDiscError::audioFileNotFound(fileName);
    }
    std::string name(pieces.back());
    auto components = componentsInsideFolder(name);
    if (pieces.size() > 1 && !hasControlCharacter(name)) {
        logInfo("Filename by ignoring Windows filepath", name);
    }
    if (!components) {
        throw AudioDiscError::audioFileNotFound(name);
    }

    // Appended one component at a time below the folder: a name with forward slashes reaches into subfolders,
    // never above or beside the folder.
    const Url folder = cueSheetURL.deletingLastPathComponent();
    auto below = [&](const std::vector<std::string_view>& pieces) {
        Url url = folder;
        for (std::string_view piece : pieces) {
            url = url.appendingPathComponent(piece);
        }
        return url;
    };
    const Url candidate = below(*components);
    // A sheet in a legacy encoding names its files by their bytes in it, and archives made on Windows unpack the
    // files under those bytes ("caf\xE9.wav" for "café.wav"): they are looked for when the decoded name is missing.
    std::optional<Url> candidateAsBytes;
    if (auto bytes = TextFileDecoder::encodedBytes(name, sheetEncoding); bytes && *bytes != name) {
        if (auto byteComponents = componentsInsideFolder(*bytes)) {
            candidateAsBytes = below(*byteComponents);
        }
    }

    // The name as written, else the same name in another letter case (a sheet written on a system that ignores
    // case): a folder is listed only when a name in it is missing.
    std::map<std::string, FolderListing> listings;
    auto lookUp = [&](const Url& wanted) -> std::optional<FolderListing::Match> {
        if (isRegularFile(wanted)) {
            return FolderListing::Match{wanted, false};
        }
        const Url wantedFolder = wanted.deletingLastPathComponent();
        const auto& listing = listings.try_emplace(wantedFolder.path(), wantedFolder).first->second;
        return listing.find(wanted.lastPathComponent());
    };
    auto find = [&](const Url& wanted, const std::optional<Url>& wantedAsBytes) -> std::optional<Url> {
        const std::string quoted = "'" + wanted.lastPathComponent() + "'";
        if (auto match = lookUp(wanted)) {
            logInfo(std::nullopt, match->otherCase ? quoted + " Found as '" + match->url.lastPathComponent() +
                                                         "' (letter case differs)"
                                                   : quoted + " Found");
            return match->url;
        }
        if (wantedAsBytes) {
            if (auto match = lookUp(*wantedAsBytes)) {
                logInfo(std::nullopt, quoted + " Found by its bytes in " + sheetEncoding);
                return match->url;
            }
        }
        logNotFound(wanted);
        return std::nullopt;
    };
    if (auto found = find(candidate, candidateAsBytes)) {
        return *found;
    }

    // The sheet may name the file as it was before it was converted to another format.
    static constexpr std::string_view extensions[] = {"flac", "wav", "aif", "aiff"};
    const std::string ownExtension = candidate.pathExtension();
    for (std::string_view extension : extensions) {
        if (extension == ownExtension) {
            continue;
        }
        auto withExtension = [&](const Url& url) {
            return url.deletingPathExtension().appendingPathExtension(extension);
        };
        logInfo(std::nullopt, "Trying With '" + std::string(extension) + "' Extension");
        std::optional<Url> alternativeAsBytes;
        if (candidateAsBytes) {
            alternativeAsBytes = withExtension(*candidateAsBytes);
        }
        if (auto found = find(withExtension(candidate), alternativeAsBytes)) {
            return *found;
        }
    }
    throw AudioDiscError::audioFileNotFound(candidate.lastPathComponent());
}

AudioDisc AudioDisc::initFromCueSheet(const CueSheet& cueSheet, Opening opening, std::stop_token stop)
{
    if (cueSheet.hasNoncompliantGaps()) {
        throw AudioDiscError::innacurateDiscFromMultiplePregapOrPostgap();
    }
    if (cueSheet.tracks.empty()) {
        throw AudioDiscError::dummy();
    }
    logInfo("New audio disc from cue sheet", cueSheet.url.lastPathComponent());

    std::vector<Url> audioFileURLs;
    audioFileURLs.reserve(cueSheet.filenames.size());
    for (const std::string& fileName : cueSheet.filenames) {
        if (stop.stop_requested()) {
            throw AudioDiscError::cancelled();
        }
        audioFileURLs.push_back(locateAudioFile(fileName, cueSheet.url, cueSheet.textEncoding));
    }
    OpenedAudioFiles files = openAudioFiles(audioFileURLs, opening, {}, stop);
    std::vector<int64_t> lengths;
    lengths.reserve(files.entries.size());
    for (const auto& entry : files.entries) {
        lengths.push_back(entry.frameLength);
    }
    auto layout = AudioDiscFromCueSheet::layOut(cueSheet, lengths, files.fileDescription.sampleRate);
    const uint32_t pregap = layout.artificialPregapFrameLength;

    // The disc is assembled from this one measurement of the files, so its length and the cue layout cannot
    // disagree even when a file changes meanwhile.
    return AudioDisc(std::move(files), pregap, std::move(layout.cues), Source::cueSheet(cueSheet.url),
                     std::move(layout.metadata));
}

AudioDisc AudioDisc::initFromCueSheetURL(const Url& cueSheetURL)
{
    return initFromCueSheet(CueSheet(cueSheetURL));
}

} // namespace PlivonKit
