// The Appearance pane's preview: the sample disc's fractions, the navigator drawn at them, the theme recolouring the
// miniature, and the column at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "Plivon/Settings/AppearancePreview.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using namespace Plivon;

namespace {

// Paints the navigator into an image `ratio` times the logical size on a black background. Setting
// the device pixel ratio lets the painter and the checks use logical coordinates at both ratios.
// For example, a 400×80 size at ratio 2 gives an 800×160 image that is still painted as 400×80.
QImage renderNavigator(const NavigatorPreviewView& navigator, double ratio, QSizeF size)
{
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The bar's rectangle starts 20 logical units down and takes the navigator's own fixed height.
    // The tests add the same 20 when they locate the bar's middle.
    navigator.paint(painter, QRectF(QPointF(0, 20), QSizeF(size.width(), NavigatorPreviewView::height)));
    return image;
}

// Sums the absolute red, green and blue differences and ignores alpha. For example, (255, 0, 0)
// against (235, 10, 0) gives 20 + 10 + 0 = 30, which passes the cursor check's limit of 40.
int distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(AppearancePreview, TheSampleDiscsFractionsComeFromItsBlocks)
{
    // The disc length must equal the sum of the three block lengths, 19997 + 263 + 23072 = 43332
    // frames.
    EXPECT_EQ(AppearanceSample::discLength, 19997 + 263 + 23072);
    // The stored fractions must agree with the frame ratios to within double rounding. The
    // tolerance is half of 1e-10.
    EXPECT_NEAR(double(AppearanceSample::playingPosition) / double(AppearanceSample::discLength),
                AppearanceSample::progress, 0.5e-10);
    EXPECT_NEAR(double(AppearanceSample::track1Length) / double(AppearanceSample::discLength),
                AppearanceSample::track2Start, 0.5e-10);

    const auto rows = AppearanceSample::trackRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].id, rows[1].id);
    // A second call to `trackRows` must not reuse the first call's identifiers.
    EXPECT_NE(AppearanceSample::trackRows()[0].id, rows[0].id) << "new identifiers each time";
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[1].title, AppearanceSample::track2Title());
    EXPECT_EQ(rows[0].durationTimecode->formatted(PlivonKit::TimecodeFormat::Style::discPlayerCentiseconds),
              "4:26.62");
    EXPECT_EQ(rows[1].pregapDurationTimecode->formatted(PlivonKit::TimecodeFormat::Style::discPlayerCentiseconds),
              "03.50");
}

TEST(AppearancePreview, TheNavigatorFillsToTheProgressWithTheCursorThereAndMarksUnderTheBar)
{
    const Theme theme = BuiltInTheme(BuiltInTheme::cddaGreen).theme();
    const double width = 400;
    const NavigatorPreviewView navigator{
        theme,
        AppearanceSample::progress,
        {{QStringLiteral("1"), 0.0, NavigatorPreviewView::Marker::Style::primary},
         {QStringLiteral("2"), AppearanceSample::track2Start, NavigatorPreviewView::Marker::Style::primary},
         {std::nullopt, 0.8, NavigatorPreviewView::Marker::Style::secondary}}};
    // The same picture is checked at ratio 1 and at ratio 2. The logical coordinates stay the same
    // because of the image's device pixel ratio.
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderNavigator(navigator, ratio, QSizeF(width, 80));
        saveArtifact(image, ratio == 1 ? "appearance-navigator@1x" : "appearance-navigator@2x");
        // Both the vertical middle of the bar and the cursor's x are in logical units. The
        // cursor's x is the progress fraction of the 400-unit width.
        const double barY = 20 + NavigatorPreviewView::height / 2;
        const double cursorX = AppearanceSample::progress * width;
        const QColor cursor = theme.navigatorCursor.symbol.toQColor();
        // The point checked lies 7 units above the bar's middle. Its colour must be within
        // distance 40 of the theme's cursor colour.
        EXPECT_LT(distance(pixelAt(image, QPointF(cursorX, barY - 7)), cursor), 40) << "the cursor";
        // Inside the bar: lit by the fill before the cursor, dark after it (away from the marks and the glow).
        const QColor filled = pixelAt(image, QPointF(cursorX / 2, barY));
        // Takes the point halfway between the cursor and the start of track 2. This keeps the
        // empty sample clear of both the cursor's glow and the mark.
        const QColor empty = pixelAt(image, QPointF((cursorX + AppearanceSample::track2Start * width) / 2, barY));
        EXPECT_GT(filled.green(), empty.green() + 20);
        // The marks' labels lie under the bar, around their marks.
        const auto inkBelow = [&](double x) {
            int ink = 0;
            // Scans a window from 8 to 27.5 units below the bar and 5 units to each side, in
            // half-unit steps: 40 × 21 = 840 samples. Any sample whose green is above 100 counts
            // as ink.
            for (double dy = 8; dy < 28; dy += 0.5) {
                for (double dx = -5; dx <= 5; dx += 0.5) {
                    ink += pixelAt(image, QPointF(x + dx, barY + dy)).green() > 100;
                }
            }
            return ink;
        };
        EXPECT_GT(inkBelow(AppearanceSample::track2Start * width), 5) << "label 2";
        // The marker at 0.8 has no label (`std::nullopt`), so nothing may be drawn below it.
        EXPECT_EQ(inkBelow(0.8 * width), 0) << "a marker without a label shows none";
        // No marker of any kind sits at 0.65, so this is a control point that must also show no
        // ink.
        EXPECT_EQ(inkBelow(0.65 * width), 0);
    }
}

