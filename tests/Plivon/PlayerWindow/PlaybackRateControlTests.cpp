// The playback-rate strip: the gauge symbol by rate, the presets compared by their single-precision bits, the
// ruler's width and configuration, and the strip driven as a user would on a real player: the reset button, the
// double click on the rate text (also without a disc), the presets menu and a tap on the ruler.

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Plivon/PlayerWindow/PlaybackRateControlView.h"
#include "Plivon/PlayerWindow/ShadowedLabel.h"
#include "Plivon/PlayerWindow/SymbolButton.h"
#include "tests/Plivon/PlayerWindow/PlayerWindowTestSupport.h"

using Plivon::PlaybackRateControlView;
using Plivon::RulerSlider;
using Preset = PlivonKit::AudioDiscPlayer::PlaybackRatePreset;

namespace {

// Builds a float from an exact bit pattern, so a test can name a value and its immediate
// neighbour, which decimal literals cannot tell apart reliably.
float fromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Each boundary is bracketed with std::nextafter. Exactly 0.25 gives 0percent but the next float
// above it gives 33percent; just below 1 is 33, exactly 1 is 50, and just above 1 is 67. Below
// 0.25, above 3, infinity and NaN all fall back to 50.
TEST(PlaybackRateControl, GaugeSymbolByRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float rate;
        const char* needle;
    } cases[] = {
        {0.25f, "0percent"},
        {std::nextafter(0.25f, 1.0f), "33percent"},
        {0.5f, "33percent"},
        {std::nextafter(1.0f, 0.0f), "33percent"},
        {1.0f, "50percent"},
        {std::nextafter(1.0f, 2.0f), "67percent"},
        {2.99f, "67percent"},
        {3.0f, "100percent"},
        // Outside the player's range, and what is not a number, show normal speed.
        {std::nextafter(0.25f, 0.0f), "50percent"},
        {0.0f, "50percent"},
        {-1.0f, "50percent"},
        {std::nextafter(3.0f, 4.0f), "50percent"},
        {infinity, "50percent"},
        {nan, "50percent"},
    };
    // The rate is streamed into the failure message, so a failing row names its input, including
    // NaN.
    for (const auto& item : cases) {
        EXPECT_EQ(PlaybackRateControlView::rateGaugeSymbolName(item.rate),
                  std::string("gauge.with.dots.needle.") + item.needle)
            << item.rate;
    }
}

// Each preset's rate is checked through bit_cast rather than float ==, so only the identical bit
// pattern passes; a neighbouring float or a zero of the other sign would fail.
TEST(PlaybackRateControl, PresetsAreTheCoresSevenBitPatternsAndThreeAreOffered)
{
    const struct {
        Preset::Value preset;
        uint32_t bits;
        const char* title;
    } table[] = {
        {Preset::newBeat, 0x3F4CCCCD, "New Beat (45 rpm played as 33\u2153, pitch +8)"},
        {Preset::v45as33, 0x3F3DA12F, "45 rpm played as 33\u2153"},
        {Preset::v33as45, 0x3FACCCCD, "33\u2153 rpm played as 45"},
        {Preset::v45as78, 0x3FDDDDDE, "45 rpm played as 78"},
        {Preset::v33as78, 0x4015C290, "33\u2153 rpm played as 78"},
        {Preset::v78as45, 0x3F13B13B, "78 rpm played as 45"},
        {Preset::v78as33, 0x3EDACDAC, "78 rpm played as 33\u2153"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(std::bit_cast<uint32_t>(Preset(row.preset).rate()), row.bits) << row.title;
        EXPECT_EQ(PlaybackRateControlView::presetTitle(row.preset), QString::fromUtf8(row.title));
    }
    // Comparing as vectors makes the order part of the check: the menu offers newBeat, v45as33,
    // v33as45 in that order.
    EXPECT_EQ(std::vector<Preset::Value>(PlaybackRateControlView::offeredPresets.begin(),
                                         PlaybackRateControlView::offeredPresets.end()),
              (std::vector<Preset::Value>{Preset::newBeat, Preset::v45as33, Preset::v33as45}));

    // Chosen means the very bit pattern: a neighbour of the same decimal look, or an unoffered preset, is none.
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(0.8f), Preset(Preset::newBeat));
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(fromBits(0x3F3DA12F)), Preset(Preset::v45as33));
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(1.35f), Preset(Preset::v33as45));
    // One bit above newBeat's pattern prints like it but matches no preset.
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(fromBits(0x3F4CCCCE)), std::nullopt);
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(0.74f), std::nullopt);
    // 20/27 computed in double and narrowed to float gives v45as33, while 0.74f on the line above
    // gives none.
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(static_cast<float>(20.0 / 27.0)), Preset(Preset::v45as33));
    // v45as78 is a preset but not an offered one, so its exact rate still counts as none chosen.
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(fromBits(0x3FDDDDDE)), std::nullopt);
    EXPECT_EQ(PlaybackRateControlView::chosenPreset(1.0f), std::nullopt);
    // Rates compare by bits, so 0 and -0 differ here even though they are == as floats.
    EXPECT_FALSE(PlaybackRateControlView::sameRate(0.0f, -0.0f));
}

