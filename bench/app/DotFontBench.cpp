// The display's text in dot fonts: measuring a 40-character line, laying it out, and laying it out and painting it
// at pixel ratio 1 and 2, as the dot-matrix view does for each line it draws; and reading a console font, and
// Unifont, the first time it is needed.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <stdexcept>
#include <string>

#include "Plivon/Graphics/PsfTextPainter.h"
#include "Plivon/Themes/DotFont.h"
#include "PlivonKit/Platform/FileHandle.h"

using namespace Plivon;

namespace {

// 40 characters, two of them outside ASCII and one (the bullet) missing from some families' fonts.
constexpr const char* line = "Abbey Road \u2022 Here Comes The Sun (Remix\u00e9)";

DotFont fontOf(const benchmark::State& state)
{
    return DotFont{DotFont::Family::allCases[size_t(state.range(0))], DotFont::Size::Value(state.range(1))};
}

void checkLine()
{
    if (PsfTextLayout::characters(line).size() != 40) {
        throw std::logic_error("the benchmark line must hold 40 characters");
    }
}

void measureLine(benchmark::State& state)
{
    const DotFont font = fontOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(measureText(line, font));
    }
}

void layOutLine(benchmark::State& state)
{
    const DotFont font = fontOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(layoutText(line, font));
    }
}

void layOutAndPaintLine(benchmark::State& state)
{
    const DotFont font = fontOf(state);
    const qreal ratio = qreal(state.range(2));
    const PsfTextLayout probe = layoutText(line, font);
    QImage image((QSizeF(probe.columns(), probe.rows()) * font.dotSize() * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PsfTextPainter::draw(painter, layoutText(line, font), QPointF(0, 0), font.dotSize(), QColor(255, 170, 0));
    }
}

void parseFontFile(benchmark::State& state, const std::string& path)
{
    const auto file = PlivonKit::FileHandle::openForReading(path);
    const std::vector<uint8_t> bytes = file.read(0, size_t(file.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PsfFont::parse(bytes));
    }
}

void readConsoleFont(benchmark::State& state)
{
    parseFontFile(state, std::string(PsfFontCache::systemDirectory) + "/Uni2-VGA16.psf.gz");
}

// GNU Unifont, the font of last resort: what the first line with a character only it has costs.
void readUnifont(benchmark::State& state)
{
    parseFontFile(state, "/usr/share/unifont/unifont.hex");
}

// Arguments: family index (ibmVGA8x14 = 6, ibmVGA9x16 = 10, rainbow100re80 = 13), size (1 regular, 2 title), ratio.
BENCHMARK(measureLine)->Args({6, 1})->Args({10, 2})->ArgNames({"family", "size"});
BENCHMARK(layOutLine)->Args({6, 1})->Args({10, 2})->Args({13, 1})->ArgNames({"family", "size"});
BENCHMARK(layOutAndPaintLine)
    ->Args({6, 1, 1})
    ->Args({6, 1, 2})
    ->Args({10, 2, 1})
    ->Args({10, 2, 2})
    ->ArgNames({"family", "size", "ratio"});
BENCHMARK(readConsoleFont)->Unit(benchmark::kMicrosecond);
BENCHMARK(readUnifont)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    checkLine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
