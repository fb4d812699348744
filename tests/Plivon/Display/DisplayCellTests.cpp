// The display's cells: the timecode cell's lit and unlit texts, the text cell's runs, and every cell lit and unlit at
// pixel ratios 1 and 2.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "Plivon/Display/DisplayImageView.h"
#include "Plivon/Display/DisplaySymbolView.h"
#include "Plivon/Display/DisplayTextView.h"
#include "Plivon/Display/DisplayTimecodeView.h"
#include "tests/Plivon/Display/DisplayTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::DisplayImageView;
using Plivon::DisplaySymbolView;
using Plivon::DisplayTextView;
using Plivon::DisplayTimecodeView;
using Piece = DisplayTextView::Piece;
using Kind = Piece::Kind;
using TimecodeStyle = TimecodeFormat::Style;

namespace {

QImage paintCell(QSizeF size, double ratio, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(painter, QRectF(QPointF(0, 0), size));
    return image;
}

/// Pixels of `color` at full opacity, and at the unlit quarter opacity.
struct Census {
    int lit = 0;
    int unlit = 0;
};

Census census(const QImage& image, const QColor& color)
{
    Census counted;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.rgb() != color.rgb() || pixel.alpha() == 0) {
                continue;
            }
            if (pixel.alpha() == 255) {
                ++counted.lit;
            } else if (std::abs(pixel.alpha() - 64) <= 1) {
                ++counted.unlit;
            }
        }
    }
    return counted;
}

} // namespace