TEST(PlaybackRateControl, RulerWidthTicksAndConfiguration)
{
    using Level = RulerSlider::TickLevel;
    const auto counts = PlaybackRateControlView::rulerTickCounts(3.0);
    // For a maximum of 3.0: 4 unit ticks (0 to 3), 3 halves, 24 tenths and 270 hundredths make 301
    // ticks, which span the 300 hundredth-sized gaps from 0.00 to 3.00.
    EXPECT_EQ(counts,
              (std::map<Level, int64_t>{
                  {Level::unit, 4}, {Level::half, 3}, {Level::tenth, 24}, {Level::hundredth, 270}, {Level::gap, 300}}));
    // The two widths differ by 304 points for 2 units of maximum rate.
    EXPECT_EQ(PlaybackRateControlView::rulerWidth(3.0), 457.5);
    EXPECT_EQ(PlaybackRateControlView::rulerWidth(1.0), 153.5);
    // A negative maximum yields no ticks and zero width rather than negative counts.
    EXPECT_TRUE(PlaybackRateControlView::rulerTickCounts(-0.01).empty());
    EXPECT_EQ(PlaybackRateControlView::rulerWidth(-1), 0);

    // The rate in hundredths, rounded in single precision, halves away from zero.
    const struct {
        float rate;
        int64_t hundredths;
    } scaled[] = {{1.0f, 100},  {0.8f, 80},    {fromBits(0x3F3DA12F), 74},
                  {0.125f, 13}, {1.005f, 101}, {3.0f, 300},
                  {0.0f, 0},    {-0.5f, 0},    {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& item : scaled) {
        EXPECT_EQ(PlaybackRateControlView::scaledRate(item.rate), item.hundredths) << item.rate;
    }

    // A leading space and a multiplication sign come before exactly two decimals; 20/27 shows as
    // 0.74.
    EXPECT_EQ(PlaybackRateControlView::rateText(1.0f), QString::fromUtf8(" \u00d7 1.00"));
    EXPECT_EQ(PlaybackRateControlView::rateText(fromBits(0x3F3DA12F)), QString::fromUtf8(" \u00d7 0.74"));
    EXPECT_EQ(PlaybackRateControlView::rateText(3.0f), QString::fromUtf8(" \u00d7 3.00"));

    // The valid range 0.25 to 3 sits inside drawn bounds of 0 to 3, and the width equals
    // rulerWidth(3.0).
    const RulerSlider::Configuration on = PlaybackRateControlView::rulerConfiguration(0.8f, true);
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.minimumValidValue, 0.25);
    EXPECT_EQ(on.maximumValidValue, 3.0);
    EXPECT_EQ(on.lowerBound, 0.0);
    EXPECT_EQ(on.upperBound, 3.0);
    EXPECT_EQ(on.currentValue, static_cast<double>(0.8f));
    EXPECT_TRUE(on.verticalOffset);
    EXPECT_EQ(on.width, 457.5);
    // 20/27 shows as 0.74, the Float of the nearest hundredth.
    EXPECT_EQ(PlaybackRateControlView::rulerConfiguration(fromBits(0x3F3DA12F), true).currentValue,
              static_cast<double>(0.74f));
    // The enabled flag follows only the second argument, whatever the rate.
    EXPECT_FALSE(PlaybackRateControlView::rulerConfiguration(1.0f, false).enabled);
}

