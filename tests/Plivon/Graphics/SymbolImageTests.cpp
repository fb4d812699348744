// Symbols: every name of the table draws something, as a template in the colour it is given; an unknown name or a
// missing icon draws nothing and is logged once.

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "Plivon/Graphics/SymbolImage.h"
#include "PlivonKit/Platform/Logger.h"

using namespace Plivon;

namespace {

struct Coverage {
    int opaque = 0;
    int touched = 0;
    int strongest = 0;
};

// Counts the pixels a symbol covers, and checks that every one of them is in `color` (a template keeps only the
// artwork's coverage).
Coverage expectTinted(const QImage& image, const QColor& color, const std::string& what)
{
    Coverage coverage;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++coverage.touched;
            coverage.strongest = std::max(coverage.strongest, pixel.alpha());
            coverage.opaque += pixel.alpha() == color.alpha() ? 1 : 0;
            // Straight colour from a premultiplied pixel is exact only to the precision its alpha leaves.
            const int tolerance = 1 + 255 / pixel.alpha();
            EXPECT_NEAR(pixel.red(), color.red(), tolerance) << what << " at " << x << "," << y;
            EXPECT_NEAR(pixel.green(), color.green(), tolerance) << what << " at " << x << "," << y;
            EXPECT_NEAR(pixel.blue(), color.blue(), tolerance) << what << " at " << x << "," << y;
            EXPECT_LE(pixel.alpha(), color.alpha()) << what;
        }
    }
    return coverage;
}

TEST(SymbolImage, EveryNameOfTheTableDrawsInTheColourItIsGiven)
{
    const auto names = SymbolImage::names();
    EXPECT_EQ(names.size(), 45u);
    const Color tint = Color::rgb255(48, 209, 88);
    for (std::string_view name : names) {
        const SymbolImage symbol(name);
        ASSERT_FALSE(symbol.isEmpty()) << name;
        if (!SymbolImage::iconFile(name).empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(SymbolImage::systemIconDirectory / SymbolImage::iconFile(name)))
                << name;
        }
        for (double ratio : {1.0, 2.0}) {
            const QImage image = symbol.image(symbol.sizeForPointSize(16), ratio, tint);
            ASSERT_EQ(image.size(), QSize(16, 16) * ratio) << name;
            const Coverage coverage = expectTinted(image, tint.toQColor(), std::string(name));
            // A symbol covers a good part of its box, some of it (nearly) fully.
            EXPECT_GT(coverage.touched, image.width() * image.height() / 10) << name << " ratio " << ratio;
            EXPECT_GE(coverage.strongest, 200) << name << " ratio " << ratio;
        }
    }
}

TEST(SymbolImage, TranslucentTintKeepsTheArtworksCoverage)
{
    const Color tint = Color::rgb255(255, 214, 10).withOpacity(0.5);
    const QImage image = SymbolImage("stop.fill").image({16, 16}, 2, tint);
    const Coverage coverage = expectTinted(image, tint.toQColor(), "stop.fill");
    EXPECT_GT(coverage.opaque, 100);
}

TEST(SymbolImage, UnknownNameDrawsNothingAndIsLoggedOnce)
{
    PlivonKit::ScopedLogCapture capture;
    const SymbolImage first("no.such.symbol");
    const SymbolImage second("no.such.symbol");
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(first.name(), "no.such.symbol");
    EXPECT_EQ(first.aspectRatio(), 1.0);
    const QImage image = second.image({16, 16}, 2, Color::white);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), 0u);
        }
    }
    const auto lines = capture.lines("SymbolImage");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no.such.symbol"), std::string::npos);
}

// An icon folder of our own: a template keeps each part's coverage, a missing icon is logged once with its file and
// package, and a broken one draws nothing.
TEST(SymbolImage, IconsFromAnotherFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "actions");
    std::filesystem::create_directories(root / "status");
    {
        // Two halves: an opaque red one and a blue one at 40 % opacity.
        QFile svg(QString::fromStdString((root / SymbolImage::iconFile("play.fill")).string()));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(R"(<svg height="16px" viewBox="0 0 32 16" width="32px" xmlns="http://www.w3.org/2000/svg">)"
                  R"(<rect x="0" y="0" width="16" height="16" fill="#ff0000"/>)"
                  R"(<rect x="16" y="0" width="16" height="16" fill="#0000ff" fill-opacity="0.4"/></svg>)");
    }
    {
        QFile broken(QString::fromStdString((root / SymbolImage::iconFile("repeat")).string()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<svg this is not");
    }
    PlivonKit::ScopedLogCapture capture;
    const SymbolImage halves("play.fill", root);
    ASSERT_FALSE(halves.isEmpty());
    EXPECT_DOUBLE_EQ(halves.aspectRatio(), 2.0);
    EXPECT_EQ(halves.sizeForPointSize(12), QSizeF(24, 12));
    for (double ratio : {1.0, 2.0}) {
        // Fitted into a square, the 2:1 artwork fills its width and sits in the middle of its height.
        const QImage image = halves.image({20, 20}, ratio, Color::white);
        EXPECT_EQ(image.pixelColor(QPoint(5, 10) * ratio), QColor(255, 255, 255));
        EXPECT_EQ(image.pixelColor(QPoint(15, 10) * ratio).alpha(), 102);
        EXPECT_EQ(image.pixelColor(QPoint(15, 10) * ratio).red(), 255);
        EXPECT_EQ(qAlpha(image.pixel(QPoint(5, 2) * ratio)), 0);
    }

    EXPECT_TRUE(SymbolImage("pause.fill", root).isEmpty());
    EXPECT_TRUE(SymbolImage("pause.fill", root).isEmpty());
    EXPECT_TRUE(SymbolImage("repeat", root).isEmpty());
    // Drawn symbols need no icon folder.
    EXPECT_FALSE(SymbolImage("sun.max.fill", root).isEmpty());
    const auto lines = capture.lines("SymbolImage");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("media-playback-pause-symbolic.svg"), std::string::npos);
    EXPECT_NE(lines[0].find("adwaita-icon-theme"), std::string::npos);
    EXPECT_NE(lines[1].find("media-playlist-repeat-symbolic.svg"), std::string::npos);
}

// The five gauges differ only by their needle: 0 % mirrored left to right is 100 %, and 50 % is its own mirror.
TEST(SymbolImage, GaugeNeedles)
{
    const auto draw = [](const char* name) { return SymbolImage(name).image({32, 32}, 2, Color::white); };
    const QImage empty = draw("gauge.with.dots.needle.0percent");
    const QImage full = draw("gauge.with.dots.needle.100percent");
    const QImage half = draw("gauge.with.dots.needle.50percent");
    EXPECT_NE(empty, full);
    EXPECT_NE(draw("gauge.with.dots.needle.33percent"), draw("gauge.with.dots.needle.67percent"));
    const auto nearlyEqual = [](const QImage& a, const QImage& b) {
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                worst = std::max(worst, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
            }
        }
        return worst;
    };
    EXPECT_LE(nearlyEqual(empty.mirrored(true, false), full), 8);
    EXPECT_LE(nearlyEqual(half.mirrored(true, false), half), 8);
}

} // namespace
