// Painting the display while a disc of 99 tracks plays: every frame the position moves on by one second (as the
// view model reports it during playback) and the whole display, 1280 points wide, is drawn again at pixel ratio 2,
// with every still glow already in the effect cache; then each part alone; then what a real repaint at such a tick
// draws into the window's backing store (only the parts that changed). The whole display and the tick again in a
// theme that blurs the whole display (Radium Dial).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DisplayView.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "tests/support/AudioDiscPlayerTestAccess.h"

using namespace PlivonKit;

namespace {

constexpr int64_t rate = 44100;
constexpr qreal ratio = 2.0;

/// 99 tracks of 40 s, every third with a 2 s pregap and every tenth with two more index points, titled; over files
/// that are never read.
std::shared_ptr<const AudioDisc> ninetyNineTracks()
{
    std::vector<AudioCue> cues;
    const auto cue = [&](int64_t second, int64_t track, int64_t subdivision) {
        AudioCue added;
        added.index = int64_t(cues.size());
        added.keyFrame = second * rate;
        added.trackIndex = track;
        added.subdivision = subdivision;
        cues.push_back(added);
    };
    std::vector<TrackMetadata> tracks;
    for (int64_t track = 0; track < 99; ++track) {
        const int64_t start = 2 + 40 * track;
        if (track % 3 == 1) {
            cue(start - 2, track, 0);
        }
        cue(start, track, 1);
        if (track % 10 == 5) {
            cue(start + 15, track, 2);
            cue(start + 30, track, 3);
        }
        TrackMetadata metadata;
        metadata.title = "Movement " + std::to_string(track + 1);
        tracks.push_back(metadata);
    }
    AudioDisc::OpenedAudioFiles files;
    files.entries.push_back({Url::fileURL("/nonexistent-plivon-bench/99.wav", false), (2 + 40 * 99) * rate});
    files.fileDescription = {AudioFileType::wave, 16, 2, double(rate)};
    files.processingFormat = {double(rate), 2};
    ReleaseMetadata release;
    release.title = "Ninety-Nine";
    release.artists.performers.insert("The Bench Ensemble");
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(Url::fileURL("/nonexistent-plivon-bench/99.cue", false)),
        Metadata{release, tracks});
}

struct PlayingDisplay {
    explicit PlayingDisplay(Plivon::BuiltInTheme::Value theme = Plivon::BuiltInTheme::fallback)
    {
        settings.setDotFontFamily(Plivon::DotFont::Family::ibmVGA8x14);
        try {
            player->insertDisc(ninetyNineTracks(), false);
        } catch (const PlivonKit::LocalizedError&) {
            // The disc's files do not exist: it loads for the display, and its stream cannot be made.
        }
        player->playFromFrame(1000 * rate, false, false);
        view = std::make_unique<Plivon::DisplayView>(Plivon::BuiltInTheme(theme).theme(), settings, model);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        view->resize(1280, view->sizeHint().height());
    }

    /// The next second of playback, as the player reports consumed buffers.
    void advance()
    {
        position += rate;
        if (position > 3900 * rate) {
            position = 1000 * rate;
        }
        PlivonTest::AudioDiscPlayerTestAccess::setAbsolutePosition(*player, position, Trigger::playback);
    }

    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<AudioDiscPlayer> player =
        AudioDiscPlayer::make({main, std::make_shared<NullAudioDevice>(), std::make_shared<ManualSerialQueue>("io"),
                               std::make_shared<ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore store;
    Plivon::PlayerViewModel model{*player, store};
    Plivon::UserSettings settings{store};
    std::unique_ptr<Plivon::DisplayView> view;
    int64_t position = 1000 * rate;
};

void renderFrames(benchmark::State& state, QWidget& (*part)(PlayingDisplay&),
                  Plivon::BuiltInTheme::Value theme = Plivon::BuiltInTheme::fallback)
{
    PlayingDisplay display(theme);
    QWidget& widget = part(display);
    QImage frame(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    // Every still layer and glow once into the cache, and the fill's and handle's images for any position.
    for (int warm = 0; warm < 4; ++warm) {
        display.advance();
        widget.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    for (auto _ : state) {
        display.advance();
        frame.fill(Qt::transparent);
        widget.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["width"] = widget.width();
    state.counters["height"] = widget.height();
}

void wholeDisplayFrame(benchmark::State& state)
{
    renderFrames(state, [](PlayingDisplay& display) -> QWidget& { return *display.view; });
}
BENCHMARK(wholeDisplayFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

/// What the window system really repaints at a tick of playback: the parts that changed (the navigator, the
/// timecode, the texts when a track begins), into the window's backing store at ratio 2.
void playbackTicks(benchmark::State& state, Plivon::BuiltInTheme::Value theme)
{
    PlayingDisplay display(theme);
    for (int warm = 0; warm < 4; ++warm) {
        display.advance();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        display.advance();
        QApplication::processEvents();
    }
    state.counters["ratio"] = display.view->devicePixelRatioF();
}

void playbackTick(benchmark::State& state)
{
    playbackTicks(state, Plivon::BuiltInTheme::fallback);
}
BENCHMARK(playbackTick)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void wholeBlurredDisplayFrame(benchmark::State& state)
{
    renderFrames(
        state, [](PlayingDisplay& display) -> QWidget& { return *display.view; }, Plivon::BuiltInTheme::radiumDial);
}
BENCHMARK(wholeBlurredDisplayFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void blurredPlaybackTick(benchmark::State& state)
{
    playbackTicks(state, Plivon::BuiltInTheme::radiumDial);
}
BENCHMARK(blurredPlaybackTick)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void navigatorFrame(benchmark::State& state)
{
    renderFrames(state, [](PlayingDisplay& display) -> QWidget& { return display.view->navigatorView(); });
}
BENCHMARK(navigatorFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void matrixFrame(benchmark::State& state)
{
    renderFrames(state, [](PlayingDisplay& display) -> QWidget& { return display.view->dotMatrixView(); });
}
BENCHMARK(matrixFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void panelFrame(benchmark::State& state)
{
    renderFrames(state, [](PlayingDisplay& display) -> QWidget& { return display.view->playbackView(); });
}
BENCHMARK(panelFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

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