// Rate controls are enabled on the view model before the view is built. No disc is inserted until
// a test calls insertDisc.
class RateControlWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.vm().setRateControlsEnabled(true);
        control = std::make_unique<PlaybackRateControlView>(PlivonTest::sampleTheme(), harness.vm());
        control->resize(control->sizeHint());
        control->show();
    }

    void insertDisc() { harness.insert(PlivonTest::twelveTrackDisc()); }
    // Reads the player's rate, not the control's, so a check proves that the player itself took
    // the change.
    float rate() const { return harness.player->playbackRate(); }
    void clickReset()
    {
        // Clicks the centre of the button's frame rect, the drawn part, not the widget's full
        // rectangle.
        QTest::mouseClick(control->resetButton(), Qt::LeftButton, {},
                          control->resetButton()->frameRect().center().toPoint());
    }

    PlivonTest::WindowHarness harness;
    std::unique_ptr<PlaybackRateControlView> control;
};

TEST_F(RateControlWidget, TheResetButtonReturnsToNormalSpeedAndIsIdleAtIt)
{
    insertDisc();
    const Plivon::Theme theme = PlivonTest::sampleTheme();
    harness.player->setPlaybackRate(1.5f);
    EXPECT_EQ(control->rate(), 1.5f);
    const auto& reset = control->resetButton()->label();
    // At 1.5 the gauge is 67percent, drawn in the accent colour at full opacity and with a
    // tooltip.
    EXPECT_EQ(reset.symbol, "gauge.with.dots.needle.67percent");
    EXPECT_EQ(reset.color, theme.accentColor);
    EXPECT_EQ(reset.opacity, 1.0);
    EXPECT_EQ(control->resetButton()->toolTip(), "Reset playback rate");

    clickReset();
    EXPECT_EQ(rate(), 1.0f);
    EXPECT_EQ(control->resetButton()->label().symbol, "gauge.with.dots.needle.50percent");
    EXPECT_EQ(control->resetButton()->label().color, Plivon::barGray);
    EXPECT_EQ(control->resetButton()->toolTip(), "");

    // Once at normal speed, neither the reset click nor the double click on the text reports a
    // rate change.
    QSignalSpy rateReports(&harness.vm(), &Plivon::PlayerViewModel::playbackRateChanged);
    clickReset();
    QTest::mouseDClick(control->rateTextView(), Qt::LeftButton, {}, control->rateTextView()->rect().center());
    EXPECT_EQ(rateReports.count(), 0);
}

TEST_F(RateControlWidget, WithoutADiscOnlyTheDoubleClickOnTheTextResets)
{
    // No disc is inserted, so the rate is set on the player directly.
    harness.player->setPlaybackRate(2.0f);
    ASSERT_EQ(control->rate(), 2.0f);
    EXPECT_FALSE(control->resetButton()->isEnabled());
    // Without a disc the buttons are disabled and drawn at a quarter opacity.
    EXPECT_EQ(control->resetButton()->label().opacity, 0.25);
    EXPECT_FALSE(control->presetsButton()->isEnabled());
    EXPECT_EQ(control->presetsButton()->label().color, Plivon::barGray.withOpacity(0.25));
    EXPECT_FALSE(control->ruler()->configuration().enabled);

    clickReset();
    EXPECT_EQ(rate(), 2.0f);
    // A single click on the text must not reset; only the double click below does.
    QTest::mouseClick(control->rateTextView(), Qt::LeftButton, {}, control->rateTextView()->rect().center());
    EXPECT_EQ(rate(), 2.0f);
    QTest::mouseDClick(control->rateTextView(), Qt::LeftButton, {}, control->rateTextView()->rect().center());
    EXPECT_EQ(rate(), 1.0f);
}

