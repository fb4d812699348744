#pragma once
// What the view-model tests share: a count of every signal an object emits and the application's settings file
// written as text (both from tests/support/app), and discs over real (silent or patterned) WAVE files with chosen
// cues and metadata.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "PlivonKit/ValueTypes/Timecode.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/SettingsFile.h"
#include "tests/support/app/SignalCounts.h"

namespace PlivonTest {

/// One audio file of a test disc: its path and frame count.
using DiscFileSpec = std::pair<std::filesystem::path, int64_t>;

/// A CD-DA disc over existing files with the given cues, metadata and source (by default a cue sheet beside the
/// first file, so that a cover image there is found).
inline std::shared_ptr<const PlivonKit::AudioDisc>
assembleDisc(const std::vector<DiscFileSpec>& files, const std::vector<CueSpec>& cues,
             std::optional<PlivonKit::Metadata> metadata = std::nullopt, uint32_t pregap = 0,
             std::optional<PlivonKit::AudioDisc::Source> source = std::nullopt)
{
    PlivonKit::AudioDisc::OpenedAudioFiles opened;
    for (const auto& [path, frames] : files) {
        opened.entries.push_back({PlivonKit::Url::fileURL(path.string(), false), frames});
    }
    opened.fileDescription = cddaDescription();
    opened.processingFormat = {44100, 2};
    if (!source) {
        source = PlivonKit::AudioDisc::Source::cueSheet(
            PlivonKit::Url::fileURL((files.front().first.parent_path() / "Disc.cue").string(), false));
    }
    return std::make_shared<const PlivonKit::AudioDisc>(std::move(opened), pregap, makeCues(cues), *source,
                                                        std::move(metadata));
}

/// Track metadata with a title and performers.
inline PlivonKit::TrackMetadata trackMetadata(std::optional<std::string> title,
                                              std::vector<std::string> performers = {})
{
    PlivonKit::TrackMetadata track;
    track.title = std::move(title);
    for (auto& name : performers) {
        track.artists.performers.insert(std::move(name));
    }
    return track;
}

/// The length of each of the two files of the tests' three-track disc: 3 s.
inline constexpr int64_t fileLength = 132300;

inline PlivonKit::Timecode at44100(int64_t frames)
{
    return PlivonKit::Timecode(frames, 44100);
}

} // namespace PlivonTest
