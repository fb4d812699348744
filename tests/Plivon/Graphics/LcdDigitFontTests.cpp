// The LCD digit font: DSEG7 Classic for timecodes, DSEG14 Classic where a "+" must be drawn, and no font (logged
// once) when fonts-dseg is missing.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

#include "Plivon/Graphics/LcdDigitFont.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/TempDir.h"

namespace {

using Plivon::LcdDigitFont;
using Face = LcdDigitFont::Face;

TEST(LcdDigitFont, SevenSegmentDigitsAndFourteenSegmentsForAPlusSign)
{
    // The font folder is passed in, so the same class can use the installed fonts here and a
    // temporary folder below; fonts are available only after load() returns true.
    LcdDigitFont fonts(QString::fromUtf8(LcdDigitFont::systemDirectory));
    ASSERT_TRUE(fonts.load());

    // QFontInfo checks the family the font actually resolved to, not just the one asked for.
    const auto seven = fonts.font(Face::sevenSegment, 24);
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(QFontInfo(*seven).family(), "DSEG7 Classic");
    EXPECT_EQ(QFontInfo(*seven).styleName(), "Regular");
    EXPECT_EQ(seven->pixelSize(), 24);
    // A fractional size comes out as a whole pixel size: 13.4 gives 13.
    const auto fourteen = fonts.font(Face::fourteenSegment, 13.4);
    ASSERT_TRUE(fourteen.has_value());
    EXPECT_EQ(QFontInfo(*fourteen).family(), "DSEG14 Classic");
    EXPECT_EQ(fourteen->pixelSize(), 13);

    // faceFor judges the text alone: here a plus sign or the infinity sign (U+221E) selects
    // fourteen segments, while minus signs, colons, dots, spaces and the empty string stay on
    // seven.
    const struct {
        const char* text;
        Face face;
    } cases[] = {
        {"-88:88", Face::sevenSegment}, {"3:07", Face::sevenSegment},   {" --:--", Face::sevenSegment},
        {"12.5", Face::sevenSegment},   {"", Face::sevenSegment},       {"+88:88", Face::fourteenSegment},
        {"+0:15", Face::fourteenSegment}, {"-\u221e", Face::fourteenSegment},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fonts.faceFor(QString::fromUtf8(c.text)), c.face) << c.text;
    }
    // fontFor is faceFor followed by font, so a leading plus sign yields the fourteen-segment
    // family.
    const auto signedFont = fonts.fontFor(u"+1:02", 20);
    ASSERT_TRUE(signedFont.has_value());
    EXPECT_EQ(QFontInfo(*signedFont).family(), "DSEG14 Classic");

    // The digits share one advance, so that a value lines up over its "8" background.
    const QFontMetricsF metrics(*seven);
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("0")), metrics.horizontalAdvance(QStringLiteral("8")));
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("1")), metrics.horizontalAdvance(QStringLiteral("8")));
}

TEST(LcdDigitFont, MissingOrDamagedFilesGiveNoFontAndLogOnce)
{
    PlivonTest::TempDir folder;
    // Only the fourteen-segment file exists and it holds plain text, so one face is missing and
    // the other is damaged.
    folder.write("DSEG14Classic-Regular.ttf", std::string("not a font at all"));
    LcdDigitFont fonts(QString::fromStdString(folder.path().string()));
    // The capture starts before the first load so every message either load writes is seen.
    PlivonKit::ScopedLogCapture capture;

    EXPECT_FALSE(fonts.load());
    // A second failing load logs nothing new: the two lines checked below are all that both calls
    // produce.
    EXPECT_FALSE(fonts.load());
    EXPECT_EQ(fonts.font(Face::sevenSegment, 20), std::nullopt);
    EXPECT_EQ(fonts.font(Face::fourteenSegment, 20), std::nullopt);
    EXPECT_EQ(fonts.fontFor(u"+1:00", 20), std::nullopt);
    // Without fonts faceFor still answers, falling back to seven segments even for a plus sign.
    EXPECT_EQ(fonts.faceFor(u"+1:00"), Face::sevenSegment);

    const auto lines = capture.lines("Fonts");
    // One line per file, seven-segment first, and each names the package to install.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("DSEG7Classic-Regular.ttf"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("DSEG14Classic-Regular.ttf"), std::string::npos) << lines[1];
    for (const auto& line : lines) {
        EXPECT_NE(line.find("fonts-dseg"), std::string::npos) << line;
    }
}

} // namespace