TEST_F(RateControlWidget, PresetsSwitchOnAndOffByTheirExactRate)
{
    insertDisc();
    const Plivon::Theme theme = PlivonTest::sampleTheme();
    QMenu* menu = control->presetsMenu();
    // Only the three offered presets appear, all checkable and none checked at normal speed.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("New Beat (45 rpm played as 33\u2153, pitch +8)"));
    for (QAction* action : menu->actions()) {
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->isChecked());
    }

    menu->actions()[0]->trigger();
    // The preset sets its exact bit pattern, checks its action, lights the presets button and
    // moves the gauge to 33percent.
    EXPECT_EQ(std::bit_cast<uint32_t>(rate()), 0x3F4CCCCDu);
    EXPECT_EQ(control->presetsButton()->label().color, theme.accentColor);
    EXPECT_TRUE(control->presetsMenu()->actions()[0]->isChecked());
    EXPECT_FALSE(control->presetsMenu()->actions()[1]->isChecked());
    EXPECT_EQ(control->resetButton()->label().symbol, "gauge.with.dots.needle.33percent");

    // Choosing the chosen preset again switches it off.
    control->presetsMenu()->actions()[0]->trigger();
    // Triggering the checked preset again returns to normal speed instead of reapplying it.
    EXPECT_EQ(rate(), 1.0f);
    EXPECT_EQ(control->presetsButton()->label().color, Plivon::barGray);

    control->presetsMenu()->actions()[1]->trigger();
    EXPECT_EQ(std::bit_cast<uint32_t>(rate()), 0x3F3DA12Fu);
    // 0.74 from the ruler looks the same and is no preset.
    harness.player->setPlaybackRate(0.74f);
    // 0.74f matches v45as33 in print but not in bits, so nothing is checked. The reset button
    // stays lit because the rate is not 1.
    EXPECT_FALSE(control->presetsMenu()->actions()[1]->isChecked());
    EXPECT_EQ(control->presetsButton()->label().color, Plivon::barGray);
    EXPECT_EQ(control->resetButton()->label().color, theme.accentColor);
}

TEST_F(RateControlWidget, ATapOnTheRulerSetsThePlayersRate)
{
    insertDisc();
    RulerSlider* ruler = control->ruler();
    ASSERT_TRUE(ruler->configuration().enabled);
    // Half the width selects half the maximum: 1.5.
    const QPointF at = ruler->rulerOrigin() + QPointF(ruler->configuration().width / 2, RulerSlider::tickCentreY);
    QTest::mouseClick(ruler, Qt::LeftButton, {}, PlivonTest::pixel(at));
    // 0.011 allows for a hundredth step plus float rounding.
    EXPECT_NEAR(rate(), 1.5f, 0.011f);
    EXPECT_EQ(control->rate(), rate());
    // The ruler shows the rate rounded to hundredths, narrowed to float and widened to double, the
    // same path rulerConfiguration takes.
    EXPECT_EQ(ruler->configuration().currentValue,
              static_cast<double>(static_cast<float>(PlaybackRateControlView::scaledRate(rate()) / 100.0)));
}

TEST_F(RateControlWidget, PartsSitOnOneCentreLineInAStripOfTheRulersHeight)
{
    const int centre = control->height() / 2;
    // The strip is exactly as tall as the ruler's size hint, and every part is centred on its
    // midline within a point.
    EXPECT_EQ(control->height(), control->ruler()->sizeHint().height());
    for (const Plivon::SymbolButton* button : {control->resetButton(), control->presetsButton()}) {
        EXPECT_NEAR(button->mapTo(control.get(), button->frameRect().center()).y(), centre, 1.0);
    }
    EXPECT_NEAR(control->rateTextView()->geometry().center().y(), centre, 1.0);
    // The ruler's ticks are drawn 12 points below its frame, on the same line.
    EXPECT_NEAR(control->ruler()->y() + control->ruler()->rulerOrigin().y() + RulerSlider::tickCentreY, centre, 1.0);
    // Reset, text and 16 points, the ruler, 16 points, the menu.
    const double rulerStart = control->ruler()->x() + control->ruler()->rulerOrigin().x();
    // The presets button's drawn part begins 16 points after the ruler's 457.5-point width ends.
    EXPECT_NEAR(control->presetsButton()->x() + Plivon::SymbolButton::margin(), rulerStart + 457.5 + 16, 1.0);
    // QRect::right() is left plus width minus one, hence the +1 before the 16-point gap.
    EXPECT_NEAR(rulerStart, control->rateTextView()->geometry().right() + 1 + 16, 1.0);
}

} // namespace
