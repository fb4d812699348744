// The glow of the display: a 1280 × 200 point display image at pixel ratio 2 (four lines of dotted text), its bloom
// computed afresh and drawn from the effect cache as a repaint of an unchanged display does; the dot-matrix text
// block as a whole (mask, glow, unlit dots); and whole-image blurs. Process CPU time, so that the painter's helper
// threads count; run pinned to one core (taskset -c N) for one-core figures.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include <string>

#include "Plivon/Display/DotMatrixViewModifier.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Graphics/RasterEffects.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/DotFont.h"

using namespace Plivon;

namespace {

constexpr QSizeF displaySize(1280, 200);
constexpr qreal ratio = 2.0;
constexpr const char* lines[] = {"01  Track title of a disc - Artist name", "04:21 / 61:07   CUE  REPEAT  SHUFFLE",
                                 "Album of the year (Remastered 2026)", "Next: 02  Another track title"};

Theme themeNamed(BuiltInTheme::Value value)
{
    return BuiltInTheme(value).theme();
}

// The lines of the display in the theme's text colour, drawn dot by dot in a console font, not yet masked.
void paintLines(QPainter& painter)
{
    const DotFont font{DotFont::Family::ibmVGA8x16, DotFont::Size::regular};
    for (int line = 0; line < 4; ++line) {
        PsfTextPainter::draw(painter, layoutText(lines[line], font), QPointF(0, line * font.lineHeight() * 1.5),
                             font.dotSize(), Qt::white);
    }
}

QImage displayContent(const Theme& theme)
{
    QImage image((displaySize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(30, 12);
        paintLines(painter);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.resetTransform();
        painter.fillRect(QRectF(QPointF(0, 0), displaySize), theme.dotMatrixText.symbol.toQColor());
    }
    return image;
}

// The default theme (glow and halo) and the one theme with all three shadows.
const BuiltInTheme::Value themes[] = {BuiltInTheme::lumon, BuiltInTheme::deepNavy};

void bloomFullRecompute(benchmark::State& state)
{
    const Theme theme = themeNamed(themes[state.range(0)]);
    const QImage content = displayContent(theme);
    const BloomViewModifier bloom{theme.dotMatrixText, theme.glowProfile};
    for (auto _ : state) {
        QImage result = bloom.apply(content);
        benchmark::DoNotOptimize(result.constBits());
    }
    state.SetLabel(theme.name);
    state.SetItemsProcessed(state.iterations() * content.width() * content.height());
}
BENCHMARK(bloomFullRecompute)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A repaint of an unchanged display: the cache key built from the display's data, the glowing image found in the
// shared cache and drawn into the window's backing store.
void bloomCachedRepaint(benchmark::State& state)
{
    const Theme theme = themeNamed(themes[state.range(0)]);
    const BloomViewModifier bloom{theme.dotMatrixText, theme.glowProfile};
    QImage backingStore((displaySize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    backingStore.setDevicePixelRatio(ratio);
    backingStore.fill(theme.backgroundColors.front().toQColor());
    const QRectF area(QPointF(0, 0), displaySize);
    const auto repaint = [&] {
        QPainter painter(&backingStore);
        EffectKey content("display lines");
        for (const char* line : lines) {
            content.add(std::string_view(line));
        }
        bloom.paint(painter, area, content, [&](QPainter& p) {
            p.translate(30, 12);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintLines(p);
        });
    };
    repaint(); // computes and caches
    for (auto _ : state) {
        repaint();
    }
    state.SetLabel(theme.name);
}
BENCHMARK(bloomCachedRepaint)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The whole text block of the display: tinting, the dot mask, the glow and the unlit dot field.
void dotMatrixTextBlock(benchmark::State& state)
{
    const Theme theme = themeNamed(themes[state.range(0)]);
    const QImage content = displayContent(theme);
    const DotMatrixViewModifier modifier{theme, true, {}};
    const QRectF area(QPointF(30, 12), QSizeF(1221, 171));
    for (auto _ : state) {
        QImage result = modifier.apply(content, area);
        benchmark::DoNotOptimize(result.constBits());
    }
    state.SetLabel(theme.name);
}
BENCHMARK(dotMatrixTextBlock)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Whole-image blurs: the display's overall blur of the one theme that has it (radius 0.5), the glass overlay's (1.5),
// and wider ones; radius in tenths of a point.
void blurWholeImage(benchmark::State& state)
{
    const QImage content = displayContent(themeNamed(BuiltInTheme::radiumDial));
    const double radius = static_cast<double>(state.range(0)) / 10.0;
    for (auto _ : state) {
        QImage result = RasterEffects::blurred(content, radius);
        benchmark::DoNotOptimize(result.constBits());
    }
}
BENCHMARK(blurWholeImage)->Arg(5)->Arg(15)->Arg(80)->Arg(240)->ArgName("radius10")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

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
