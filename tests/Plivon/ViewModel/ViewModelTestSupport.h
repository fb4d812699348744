#pragma once
// What the view-model tests share: a count of every signal an object emits, the application's settings file
// written as text, and discs over real (silent or patterned) WAVE files with chosen cues and metadata.

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

/// Signal name without "Changed" → emissions since the last take; signals that did not fire are left out, so one
/// comparison checks every signal, the silent ones included.
using Counts = std::map<std::string, int>;

class SignalCounts {
public:
    /// Watches every signal the object's own class declares (and nothing else from now on).
    void watch(const QObject& object)
    {
        spies_.clear();
        const QMetaObject* meta = object.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) {
                continue;
            }
            std::string name = method.name().toStdString();
            const std::string suffix = "Changed";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                name.resize(name.size() - suffix.size());
            }
            spies_.emplace_back(name, std::make_unique<QSignalSpy>(&object, method));
        }
    }

    /// The counts since the last call.
    Counts take()
    {
        Counts counts;
        for (auto& [name, spy] : spies_) {
            if (spy->count() > 0) {
                counts[name] = static_cast<int>(spy->count());
            }
            spy->clear();
        }
        return counts;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

/// The application's settings file (in the test run's configuration folder).
inline std::filesystem::path settingsFilePath()
{
    const QSettings settings("Plivon", "Plivon");
    return settings.fileName().toStdString();
}

/// Empties the application's settings.
inline void clearSettings()
{
    QSettings settings("Plivon", "Plivon");
    settings.clear();
    settings.sync();
}

/// Replaces the settings file with this text, as another program (or an older version) would have left it. The
/// file's time moves forward each time, so that Qt reads it again instead of its cached copy.
inline void writeSettingsFile(const std::string& text)
{
    clearSettings();
    const auto path = settingsFilePath();
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }
    static int step = 0;
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++step));
}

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

} // namespace PlivonTest
