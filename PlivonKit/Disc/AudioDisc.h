#pragma once
// One disc: its audio files in stream order, the artificial pregap before the first file, its cue points and
// tracks, release metadata, artwork, shared audio format and identifiers. Built once and never changed.
//
// Lifecycle: a builder (cue sheet or folder) measures the files and lays out the cues; the designated constructor
// opens the files again, checks the cues, groups them into tracks, finds the artwork, computes the identifiers and
// logs the table of contents. The assembly constructor does the same from files already measured, reading nothing.
// The audio is read through an AudioDiscData. A build that opened its files for playback (a build on a worker,
// AudioDiscBuild, of a folder or a cue sheet; the player's of a cue sheet) leaves their readers in the disc's first
// playback stream (makePlaybackData), as many as the process's budget of kept files allows, so the player opens
// none of them again; no other reader outlives construction.
//
// All positions are absolute frames of the disc's single stream: frame 0 is the first frame of the artificial
// pregap. Track arguments of the queries are track indexes (`AudioTrack::index`, the `trackIndex` of a cue), which
// equal positions in `tracks()` except on a cue-sheet disc that has a track without index points.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "PlivonKit/AudioFiles/AudioFileDescription.h"
#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioCue.h"
#include "PlivonKit/Disc/AudioTrack.h"
#include "PlivonKit/Disc/DiscIdentification.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/Platform/MainExecutor.h"
#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/Platform/Uuid.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "PlivonKit/ValueTypes/ReleaseMetadata.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace PlivonKit {

class AudioFile;
class AudioDiscData;
class KeptAudioFiles;

class AudioDisc {
public:
    /// Where a disc comes from: a cue sheet file or a folder of audio files.
    class Source {
    public:
        enum class Kind : uint8_t { cueSheet, directory };

        static Source cueSheet(Url url) { return Source(Kind::cueSheet, std::move(url)); }
        static Source directory(Url url) { return Source(Kind::directory, std::move(url)); }

        Kind kind() const { return kind_; }
        const Url& url() const { return url_; }

        bool operator==(const Source&) const = default;

    private:
        Source(Kind kind, Url url) : kind_(kind), url_(std::move(url)) {}
        Kind kind_;
        Url url_;
    };

    /// The parts of a disc that are measured and drawn: the whole disc, the part before the bonus section, and the
    /// bonus section.
    enum class ReleaseSection : uint8_t { all, original, bonus };

    /// The player display's time modes. The core computes disc and track times; the subdivision modes answer 0.
    enum class TimeDisplayMode : uint8_t {
        discElapsed,
        discCountdown,
        discCountdownWithoutBonus,
        trackElapsed,
        trackCountdown,
        subdivisionElapsed,
        subdivisionCountdown,
    };

    /// How a section's length is measured: from frame 0, or from the start (index 1) of the first track.
    enum class LengthMode : uint8_t { absolute, firstTrackStart };

    /// Where a track ends: where the next track's index 1 begins, or where its pregap begins.
    enum class TrackLengthMode : uint8_t { appendingFollowingTrackPregap, excludingFollowingTrackPregap };

    /// The unit of the table of contents' position columns; the raw value is the name the inspector shows.
    enum class PositionStyle : uint8_t { block, frame };
    static constexpr std::array<PositionStyle, 2> allPositionStyles{PositionStyle::block, PositionStyle::frame};

    /// One audio file of a disc and its length in frames.
    struct AudioFileEntry {
        Url url;
        int64_t frameLength = 0;
        bool operator==(const AudioFileEntry&) const = default;
    };

    /// Why a disc's files are opened: to measure them only, or also to play the disc, whose first playback stream
    /// is then made of what the opening read.
    enum class Opening : uint8_t { toMeasure, forPlayback };

    /// What opening a disc's files learns: each file's length, the description every file shares, and the
    /// processing format at the files' rate and channel count; opened for playback, also the readers.
    struct OpenedAudioFiles {
        std::vector<AudioFileEntry> entries;
        AudioFileDescription fileDescription;
        AudioFormat processingFormat;
        /// The disc assembled from these files keeps a playback stream made of them (makePlaybackData).
        bool forPlayback = false;
        /// The open readers with their shares of the process's budget of kept files, when opened for playback and no
        /// more than a stream keeps open (AudioDiscData::keepsOpen): none for a file the budget had no room for (it
        /// is opened again when it is read). Null otherwise.
        std::shared_ptr<KeptAudioFiles> keptFiles;
    };

