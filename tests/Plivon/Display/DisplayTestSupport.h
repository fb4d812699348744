#pragma once
// What the display tests share: a real player on manual queues and the virtual device with its view model, discs
// opened from generated cue sheets over silent WAVE files, and a theme whose colours are easy to probe.

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>
#include <string>

#include "Plivon/Themes/Theme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppTestSupport.h"

namespace PlivonTest {

/// Ten seconds of CD-DA audio in one file. Track 1 from 0 s; track 2 with a pregap from 3 s, INDEX 01 at 5 s and
/// INDEX 02 at 7 s; track 3 from 8 s.
constexpr int64_t displayDiscFrames = 10 * 44100;

/// The cue sheet of that disc; `bonus` is inserted before the line of the track that starts the bonus section
/// (0 for none; 4 names a track the disc does not have).
inline std::string displayCueSheet(int bonusTrack = 0)
{
    std::string sheet = "PERFORMER \"The Band\"\n"
                        "TITLE \"Album\"\n"
                        "REM COMPOSER \"Bach\"\n"
                        "FILE \"disc.wav\" WAVE\n";
    const char* tracks[] = {"  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n",
                            ("  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:03:00\n    INDEX 01 00:05:00\n"
                             "    INDEX 02 00:07:00\n"),
                            "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:08:00\n"};
    for (int track = 1; track <= 3; ++track) {
        if (bonusTrack == track) {
            sheet += "REM BONUSTRACKS \"Extras\"\n";
        }
        sheet += tracks[track - 1];
    }
    if (bonusTrack > 3) {
        sheet += "REM BONUSTRACKS \"Extras\"\n";
    }
    return sheet;
}

/// A player on manual queues and the virtual device, its view model, and a folder for generated discs.
struct DisplayFixture {
    DisplayFixture()
    {
        QSettings settings("Plivon", "Plivon");
        settings.clear();
        settings.sync();
        model = std::make_unique<Plivon::PlayerViewModel>(player, PlivonTest::settingsStore());
    }

    /// Inserts the generated disc, stopped, read from its cue sheet.
    void insertCueSheetDisc(int bonusTrack = 0)
    {
        writeWave(folder, "disc.wav", displayDiscFrames, 44100, false);
        const auto sheet = folder.write("disc.cue", displayCueSheet(bonusTrack));
        player.insertDiscFromURL(PlivonKit::Url::fileURL(sheet.string()), false);
        ASSERT_TRUE(player.disc());
    }

    TempDir folder;
    PlayerHarness harness;
    PlivonKit::AudioDiscPlayer& player = *harness.player;
    std::unique_ptr<Plivon::PlayerViewModel> model;
};

/// A theme without glow whose symbols are pure red, timecode digits pure green and dot-matrix text pure blue, with
/// unlit elements at a quarter of their colour's opacity: a lit pixel and an unlit one are told apart exactly.
inline Plivon::Theme probeTheme()
{
    Plivon::Theme theme;
    theme.name = "Probe";
    theme.dotMatrixEffect = true;
    theme.dotMatrixText = Plivon::Bloom::Colors(Plivon::Color(0, 0, 1));
    theme.symbols = Plivon::Bloom::Colors(Plivon::Color(1, 0, 0));
    theme.timecode = Plivon::Bloom::Colors(Plivon::Color(0, 1, 0));
    theme.offSymbolsOpacity = 0.25;
    theme.backgroundColors = {Plivon::Color::black};
    return theme;
}

} // namespace PlivonTest
