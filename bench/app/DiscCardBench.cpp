// Repainting inside the disc card, at pixel ratio 2, as the window system does it (into the window's backing store,
// only what changed): the corner button lighting up under the pointer and going out again (a child's repaint, which
// changes no shape the card's shadow is cast by), a frame of the card's turn, a turn begun and called off, and the
// whole card repainted unchanged (an expose). The card lies in the player details of a twelve-track disc, 1280 by
// 500 points.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>

#include <memory>
#include <vector>

#include "Plivon/DiscPanels/DiscCardCornerButton.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Platform/SystemDesktopServices.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/ValueTypes/Metadata.h"

using namespace PlivonKit;

namespace {

constexpr int64_t rate = 44100;

/// Twelve tracks of 200 s, titled, over a file that is never read.
std::shared_ptr<const AudioDisc> twelveTracks()
{
    std::vector<AudioCue> cues;
    std::vector<TrackMetadata> tracks;
    for (int64_t track = 0; track < 12; ++track) {
        AudioCue cue;
        cue.index = track;
        cue.keyFrame = track * 200 * rate;
        cue.trackIndex = track;
        cue.subdivision = 1;
        cues.push_back(cue);
        TrackMetadata metadata;
        metadata.title = "Song " + std::to_string(track + 1);
        tracks.push_back(metadata);
    }
    AudioDisc::OpenedAudioFiles files;
    files.entries.push_back({Url::fileURL("/nonexistent-plivon-bench/12.wav", false), 12 * 200 * rate});
    files.fileDescription = {AudioFileType::wave, 16, 2, double(rate)};
    files.processingFormat = {double(rate), 2};
    ReleaseMetadata release;
    release.title = "Harbour Lights";
    release.artists.performers.insert("The Halyards");
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(Url::fileURL("/nonexistent-plivon-bench/12.cue", false)), Metadata{release, tracks});
}

struct Details {
    Details()
    {
        try {
            player->insertDisc(twelveTracks(), false);
        } catch (const PlivonKit::LocalizedError&) {
            // The disc's files do not exist: it loads for the views, and its stream cannot be made.
        }
        main->runUntilIdle();
        view = std::make_unique<Plivon::PlayerDetailsView>(settings, model, desktop);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1280, 500);
        view->show();
        QApplication::processEvents();
    }

    Plivon::DiscInfoView& card() const { return *view->discCard(); }

    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<AudioDiscPlayer> player =
        AudioDiscPlayer::make({main, std::make_shared<NullAudioDevice>(), std::make_shared<ManualSerialQueue>("io"),
                               std::make_shared<ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore store;
    Plivon::PlayerViewModel model{*player, store};
    Plivon::UserSettings settings{store};
    Plivon::SystemDesktopServices desktop;
    std::unique_ptr<Plivon::PlayerDetailsView> view;
};

/// The pointer enters the corner button or leaves it: the button alone repaints, in another colour.
void hover(Plivon::DiscCardCornerButton& button, bool inside)
{
    if (inside) {
        const QPointF at = button.iconRect().center();
        QEnterEvent enter(at, button.mapTo(button.window(), at), button.mapToGlobal(at));
        QApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
}

void cornerButtonHover(benchmark::State& state)
{
    Details details;
    Plivon::DiscCardCornerButton& button = *details.card().cornerButton();
    bool inside = false;
    for (int warm = 0; warm < 4; ++warm) {
        hover(button, inside = !inside);
        QApplication::processEvents();
    }
    for (auto _ : state) {
        hover(button, inside = !inside);
        QApplication::processEvents();
    }
    state.counters["ratio"] = details.card().devicePixelRatioF();
}
BENCHMARK(cornerButtonHover)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void turnFrame(benchmark::State& state)
{
    Details details;
    Plivon::DiscInfoView& card = details.card();
    // Between the sides, as the animation's frames run, without the animation's timer.
    double time = 0.1;
    card.setFlipTime(time);
    QApplication::processEvents();
    for (auto _ : state) {
        time = time >= 0.9 ? 0.1 : time + 0.05;
        card.setFlipTime(time);
        QApplication::processEvents();
    }
}
BENCHMARK(turnFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

/// A turn begins and is called off at once: both faces are taken as pictures with their shadow, and the card is
/// drawn at rest again (which casts no shadow anew: its shape is as before).
void turnStartAndRest(benchmark::State& state)
{
    Details details;
    Plivon::DiscInfoView& card = details.card();
    for (auto _ : state) {
        card.setFlipTime(0.1);
        QApplication::processEvents();
        card.setFlipTime(0);
        QApplication::processEvents();
    }
}
BENCHMARK(turnStartAndRest)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void unchangedCard(benchmark::State& state)
{
    Details details;
    Plivon::DiscInfoView& card = details.card();
    for (auto _ : state) {
        card.update();
        QApplication::processEvents();
    }
}
BENCHMARK(unchangedCard)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's backing store at ratio 2, as on a high-density screen.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