    /// What is done with each file once it is open and has passed the checks (the folder builder reads its tags),
    /// while its reader is open.
    using OpenedFileVisitor = std::function<void(size_t index, const AudioFile& file)>;

    /// The current cue at a frame and the one after it.
    struct CuesAround {
        std::optional<AudioCue> current;
        std::optional<AudioCue> next;
    };

    /// Opens one file with the reader its extension (already lower-cased) names: "flac", "aif"/"aiff",
    /// "wav"/"wave". Throws AudioDiscError::dummy for any other extension, and the reader's own errors.
    static std::shared_ptr<AudioFile> openAudioFile(std::string_view lowercasedExtension, const Url& url,
                                                    bool logDescription = true);
    /// The same for the URL's own path extension, lower-cased (ASCII letters only).
    static std::shared_ptr<AudioFile> openAudioFile(const Url& url, bool logDescription);

    /// Opens each file in turn, once, to measure it and check that all share the first one's description, and hands
    /// it to `visit` once checked. Each reader is released before the next file is opened, unless the files are
    /// opened for playback, a stream keeps that many open and the process's budget of kept files has room for it.
    /// Each file counts against that budget from before it is opened until it is closed or kept. Stopping `stop`
    /// closes the readers kept at once, on the stopping thread, and ends the opening before its next file with
    /// AudioDiscError::cancelled; the file being opened or read meanwhile stays counted until the opening lets it
    /// go. Throws AudioDiscError::dummy for an empty list or an unsound format, AudioDiscDataError (emptyAudioFile,
    /// inconsistentAudioFormat, each naming the file), the readers' errors and those of `visit`.
    static OpenedAudioFiles openAudioFiles(const std::vector<Url>& audioFileURLs,
                                           Opening opening = Opening::toMeasure, const OpenedFileVisitor& visit = {},
                                           std::stop_token stop = {});

    /// The designated constructor: opens the files to measure and check them, then assembles the disc as the
    /// constructor below does. The caller numbers its cues (`index` = position) and gives each a new id.
    /// Throws AudioDiscError, AudioDiscDataError and the readers' errors.
    AudioDisc(const std::vector<Url>& audioFileURLs, uint32_t artificialPregapFrameLength, std::vector<AudioCue> cues,
              Source source, std::optional<Metadata> metadata);

    /// Assembles a disc from files already measured: checks the cues, groups them into tracks, looks up the artwork,
    /// computes the identifiers and logs them and the table of contents. Reads no audio file.
    /// Throws AudioDiscError::dummy for no files, an unsound format, a length sum that overflows, or cues that are
    /// missing, out of order or beyond the end; AudioDiscDataError::emptyAudioFile for a file without frames.
    AudioDisc(OpenedAudioFiles files, uint32_t artificialPregapFrameLength, std::vector<AudioCue> cues, Source source,
              std::optional<Metadata> metadata);

    /// The cover image beside a disc: the first existing regular file among the base names (the given one, then
    /// "artwork", "cover", "image", "folder", "front") and image extensions. Absent when the URL is not a
    /// directory URL or nothing is found.
    static std::optional<Url> findArtworkURL(const Url& folderURL, const std::optional<std::string>& baseName);
    /// Every cover image beside a disc, in the order of findArtworkURL, each base name and extension also matched in
    /// another letter case when exactly one file of the folder does ("Folder.JPG" for "folder.jpg"). Logs each.
    static std::vector<Url> findArtworkURLs(const Url& folderURL, const std::optional<std::string>& baseName);

    // Stored properties.
    const Uuid& id() const { return id_; }
    const std::vector<Url>& audioFileURLs() const { return audioFileURLs_; }
    uint32_t artificialPregapFrameLength() const { return artificialPregapFrameLength_; }
    const Source& source() const { return source_; }
    const std::vector<AudioCue>& cues() const { return cues_; }
    const std::optional<ReleaseMetadata>& releaseMetadata() const { return releaseMetadata_; }
    const std::vector<AudioTrack>& tracks() const { return tracks_; }
    /// The disc's identifiers; absent for a folder disc, a disc that cannot be CD-DA, or when they could not be
    /// computed.
    const std::optional<DiscIdentification>& identification() const { return identification_; }
    const std::optional<Url>& artworkURL() const { return artworkURL_; }
    /// Every cover image found, the first being artworkURL(): whoever cannot decode one can try the next.
    const std::vector<Url>& artworkURLs() const { return artworkURLs_; }
    const AudioFileDescription& fileDescription() const { return fileDescription_; }
    const AudioFormat& processingFormat() const { return processingFormat_; }
    int64_t totalFrames() const { return totalFrames_; }
    /// 44100 Hz, 16 bits, 2 channels and a whole number of 588-frame blocks, pregap included.
    bool canBeCDDA() const { return canBeCDDA_; }

