/*
 * Builds a disc from files already measured and answers its bonus-section queries. assemble first
 * checks the format, file lengths and cues, sums the frames and groups the cues into tracks. It
 * then finds the artwork, decides whether the disc can be CD-DA, computes and logs the identifiers
 * and the table of contents, and last hands opened readers to playback. Each bonus query starts
 * from the release metadata's first bonus track index and goes through trackPosition and that
 * track's cues. The artwork search and the position-style names are shared helpers.
 */
#include "PlivonKit/Disc/AudioDisc.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Disc/FolderListing.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/LogStatus.h"

namespace PlivonKit {

namespace {

const Logger& discLogger()
{
    // A function-local static: the logger is created once, on first use, and its initialisation is
    // thread-safe.
    static const Logger logger = Logger::kit("AudioDisc");
    return logger;
}

void logInfo(const std::optional<std::string>& title, const std::string& text)
{
    logStatusLine(discLogger(), LogLevel::info, LogStatus::none, title, 0, [&] { return text; });
}

// The common exit for every rejection that has no more specific error.
[[noreturn]] void throwDummy()
{
    throw AudioDiscError::dummy();
}

} // namespace

AudioDisc::AudioDisc(OpenedAudioFiles files, uint32_t artificialPregapFrameLength, std::vector<AudioCue> cues,
                     Source source, std::optional<Metadata> metadata)
    : artificialPregapFrameLength_(artificialPregapFrameLength), source_(std::move(source))
{
    // The pregap length and source are stored before assemble runs: assemble starts the frame
    // total at the pregap and uses the source for artwork and identification.
    assemble(std::move(files), std::move(cues), std::move(metadata));
}

void AudioDisc::assemble(OpenedAudioFiles files, std::vector<AudioCue> cues, std::optional<Metadata> metadata)
{
    if (files.entries.empty()) {
        throwDummy();
    }
    // Every later division by the frame rate relies on a sound format that matches the files' description.
    const AudioFormat& format = files.processingFormat;
    if (!format.isSound() || format.sampleRate != files.fileDescription.sampleRate ||
        static_cast<int64_t>(format.channelCount) != files.fileDescription.channelCount) {
        throwDummy();
    }
    // A rate that checkedCast cannot give as an int64_t, or one below 1, is refused, so frameRate_
    // can never be a zero divisor.
    auto rate = checkedCast<int64_t>(files.fileDescription.sampleRate);
    if (!rate || *rate < 1) {
        throwDummy();
    }
    if (format.channelCount > AudioFormat::maximumChannelCount) {
        // All files share one description, so the first file is named.
        throw AudioDiscError::tooManyChannels(files.entries.front().url.lastPathComponent());
    }
    frameRate_ = *rate;

    // The total starts at the pregap; for example, a 150-frame pregap and files of 1000 and 2000
    // frames give totalFrames_ 3150. checkedAdd turns an overflowing sum into a rejection.
    int64_t total = artificialPregapFrameLength_;
    audioFileURLs_.reserve(files.entries.size());
    for (const auto& entry : files.entries) {
        if (entry.frameLength < 1) {
            throw AudioDiscDataError(AudioDiscDataError::Kind::emptyAudioFile, entry.url.lastPathComponent());
        }
        auto sum = checkedAdd(total, entry.frameLength);
        if (!sum) {
            throwDummy();
        }
        total = *sum;
        audioFileURLs_.push_back(entry.url);
    }
    fileDescription_ = files.fileDescription;
    processingFormat_ = files.processingFormat;
    totalFrames_ = total;

    if (metadata) {
        releaseMetadata_ = metadata->release;
    }

    // Queries answer a cue's `index` as its position and resolve track indexes by value, so both must hold.
    if (cues.empty() || cues.back().keyFrame > totalFrames_ || !cuesAreOrdered(cues)) {
        throwDummy();
    }
    for (size_t i = 0; i < cues.size(); ++i) {
        // Track indexes may skip values (0, 1, 3), but they may not be negative.
        if (cues[i].index != static_cast<int64_t>(i) || cues[i].trackIndex < 0) {
            throwDummy();
        }
    }
    cues_ = std::move(cues);

    // Group maximal runs of one track index. Track 0 is closed even when empty, so a first cue of a later track
    // leaves an empty track 0 ahead of it.
    int64_t currentTrackIndex = 0;
    std::vector<int64_t> cueIndices;
    // After its move, cueIndices is reassigned to empty so the next track starts from a known
    // state.
    auto closeTrack = [&] {
        AudioTrack track;
        track.index = currentTrackIndex;
        track.cueIndices = std::move(cueIndices);
        if (metadata && metadata->tracks && currentTrackIndex < static_cast<int64_t>(metadata->tracks->size())) {
            track.metadata = (*metadata->tracks)[static_cast<size_t>(currentTrackIndex)];
        }
        tracks_.push_back(std::move(track));
        cueIndices = {};
    };
    // For example, cues with track indexes 0, 0, 1, 3 give tracks 0 [0, 1], 1 [2] and 3 [3]. Track
    // 3 then sits at position 2, which is why queries go through trackPosition.
    for (size_t i = 0; i < cues_.size(); ++i) {
        if (cues_[i].trackIndex != currentTrackIndex) {
            closeTrack();
            currentTrackIndex = cues_[i].trackIndex;
        }
        cueIndices.push_back(static_cast<int64_t>(i));
    }
    closeTrack();

    // For a cue sheet, the sheet's folder is searched first under the sheet's base name
    // ("Album.cue" gives "Album.png" and so on). A folder disc is searched with the default names
    // only.
    if (source_.kind() == Source::Kind::cueSheet) {
        artworkURLs_ = findArtworkURLs(source_.url().deletingLastPathComponent(),
                                       source_.url().deletingPathExtension().lastPathComponent());
    } else {
        artworkURLs_ = findArtworkURLs(source_.url(), std::nullopt);
    }
    if (!artworkURLs_.empty()) {
        artworkURL_ = artworkURLs_.front();
    }

    // 588 frames is one CD block at 44100 Hz (75 blocks a second). The total includes the
    // artificial pregap.
    canBeCDDA_ = fileDescription_.sampleRate == 44100.0 && fileDescription_.bitDepth == 16 &&
                 fileDescription_.channelCount == 2 && totalFrames_ % 588 == 0;

    // A disc without identifiers is still a disc: the reason is logged and construction goes on. Folder discs and
    // audio that cannot be CD-DA never have identifiers; that is an ordinary load, worth an info line only.
    if (auto reason = reasonForNoIdentification()) {
        logStatusLine(discLogger(), LogLevel::info, LogStatus::none, std::string("No disc identifiers"), 0,
                      [&] { return *reason; });
    } else {
        // A failed computation is only logged; identification_ stays absent and the disc is still
        // built.
        try {
            identification_ = computeIdentification();
        } catch (const LocalizedError& error) {
            discLogger().log(LogLevel::error, [&] { return error.localizedDescription(); });
        } catch (const std::exception& error) {
            discLogger().log(LogLevel::error, [&] { return std::string(error.what()); });
        }
    }

    // logIdentification returns at once when there are no identifiers.
    logIdentification();
    logTableOfContents();
    // preparePlayback comes last, after every step that can throw. It takes `files` by move, so
    // `files` is not used after this.
    if (files.forPlayback) {
        preparePlayback(std::move(files));
    }
}

std::optional<std::string> AudioDisc::reasonForNoIdentification() const
{
    // Checked in this order, a folder disc reports the folder reason even when its audio is not in
    // CD format either.
    if (source_.kind() == Source::Kind::directory) {
        return "a disc from a folder has none";
    }
    if (!canBeCDDA_) {
        return "the audio is not in CD format";
    }
    if (tracks_.empty()) {
        return "the disc has no tracks";
    }
    return std::nullopt;
}

DiscIdentification AudioDisc::computeIdentification() const
{
    // The same check guards direct callers, who could otherwise skip assemble's test.
    if (reasonForNoIdentification()) {
        throw AudioDiscError::dummy();
    }
    DiscIdentification::TableOfContents toc;
    for (const AudioTrack& track : tracks_) {
        toc.trackStartFrames.push_back(trackStartFrame(track.index));
        // Track numbers are index + 1, so track indexes 0, 1, 3 give the numbers 1, 2, 4.
        toc.trackNumbers.push_back(track.index + 1);
    }
    toc.totalFrames = totalFrames_;
    // Measured from the first track's index 1 rather than from frame 0.
    toc.lengthFromFirstTrackFrames = sectionLength(ReleaseSection::all, LengthMode::firstTrackStart);
    return DiscIdentification::fromTableOfContents(toc);
}

void AudioDisc::logIdentification() const
{
    if (!identification_) {
        return;
    }
    using Database = DiscIdentification::Database;
    const std::pair<const char*, Database> lines[] = {
        {"MusicBrainz", Database::musicBrainz}, {"CUETools Database", Database::cueTools},
        {"AccurateRip v1", Database::arV1},     {"AccurateRip v2", Database::arV2},
        {"FreeDB/CDDB", Database::cddb},
    };
    for (const auto& line : lines) {
        // A plain copy: clang 14 cannot capture a structured binding in a lambda.
        const Database database = line.second;
        logStatusLine(discLogger(), LogLevel::info, LogStatus::none, std::string("Disc ID for ") + line.first, 0,
                      [&] { return identification_->identifierString(database); });
    }
}

void AudioDisc::logTableOfContents() const
{
    // Returning early avoids building every table-of-contents line when info logging is off.
    if (!discLogger().isEnabled(LogLevel::info)) {
        return;
    }
    for (const std::string& line : tableOfContentsText(PositionStyle::block, false)) {
        logInfo(std::nullopt, "[Table of Contents] " + line);
    }
}

std::optional<Url> AudioDisc::findArtworkURL(const Url& folderURL, const std::optional<std::string>& baseName)
{
    auto found = findArtworkURLs(folderURL, baseName);
    return found.empty() ? std::nullopt : std::optional<Url>(found.front());
}

std::vector<Url> AudioDisc::findArtworkURLs(const Url& folderURL, const std::optional<std::string>& baseName)
{
    // A URL that is not a directory URL yields nothing, and nothing is logged.
    if (!folderURL.hasDirectoryPath()) {
        return {};
    }
    static constexpr const char* defaultBaseNames[] = {"artwork", "cover", "image", "folder", "front"};
    static constexpr const char* extensions[] = {"png", "jpg", "jpeg", "heic", "heif", "hif", "webp", "gif"};

    std::vector<std::string> baseNames;
    if (baseName) {
        baseNames.push_back(*baseName);
    }
    // The loop below runs over base names first and extensions second: for base name "Album",
    // every "Album.*" is tried before "artwork.png".
    baseNames.insert(baseNames.end(), std::begin(defaultBaseNames), std::end(defaultBaseNames));

    // Every candidate that exists, in order, so that one that cannot be decoded can be passed over. A folder, FIFO
    // or device named like a cover is no image.
    FolderListing listing(folderURL);
    std::vector<Url> found;
    for (const std::string& name : baseNames) {
        for (const char* extension : extensions) {
            std::string wanted = folderURL.appendingPathComponent(name).appendingPathExtension(extension).lastPathComponent();
            auto match = listing.find(wanted);
            // Skips names with no match, and files already found. A repeat happens when the given
            // base name is also a default one, for example a sheet named "cover.cue".
            if (!match || std::find(found.begin(), found.end(), match->url) != found.end()) {
                continue;
            }
            if (match->otherCase) {
                logInfo("Artwork file found", match->url.lastPathComponent() + " (for '" + wanted + "')");
            } else {
                logInfo("Artwork file found", match->url.lastPathComponent());
            }
            found.push_back(match->url);
        }
    }
    // The "not found" line is logged only when no candidate at all exists.
    if (found.empty()) {
        logInfo(std::nullopt, "No artwork file found in directory: '" + folderURL.path() + "'");
    }
    return found;
}

std::optional<int64_t> AudioDisc::firstBonusTrackIndex() const
{
    if (!releaseMetadata_ || !releaseMetadata_->firstBonusTrackIndex) {
        return std::nullopt;
    }
    int64_t index = *releaseMetadata_->firstBonusTrackIndex;
    auto position = trackPosition(index);
    // An index naming no track, or a track without cues, counts as no bonus section.
    if (!position || cuePointersOfTrackAt(*position).empty()) {
        return std::nullopt;
    }
    return index;
}

bool AudioDisc::isBonusTrack(int64_t trackIndex) const
{
    auto first = firstBonusTrackIndex();
    return first && trackIndex >= *first;
}

const AudioCue* AudioDisc::firstBonusCuePointer() const
{
    auto first = firstBonusTrackIndex();
    if (!first) {
        return nullptr;
    }
    // The dereference holds because firstBonusTrackIndex returns a value only when trackPosition
    // found the track.
    auto cues = cuePointersOfTrackAt(*trackPosition(*first));
    return cues.empty() ? nullptr : cues.front();
}

std::optional<int64_t> AudioDisc::firstBonusCueIndex() const
{
    const AudioCue* cue = firstBonusCuePointer();
    return cue ? std::optional<int64_t>(cue->index) : std::nullopt;
}

std::optional<AudioCue> AudioDisc::firstBonusCue() const
{
    const AudioCue* cue = firstBonusCuePointer();
    return cue ? std::optional<AudioCue>(*cue) : std::nullopt;
}

int64_t AudioDisc::originalSectionLastFrame() const
{
    const AudioCue* cue = firstBonusCuePointer();
    // For example, a bonus cue at frame 30000 gives 29999; without one, the result is totalFrames_
    // - 1.
    return (cue ? cue->keyFrame : totalFrames_) - 1;
}

std::string_view rawValue(AudioDisc::PositionStyle style)
{
    switch (style) {
    case AudioDisc::PositionStyle::block: return "Blocks (i.e. Sectors)";
    case AudioDisc::PositionStyle::frame: return "Frames";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::optional<AudioDisc::PositionStyle> positionStyleFromRawValue(std::string_view text)
{
    // Compares exactly, so matching is case-sensitive; any text that is not a raw value gives no
    // style.
    for (auto style : AudioDisc::allPositionStyles) {
        if (rawValue(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace PlivonKit
