/*
 * Builds AudioDisc values straight from a DiscSpec. makeCues turns cue specs into AudioCues, and
 * measuredFiles makes entries of the given lengths at URLs in a folder that does not exist.
 * makeDisc hands both, with the pregap, source and metadata, to the AudioDisc assembly
 * constructor. cddaDescription gives the default file description.
 */
#pragma once
// Discs assembled from file lengths and cue lists, without audio files: the assembly constructor reads nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"

namespace PlivonTest {

struct CueSpec {
    int64_t keyFrame;
    int64_t trackIndex;
    int64_t subdivision;
    std::optional<std::string> title = std::nullopt;
};

/// Cues numbered by position, each with a new id.
inline std::vector<PlivonKit::AudioCue> makeCues(const std::vector<CueSpec>& specs)
{
    std::vector<PlivonKit::AudioCue> cues;
    for (const auto& spec : specs) {
        PlivonKit::AudioCue cue;
        // The index is the spec's position, so the order of specs decides it, whatever the key
        // frames say.
        cue.index = static_cast<int64_t>(cues.size());
        cue.keyFrame = spec.keyFrame;
        cue.trackIndex = spec.trackIndex;
        cue.subdivision = spec.subdivision;
        cue.title = spec.title;
        cues.push_back(cue);
    }
    return cues;
}

inline PlivonKit::AudioFileDescription cddaDescription(PlivonKit::AudioFileType type = PlivonKit::AudioFileType::wave)
{
    return {type, 16, 2, 44100.0};
}

struct DiscSpec {
    std::vector<int64_t> fileLengths;
    std::vector<CueSpec> cues;
    uint32_t pregap = 0;
    PlivonKit::AudioFileDescription description = cddaDescription();
    std::optional<int64_t> firstBonusTrackIndex = std::nullopt;
    std::optional<PlivonKit::Metadata> metadata = std::nullopt;
    /// A cue sheet in a folder that does not exist, so no artwork is found.
    PlivonKit::AudioDisc::Source source =
        PlivonKit::AudioDisc::Source::cueSheet(PlivonKit::Url::fileURL("/nonexistent-plivon-folder/Disc.cue", false));
};

inline PlivonKit::AudioDisc::OpenedAudioFiles measuredFiles(const std::vector<int64_t>& lengths,
                                                            const PlivonKit::AudioFileDescription& description)
{
    PlivonKit::AudioDisc::OpenedAudioFiles files;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Files are named 1.wav, 2.wav and so on whatever the description's type, each paired with
        // the length at its position.
        files.entries.push_back(
            {PlivonKit::Url::fileURL("/nonexistent-plivon-folder/" + std::to_string(i + 1) + ".wav", false),
             lengths[i]});
    }
    files.fileDescription = description;
    // The processing format takes the description's rate and channel count, so a 44100 Hz stereo
    // description gives a 44100 Hz, 2-channel format.
    files.processingFormat = {description.sampleRate, static_cast<uint32_t>(description.channelCount)};
    return files;
}

inline PlivonKit::AudioDisc makeDisc(const DiscSpec& spec)
{
    std::optional<PlivonKit::Metadata> metadata = spec.metadata;
    // A bonus-track index creates only the metadata or release that is missing and sets only that
    // field, so other given metadata is kept.
    if (spec.firstBonusTrackIndex) {
        if (!metadata) {
            metadata = PlivonKit::Metadata{};
        }
        if (!metadata->release) {
            metadata->release = PlivonKit::ReleaseMetadata{};
        }
        metadata->release->firstBonusTrackIndex = spec.firstBonusTrackIndex;
    }
    return PlivonKit::AudioDisc(measuredFiles(spec.fileLengths, spec.description), spec.pregap, makeCues(spec.cues),
                                spec.source, metadata);
}

} // namespace PlivonTest