    AudioFileType fileType() const { return fileDescription_.fileType; }
    int64_t bitDepth() const { return fileDescription_.bitDepth; }
    int64_t channelCount() const { return fileDescription_.channelCount; }
    double sampleRate() const { return fileDescription_.sampleRate; }
    /// The sample rate as a whole number of frames per second (at least 1); the rate of every Timecode built here.
    int64_t frameRate() const { return frameRate_; }

    // The bonus-tracks section. An index that names no track with a cue counts as no bonus section.
    std::optional<int64_t> firstBonusTrackIndex() const;
    bool hasBonusTracks() const { return firstBonusTrackIndex().has_value(); }
    bool isBonusTrack(int64_t trackIndex) const;
    /// The first cue of the first bonus track (its pregap cue when it has one).
    std::optional<int64_t> firstBonusCueIndex() const;
    std::optional<AudioCue> firstBonusCue() const;
    /// The frame before the bonus section; without one, the last frame of the disc.
    int64_t originalSectionLastFrame() const;

    // Lookups. Every result names something of the disc or is absent (false); none throws.
    CuesAround cuesAround(int64_t frame) const;
    std::optional<int64_t> cueIndexAt(int64_t frame) const;
    std::optional<int64_t> trackIndexAt(int64_t frame) const;
    /// The track with this index (a copy); absent when there is none.
    std::optional<AudioTrack> track(int64_t trackIndex) const;
    /// The position in `tracks()` of the track with this index; absent when there is none.
    std::optional<size_t> trackPosition(int64_t trackIndex) const;
    /// Copies of the track's cues in order; absent for a track index the disc does not have.
    std::optional<std::vector<AudioCue>> cuesOfTrack(int64_t trackIndex) const;
    /// The track's index-1 cue: its first cue if that has subdivision 1, else its second if that has.
    std::optional<AudioCue> trackStartCue(int64_t trackIndex) const;
    std::optional<AudioCue> pregapCue(int64_t trackIndex) const;
    bool trackHasPregap(int64_t trackIndex) const;
    bool trackHasChapters(int64_t trackIndex) const;
    bool isLastCueOfTrack(int64_t cueIndex) const;
    std::optional<int64_t> trackIndexOfCue(int64_t cueIndex) const;
    std::optional<AudioTrack> trackOfCue(int64_t cueIndex) const;
    /// Key frames from 0 up, strictly increasing; track indexes never decreasing; within a track subdivisions from
    /// 0 up, strictly increasing. False for an empty list.
    static bool cuesAreOrdered(const std::vector<AudioCue>& cues);
    /// The time the display shows in a mode at a position, in frames (negative: remaining, or before a start).
    int64_t displayedTime(TimeDisplayMode mode, int64_t frame) const;

    // Cue measurements (cue index = position in `cues()`).
    std::optional<int64_t> cueStartBlock(int64_t cueIndex) const;
    std::optional<Timecode> cueStartTimecode(int64_t cueIndex) const;
    std::optional<double> cueStartProgress(int64_t cueIndex, ReleaseSection section) const;
    std::optional<int64_t> cueEndFrame(int64_t cueIndex) const;
    std::optional<int64_t> cueEndBlock(int64_t cueIndex) const;
    std::optional<Timecode> cueEndTimecode(int64_t cueIndex) const;
    std::optional<double> cueEndProgress(int64_t cueIndex, ReleaseSection section) const;
    std::optional<int64_t> cueLengthFrames(int64_t cueIndex) const;
    std::optional<int64_t> cueLengthBlocks(int64_t cueIndex) const;
    std::optional<Timecode> cueLengthTimecode(int64_t cueIndex) const;
    std::optional<double> cueDuration(int64_t cueIndex) const;
    std::optional<double> cueLengthProgress(int64_t cueIndex, ReleaseSection section) const;