TEST(AppearancePreview, TheColumnTakesTheChosenThemeAtOnce)
{
    AppearancePreviewView view(BuiltInTheme(BuiltInTheme::amber).theme(), DotFont::Family::ibmVGA8x14);
    view.resize(470, 298);
    const QImage amber = renderWidget(view, 1);
    view.setTheme(BuiltInTheme(BuiltInTheme::marine).theme());
    const QImage marine = renderWidget(view, 1);
    const QImage marine2 = renderWidget(view, 2);
    saveArtifact(amber, "appearance-preview-amber@1x");
    saveArtifact(marine2, "appearance-preview-marine@2x");

    // Both the card and its rows are computed from the view's size by static functions. The checks
    // below therefore know where to look without rendering anything first.
    const QRectF card = AppearancePreviewView::cardRect(view.size());
    const AppearancePreviewView::Rows rows = AppearancePreviewView::rows(card);
    EXPECT_EQ(rows.display.height(), DisplayPreviewView::height);
    EXPECT_LE(rows.bottom.bottom(), card.bottom() + 0.5) << "the rows fit the card";

    // The display and the clock symbol change colour with the theme; the card's corner shows the background.
    int changedInDisplay = 0;
    // Samples every second pixel of the display row, comparing the amber and marine renders. More
    // than 1000 differing samples must change.
    for (int y = int(rows.display.top()); y < int(rows.display.bottom()); y += 2) {
        for (int x = 0; x < 470; x += 2) {
            changedInDisplay += amber.pixel(x, y) != marine.pixel(x, y);
        }
    }
    EXPECT_GT(changedInDisplay, 1000);
    int changedInClock = 0;
    // Examines a 12×12 window that starts 24 units inside the card's right edge, at the toolbar's
    // middle height.
    for (int y = int(rows.toolbar.center().y()) - 6; y < int(rows.toolbar.center().y()) + 6; ++y) {
        for (int x = int(card.right()) - 24; x < int(card.right()) - 12; ++x) {
            changedInClock += amber.pixel(x, y) != marine.pixel(x, y);
        }
    }
    EXPECT_GT(changedInClock, 10) << "the clock symbol takes the accent colour";
    // The top-left pixel must stay fully transparent, because it lies outside the card's rounded
    // corner.
    EXPECT_EQ(qAlpha(amber.pixel(0, 0)), 0) << "outside the rounded corner";
    // The ratio-2 render of the same widget must have exactly twice the pixel size of the ratio-1
    // render.
    EXPECT_EQ(marine2.size(), marine.size() * 2);
}