TEST(DisplayTimecodeView, LitAndUnlitTexts)
{
    const struct {
        const char* name;
        std::optional<Timecode> value;
        TimecodeStyle style;
        int64_t unitDigitCount;
        const char* background;
        const char* foreground;
    } rows[] = {
        {"elapsed", Timecode(187 * 44100, 44100), TimecodeStyle::cddaPlayer, 2, "-88:88", "3:07"},
        {"remaining", Timecode(-765 * 44100, 44100), TimecodeStyle::cddaPlayer, 2, "-88:88", "-12:45"},
        {"no value", std::nullopt, TimecodeStyle::cddaPlayer, 2, "-88:88", " --:--"},
        // Longer than the background (no cap on the minutes): both end flush right.
        {"three minute digits", Timecode(6000 * 44100, 44100), TimecodeStyle::discPlayer, 2, "-88:88", "100:00"},
        // A plus sign is shown, so the background's sign position is a plus. (Blank fractions always follow a ".".)
        {"signed blocks", Timecode(15 * 44100, 44100), TimecodeStyle::cdda, 2, "+88:88.88", "+0:15:00"},
        // The format's own field width wins over a smaller digit count.
        {"cue sheet", Timecode(15 * 44100, 44100), TimecodeStyle::cddaCueSheet, 1, "-88:88.88", "00:15:00"},
        // Frame digits follow the value's rate, or 44100 without a value.
        {"frames at 8 kHz", Timecode(8000 + 7, 8000), TimecodeStyle::frames, 1, "-8:88:88.8888", "0:00:01'0007"},
        {"frames without value", std::nullopt, TimecodeStyle::frames, 1, "-8:88:88.88888", " -:--:--.-----"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DisplayTimecodeView cell{probeTheme(), row.value, timecodeFormat(row.style), row.unitDigitCount, 42};
        EXPECT_EQ(cell.backgroundText(), row.background);
        EXPECT_EQ(cell.foregroundText(), row.foreground);
    }
}

TEST(DisplayTextView, LabelRuns)
{
    const struct {
        const char* label;
        std::vector<Piece> pieces;
    } rows[] = {
        {"Bonus", {{"B", Kind::initial, 10.5}, {"ONUS", Kind::rest, 8.5}}},
        {"  disc  track ",
         {{"D", Kind::initial, 10.5},
          {"ISC", Kind::rest, 8.5},
          {" ", Kind::space, 10},
          {"T", Kind::initial, 10.5},
          {"RACK", Kind::rest, 8.5}}},
        {"", {}},
        {"   ", {}},
        {"a", {{"A", Kind::initial, 10.5}}},
        // Unicode case mapping, not per character: ß becomes SS.
        {"straße", {{"S", Kind::initial, 10.5}, {"TRASSE", Kind::rest, 8.5}}},
        // The initial is one user-perceived character: e with a combining acute accent.
        {"e\u0301cole", {{"E\u0301", Kind::initial, 10.5}, {"COLE", Kind::rest, 8.5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const DisplayTextView cell{QString::fromUtf8(row.label), 13, true, false, probeTheme(), 1.5};
        EXPECT_EQ(cell.pieces(), row.pieces);
    }
}

TEST(DisplayCells, LitOverUnlitAtBothRatios)
{
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    const struct {
        const char* name;
        QSizeF size;
        QColor color;
        std::function<void(QPainter&, const QRectF&, bool)> paint;
    } cells[] = {
        {"symbol", QSizeF(40, 40), red,
         [](QPainter& painter, const QRectF& bounds, bool isOn) {
             DisplaySymbolView{"star.fill", 24, isOn, probeTheme()}.paint(painter, bounds);
         }},
        {"image", QSizeF(60, 40), red,
         [](QPainter& painter, const QRectF& bounds, bool isOn) {
             DisplayImageView{"PlivonCD", 33, 33, isOn, probeTheme()}.paint(painter, bounds);
         }},
        {"text", QSizeF(40, 20), red,
         [](QPainter& painter, const QRectF& bounds, bool isOn) {
             DisplayTextView{"Disc", 13, true, isOn, probeTheme(), 1.5}.paint(painter, bounds);
         }},
        // Without a value the timecode's dashes are lit over its unlit eights.
        {"timecode", QSizeF(200, 50), green,
         [](QPainter& painter, const QRectF& bounds, bool isOn) {
             DisplayTimecodeView{probeTheme(), isOn ? std::optional(Timecode(187 * 44100, 44100)) : std::nullopt,
                                 timecodeFormat(TimecodeStyle::cddaPlayer), 2, 42}
                 .paint(painter, bounds);
         }},
    };
    for (const auto& cell : cells) {
        for (double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(cell.name) + " at " + std::to_string(ratio));
            const auto draw = [&](bool isOn) {
                return paintCell(cell.size, ratio,
                                 [&](QPainter& painter, const QRectF& bounds) { cell.paint(painter, bounds, isOn); });
            };
            const Census unlit = census(draw(false), cell.color);
            const Census lit = census(draw(true), cell.color);
            EXPECT_GT(unlit.unlit, 10 * ratio * ratio);
            if (std::string(cell.name) == "timecode") {
                // The dashes are lit whatever the value.
                EXPECT_GT(unlit.lit, 20 * ratio * ratio);
                EXPECT_GT(lit.lit, unlit.lit);
            } else {
                EXPECT_EQ(unlit.lit, 0);
                // Lit, the same shape is drawn in full colour over the unlit one.
                EXPECT_GT(lit.lit, unlit.unlit / 2);
            }
        }
    }
}

TEST(DisplayCells, LitLayerTakesTheColourOfEachTheme)
{
    // Two themes that differ only in the colour lit cells are drawn in (neither glows): the lit layers drawn
    // through the effect cache must not come back in the other theme's colour.
    Plivon::Theme first = probeTheme();
    Plivon::Theme second = probeTheme();
    second.symbols.symbol = Plivon::Color(1, 0, 1);
    second.timecode.symbol = Plivon::Color(1, 1, 0);
    const struct {
        const char* name;
        QSizeF size;
        std::function<void(QPainter&, const QRectF&, const Plivon::Theme&)> paint;
        std::function<Plivon::Color(const Plivon::Theme&)> color;
    } cells[] = {
        {"symbol", QSizeF(40, 40),
         [](QPainter& painter, const QRectF& bounds, const Plivon::Theme& theme) {
             DisplaySymbolView{"shuffle", 24, true, theme}.paint(painter, bounds);
         },
         [](const Plivon::Theme& theme) { return theme.symbols.symbol; }},
        {"image", QSizeF(60, 40),
         [](QPainter& painter, const QRectF& bounds, const Plivon::Theme& theme) {
             DisplayImageView{"CDDA", 54, 33, true, theme}.paint(painter, bounds);
         },
         [](const Plivon::Theme& theme) { return theme.symbols.symbol; }},
        {"text", QSizeF(40, 20),
         [](QPainter& painter, const QRectF& bounds, const Plivon::Theme& theme) {
             DisplayTextView{"Track", 13, true, true, theme, 1.5}.paint(painter, bounds);
         },
         [](const Plivon::Theme& theme) { return theme.symbols.symbol; }},
        {"timecode", QSizeF(200, 50),
         [](QPainter& painter, const QRectF& bounds, const Plivon::Theme& theme) {
             DisplayTimecodeView{theme, Timecode(754 * 44100, 44100), timecodeFormat(TimecodeStyle::cddaPlayer), 2, 42}
                 .paint(painter, bounds);
         },
         [](const Plivon::Theme& theme) { return theme.timecode.symbol; }},
    };
    for (const auto& cell : cells) {
        for (double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(cell.name) + " at " + std::to_string(ratio));
            for (const Plivon::Theme* theme : {&first, &second}) {
                const QImage image = paintCell(cell.size, ratio, [&](QPainter& painter, const QRectF& bounds) {
                    cell.paint(painter, bounds, *theme);
                });
                const Plivon::Theme* other = theme == &first ? &second : &first;
                EXPECT_GT(census(image, cell.color(*theme).toQColor()).lit, 10 * ratio * ratio);
                EXPECT_EQ(census(image, cell.color(*other).toQColor()).lit, 0);
            }
        }
    }
}

TEST(DisplayTimecodeView, BothTextsEndFlushRight)
{
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // The rightmost column holding any of the cell's pixels, for the background alone and for the whole cell.
        const auto rightmost = [&](std::optional<Timecode> value, Plivon::Theme theme) {
            const QImage image = paintCell(QSizeF(300, 50), ratio, [&](QPainter& painter, const QRectF& bounds) {
                DisplayTimecodeView{theme, value, timecodeFormat(TimecodeStyle::discPlayer), 2, 42}.paint(painter, bounds);
            });
            for (int x = image.width() - 1; x >= 0; --x) {
                for (int y = 0; y < image.height(); ++y) {
                    if (qAlpha(image.pixel(x, y)) == 255) {
                        return x;
                    }
                }
            }
            return -1;
        };
        Plivon::Theme theme = probeTheme();
        theme.offSymbolsOpacity = 1;
        // Lit and unlit are alike here: each value ends where the eights end.
        const int eights = rightmost(std::nullopt, theme);
        EXPECT_GT(eights, 250 * ratio);
        EXPECT_EQ(rightmost(Timecode(6000 * 44100, 44100), theme), eights);
        EXPECT_EQ(rightmost(Timecode(-5 * 44100, 44100), theme), eights);
    }
}