    // Track measurements.
    std::optional<int64_t> trackStartFrame(int64_t trackIndex) const;
    std::optional<int64_t> trackStartBlock(int64_t trackIndex) const;
    std::optional<Timecode> trackStartTimecode(int64_t trackIndex) const;
    std::optional<double> trackStartProgress(int64_t trackIndex, ReleaseSection section) const;
    std::optional<int64_t> trackEndFrame(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<int64_t> trackEndBlock(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<Timecode> trackEndTimecode(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<double> trackEndProgress(int64_t trackIndex, TrackLengthMode mode, ReleaseSection section) const;
    std::optional<int64_t> trackLengthFrames(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<int64_t> trackLengthBlocks(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<Timecode> trackLengthTimecode(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<double> trackDuration(int64_t trackIndex, TrackLengthMode mode) const;
    std::optional<double> trackLengthProgress(int64_t trackIndex, TrackLengthMode mode, ReleaseSection section) const;

    // Pregap measurements.
    std::optional<int64_t> pregapStartFrame(int64_t trackIndex) const;
    std::optional<double> pregapStartProgress(int64_t trackIndex, ReleaseSection section) const;
    std::optional<int64_t> pregapLengthFrames(int64_t trackIndex) const;
    std::optional<Timecode> pregapLengthTimecode(int64_t trackIndex) const;
    std::optional<double> pregapDuration(int64_t trackIndex) const;
    std::optional<double> pregapLengthProgress(int64_t trackIndex, ReleaseSection section) const;

    // Section measurements; always a value.
    int64_t sectionLengthAbsolute(ReleaseSection section) const;
    int64_t sectionLength(ReleaseSection section, LengthMode mode) const;
    Timecode sectionLengthTimecode(ReleaseSection section, LengthMode mode) const;
    double sectionDuration(ReleaseSection section, LengthMode mode) const;
    /// The progress of a position through a section; 0 when there is none.
    double sectionProgress(int64_t frame, ReleaseSection section) const;
    /// A position (or, with `isLength`, a length) as a fraction of the disc or of a section. Absent for an absent
    /// value or an empty disc; 0 for a section of zero length. Not clipped to the section.
    std::optional<double> progress(std::optional<int64_t> frames, bool isLength, ReleaseSection section) const;

    /// The table of contents, one text per line. The block layout needs a CD-DA disc; otherwise frames are shown.
    std::vector<std::string> tableOfContentsText(PositionStyle style, bool separatingTracks) const;
    /// "12 Tracks • 45:28.50 Total Time"; one track is "1 Track • …".
    std::string summaryText() const;

    /// A new frame stream over the disc's files. Throws what the AudioDiscData constructor throws.
    AudioDiscData makeAudioDiscData() const;
    /// The frame stream to play the disc through, its files kept open while it lives (AudioDiscData::keepsOpen).
    /// The first call after a build that opened the files for playback (a folder's) answers the stream made of
    /// that opening, and opens nothing; any other call opens the files anew. Copies of a disc share that first
    /// stream; any thread may ask. Throws what the AudioDiscData constructor throws.
    std::shared_ptr<AudioDiscData> makePlaybackData() const;

    /// Discs are the same disc when their ids are equal.
    bool operator==(const AudioDisc& other) const { return id_ == other.id_; }

    // MARK: Builders: from a cue sheet (AudioDiscFromCueSheet.cpp), from a folder (AudioDiscFromFolder.cpp)

    /// The disc of a parsed cue sheet, built on the calling thread: locates the files beside the sheet, measures
    /// them, lays out one cue per index point (after the first track's soft pregap, which becomes the disc's
    /// artificial pregap) and assembles the disc; opened for playback, the files stay open for its first playback
    /// stream (as openAudioFiles keeps them). Throws AudioDiscError (cancelled once `stop` is stopped),
    /// AudioDiscDataError and the readers' errors.
    static AudioDisc initFromCueSheet(const CueSheet& cueSheet, Opening opening = Opening::toMeasure,
                                      std::stop_token stop = {});
    /// Loads the cue sheet file and builds its disc; the errors of either pass through unchanged.
    static AudioDisc initFromCueSheetURL(const Url& cueSheetURL);
    /// The existing regular file a FILE line names, looked up in the cue sheet's folder only: a Windows path is
    /// cut to its last component, and the other supported extensions are tried when the name is not found. Each
    /// name missing as decoded is looked for by its bytes in `sheetEncoding` (the sheet's `textEncoding`) as well.
    /// Throws AudioDiscError: cueSheetFileNotFound, or audioFileNotFound for a name not found or one that would
    /// leave the folder ("..", control characters, nothing left of it).
    static Url locateAudioFile(const std::string& fileName, const Url& cueSheetURL,
                               const std::string& sheetEncoding = {});

    /// The disc of a folder, or the error that ended its build (AudioDiscFromFolder.h).
    class DirectoryResult;
    /// Builds the disc of a folder's audio files (name order, one track per file, metadata from their tags) on a
    /// worker (AudioDiscBuild, Kind::folder), then posts `completion` with the result to `mainExecutor`; never calls
    /// it inline.
    static void initFromDirectory(const Url& folderURL, std::shared_ptr<MainExecutor> mainExecutor,
                                  std::function<void(DirectoryResult)> completion);

    // MARK: End of builders

private:
    /// The playback stream a build left, until it is taken.
    struct PreparedPlayback;

    void assemble(OpenedAudioFiles files, std::vector<AudioCue> cues, std::optional<Metadata> metadata);
    /// Keeps the playback stream of files opened for playback, for makePlaybackData.
    void preparePlayback(OpenedAudioFiles files);
    void logTableOfContents() const;
    /// Why this disc can have no identifiers (a folder disc, audio that cannot be CD-DA, no tracks); absent when it
    /// can have them.
    std::optional<std::string> reasonForNoIdentification() const;
    /// The identifiers of this disc's table of contents. Throws AudioDiscError::dummy where
    /// reasonForNoIdentification has a reason, and what the computation throws.
    DiscIdentification computeIdentification() const;
    void logIdentification() const;

    const AudioCue* cueAt(int64_t cueIndex) const;
    /// The cues of the track at a position in `tracks_`, skipping entries out of range.
    std::vector<const AudioCue*> cuePointersOfTrackAt(size_t position) const;
    const AudioCue* trackStartCuePointer(int64_t trackIndex) const;
    const AudioCue* pregapCuePointer(int64_t trackIndex) const;
    const AudioCue* firstBonusCuePointer() const;
    /// The key frame of the first cue of track index 0 with subdivision 1.
    std::optional<int64_t> firstTrackStartKeyFrame() const;
    std::optional<int64_t> blocksOfStart(std::optional<int64_t> frame) const;
    std::optional<int64_t> blocksOfEnd(std::optional<int64_t> frame) const;
    std::optional<int64_t> blocksOfLength(std::optional<int64_t> frames) const;
    std::optional<Timecode> timecodeOf(std::optional<int64_t> frames) const;
    std::optional<double> secondsOf(std::optional<int64_t> frames) const;

    Uuid id_;
    std::vector<Url> audioFileURLs_;
    uint32_t artificialPregapFrameLength_ = 0;
    Source source_;
    std::vector<AudioCue> cues_;
    std::optional<ReleaseMetadata> releaseMetadata_;
    std::vector<AudioTrack> tracks_;
    std::optional<DiscIdentification> identification_;
    std::optional<Url> artworkURL_;
    std::vector<Url> artworkURLs_;
    AudioFileDescription fileDescription_;
    AudioFormat processingFormat_;
    int64_t totalFrames_ = 0;
    bool canBeCDDA_ = false;
    int64_t frameRate_ = 1;
    std::shared_ptr<PreparedPlayback> preparedPlayback_; // null unless the build opened the files for playback
};

/// "Blocks (i.e. Sectors)" or "Frames".
std::string_view rawValue(AudioDisc::PositionStyle style);
/// The style whose raw value is exactly this text.
std::optional<AudioDisc::PositionStyle> positionStyleFromRawValue(std::string_view text);

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioDisc::Source> {
    size_t operator()(const PlivonKit::AudioDisc::Source& source) const noexcept
    {
        size_t seed = 0;
        PlivonKit::hashCombine(seed, static_cast<size_t>(source.kind()));
        PlivonKit::hashCombine(seed, source.url());
        return seed;
    }
};

template <>
struct std::hash<PlivonKit::AudioDisc> {
    size_t operator()(const PlivonKit::AudioDisc& disc) const noexcept
    {
        return std::hash<PlivonKit::Uuid>()(disc.id());
    }
};

template <>
struct std::hash<PlivonKit::AudioDisc::PositionStyle> {
    size_t operator()(PlivonKit::AudioDisc::PositionStyle style) const noexcept
    {
        return std::hash<std::string_view>()(PlivonKit::rawValue(style));
    }
};
