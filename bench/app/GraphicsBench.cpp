// The glow of the display: three stacked shadows over a 1280 × 200 point image at pixel ratio 2, computed afresh and
// taken from the effect cache, as a repaint of an unchanged display does.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <array>

#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/RasterEffects.h"

using namespace Plivon;

namespace {

constexpr QSize displaySize(1280, 200);
constexpr qreal ratio = 2.0;

// Four lines of lit text over the display, as the dot-matrix view draws them.
QImage displayContent()
{
    QImage image(displaySize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(QColor(255, 170, 0));
    for (int line = 0; line < 4; ++line) {
        painter.drawText(QPointF(40, 44 + line * 42), "01 Track title of a disc - Artist name - 04:21 / 61:07 [cue]");
    }
    return image;
}

std::array<RasterEffects::Shadow, 3> glow(bool diffusion)
{
    const QColor amber(255, 170, 0);
    return {RasterEffects::Shadow{amber, 6, 0.81, {}}, RasterEffects::Shadow{amber, 18, 0.81, {}},
            RasterEffects::Shadow{amber, diffusion ? 36.0 : 0.0, diffusion ? 0.81 : 0.0, {}}};
}

void bloomFullRecompute(benchmark::State& state)
{
    const QImage content = displayContent();
    const auto shadows = glow(state.range(0) != 0);
    for (auto _ : state) {
        QImage result = RasterEffects::withShadowsUnder(content, shadows);
        benchmark::DoNotOptimize(result.constBits());
    }
    state.SetItemsProcessed(state.iterations() * content.width() * content.height());
}
BENCHMARK(bloomFullRecompute)->Arg(0)->Arg(1)->ArgName("diffusion")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A repaint of an unchanged display: the key built from the display's data, the image found in the cache and drawn
// into the window's backing store.
void bloomCachedRepaint(benchmark::State& state)
{
    const QImage content = displayContent();
    const auto shadows = glow(true);
    EffectCache cache(64 * 1024 * 1024);
    QImage backingStore(displaySize * ratio, QImage::Format_ARGB32_Premultiplied);
    backingStore.setDevicePixelRatio(ratio);
    const auto key = [] {
        return EffectKey("Bloom").add(QSizeF(displaySize)).add(ratio).add(QColor(255, 170, 0)).add(6.0).add(18.0).add(
            36.0).add(std::string_view("01 Track title of a disc - Artist name - 04:21 / 61:07 [cue]"));
    };
    cache.image(key(), [&] { return RasterEffects::withShadowsUnder(content, shadows); });
    for (auto _ : state) {
        backingStore.fill(QColor(20, 12, 0));
        const QImage glowing = cache.image(key(), [&] { return RasterEffects::withShadowsUnder(content, shadows); });
        QPainter painter(&backingStore);
        painter.drawImage(QPointF(0, 0), glowing);
    }
}
BENCHMARK(bloomCachedRepaint)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void blurWholeImage(benchmark::State& state)
{
    const QImage content = displayContent();
    for (auto _ : state) {
        QImage result = RasterEffects::blurred(content, static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(result.constBits());
    }
}
BENCHMARK(blurWholeImage)->Arg(2)->Arg(8)->Arg(24)->ArgName("radius")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
