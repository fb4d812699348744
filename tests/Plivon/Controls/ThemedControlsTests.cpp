// The themed button and segmented picker: sizes, the colour rules (accent, contrasting text, greys of an inactive
// window, the pressed tint), segment shapes, and presses sent to the widgets in active and inactive windows.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/Controls/ThemedControlStyle.h"
#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/Themes/ColorMap.h"
#include "tests/Plivon/Controls/ControlsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace {

using Plivon::Color;
using Plivon::CornerRadii;
using Plivon::ThemeControlSize;
using Plivon::ThemedButton;
using Plivon::ThemedButtonContent;
using Plivon::ThemedControlColors;
namespace Style = Plivon::ThemedControlStyle;

// Grey levels 0.13 and 0.24 from the grayscale map: the fill of an unselected segment and that of
// controls in an inactive window. The colour test's last check shows grey13 equals 0.13 rounded to
// float precision in each channel.
const Color grey13 = Plivon::ColorMap::grayscale().colorAt(0.13);
const Color grey24 = Plivon::ColorMap::grayscale().colorAt(0.24);
// The platform's primary colour, the text on these greys. The tables compare it separately from
// Color::white, which the contrast rule uses.
const Color white = Color::Platform::primary;

// The pressed look: 20 % of the way from `color` to white. The tests expect it for both the fill
// and the text of a pressed control.
Color tint(const Color& color)
{
    return color.mixed(Color::white, 0.2);
}

// Compares a rendered pixel channel by channel in 0 to 255, alpha included, within `tolerance`, so
// rounding in drawing does not fail the check.
void expectColor(const QColor& actual, const Color& expected, const std::string& what, int tolerance = 2)
{
    const QColor wanted = expected.toQColor();
    EXPECT_NEAR(actual.red(), wanted.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), wanted.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), wanted.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), wanted.alpha(), tolerance) << what;
}

/// Makes `window` the active window.
void activate(QWidget& window)
{
    // The colours depend on whether the window is active, so the helper waits for activation. An
    // ASSERT here ends only this helper, not the calling test.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(ThemeControlSize, Metrics)
{
    using M = Plivon::ThemeControlMetrics;
    // Four numbers per size, the first being the font's pixel size, as the `controlFont` check
    // confirms. Each of the four grows from mini to large; large has integer value 3, and the
    // layout test prints these integers.
    EXPECT_EQ(Plivon::metrics(ThemeControlSize::mini), (M{9, 6, 1, 3}));
    EXPECT_EQ(Plivon::metrics(ThemeControlSize::small), (M{11, 8, 2, 4}));
    EXPECT_EQ(Plivon::metrics(ThemeControlSize::regular), (M{13, 10, 4, 5}));
    EXPECT_EQ(Plivon::metrics(ThemeControlSize::large), (M{15, 14, 6, 6}));
    EXPECT_EQ(Plivon::controlFont(ThemeControlSize::large).pixelSize(), 15);
    EXPECT_EQ(Plivon::controlFont(ThemeControlSize::mini).weight(), QFont::Normal);
    EXPECT_EQ(static_cast<int>(ThemeControlSize::large), 3);
}

TEST(ThemedControlStyle, ColoursBySelectionActivityAndPress)
{
    const Color light(0.6, 0.6, 0.6);
    const Color middle(0.5, 0.5, 0.5);
    const Color dark = Color::rgb255(10, 80, 200);
    // 0.6 and exactly 0.5 sit on either side of the contrast boundary; the exact 0.5 case shows
    // that the boundary itself gets white text.
    ASSERT_DOUBLE_EQ(light.luminance(), 0.6);
    ASSERT_EQ(middle.luminance(), 0.5);
    const struct {
        Color accent;
        bool selected, active, pressed;
        ThemedControlColors segment;
        ThemedControlColors button;
    } cases[] = {
        // Contrasting text on the accent: black above luminance 0.5, white at 0.5 and below.
        {light, true, true, false, {light, Color::black}, {light, Color::black}},
        {middle, true, true, false, {middle, Color::white}, {middle, Color::white}},
        {dark, true, true, false, {dark, Color::white}, {dark, Color::white}},
        // Unselected segments stay grey 0.13 whatever the window; buttons are the accent in an active one.
        {light, false, true, false, {grey13, white}, {light, Color::black}},
        {light, false, false, false, {grey13, white}, {grey24, white}},
        // Inactive: grey 0.24 with primary text.
        {light, true, false, false, {grey24, white}, {grey24, white}},
        // Pressed: every colour 20 % towards white.
        {dark, true, true, true, {tint(dark), tint(Color::white)}, {tint(dark), tint(Color::white)}},
        {light, true, true, true, {tint(light), tint(Color::black)}, {tint(light), tint(Color::black)}},
        {dark, false, true, true, {tint(grey13), tint(white)}, {tint(dark), tint(Color::white)}},
        {dark, true, false, true, {tint(grey24), tint(white)}, {tint(grey24), tint(white)}},
    };
    // Each case builds a theme around its accent. A segment's colours depend on selection, window
    // activity and press, a button's only on the last two. With the dark accent, unselected and
    // pressed, the segment is tinted grey 0.13 while the button is the tinted accent.
    for (const auto& c : cases) {
        const Plivon::Theme theme = PlivonTest::themeWithAccent(c.accent);
        // The label names the accent and the flags that are set, so a failing case can be told
        // apart in the output.
        const std::string what = c.accent.description() + (c.selected ? " selected" : "") +
                                 (c.active ? " active" : "") + (c.pressed ? " pressed" : "");
        EXPECT_EQ(Style::segmentColors(theme, c.selected, c.active, c.pressed), c.segment) << what;
        EXPECT_EQ(Style::buttonColors(theme, c.active, c.pressed), c.button) << what;
    }
    // With `false` the tint leaves the colour as it is.
    EXPECT_EQ(Style::pressedTint(grey13, false), grey13);
    EXPECT_EQ(grey13, Color(double(0.13f), double(0.13f), double(0.13f)));
}

TEST(ThemedButtonLayout, PaddingsSymbolAndText)
{
    // For each size, the layouts of a text, an icon and both are checked against that size's
    // paddings. `layout` is called on the class, so no widget is needed.
    for (ThemeControlSize size : {ThemeControlSize::mini, ThemeControlSize::small, ThemeControlSize::regular,
                                  ThemeControlSize::large}) {
        const auto m = Plivon::metrics(size);
        const auto text = ThemedButton::layout(ThemedButtonContent::text("Verify again"), size);
        const auto icon = ThemedButton::layout(ThemedButtonContent::icon("doc.on.doc"), size);
        const auto both = ThemedButton::layout(ThemedButtonContent::textAndIcon("Verify again", "doc.on.doc"), size);
        // The size's integer value, 0 to 3, labels failures.
        const int name = static_cast<int>(size);
        // The label plus the size's paddings on every side.
        EXPECT_DOUBLE_EQ(text.textRect.left(), m.horizontalPadding) << name;
        EXPECT_DOUBLE_EQ(text.frame.width(), text.textRect.width() + 2 * m.horizontalPadding) << name;
        EXPECT_DOUBLE_EQ(text.frame.height(), text.textRect.height() + 2 * m.verticalPadding) << name;
        EXPECT_TRUE(text.symbolRect.isEmpty()) << name;
        EXPECT_TRUE(icon.textRect.isEmpty()) << name;
        EXPECT_DOUBLE_EQ(icon.symbolRect.left(), m.horizontalPadding) << name;
        EXPECT_DOUBLE_EQ(icon.frame.width(), icon.symbolRect.width() + 2 * m.horizontalPadding) << name;
        // For the icon only a lower bound on the frame height is checked, not equality.
        EXPECT_GE(icon.frame.height(), icon.symbolRect.height() + 2 * m.verticalPadding) << name;
        // A symbol is as tall as the size's font.
        EXPECT_DOUBLE_EQ(icon.symbolRect.height(), m.fontSize) << name;
        // The symbol, 4 pixels, then the text; both centred vertically.
        EXPECT_DOUBLE_EQ(both.symbolRect.left(), m.horizontalPadding) << name;
        EXPECT_DOUBLE_EQ(both.textRect.left(), both.symbolRect.right() + 4) << name;
        EXPECT_DOUBLE_EQ(both.frame.width(), both.textRect.right() + m.horizontalPadding) << name;
        EXPECT_DOUBLE_EQ(both.symbolRect.center().y(), both.frame.center().y()) << name;
        EXPECT_DOUBLE_EQ(both.textRect.center().y(), both.frame.center().y()) << name;
    }
    // Larger sizes make larger buttons of the same text.
    EXPECT_LT(ThemedButton::layout(ThemedButtonContent::text("Verify"), ThemeControlSize::mini).frame.width(),
              ThemedButton::layout(ThemedButtonContent::text("Verify"), ThemeControlSize::large).frame.width());
}

/// Picker over a plain enumeration, as the disc card's tabs use it.
enum class Tab { inspector, musicBrainz, accurateRip };
using TabPicker = Plivon::ThemedSegmentedPicker<Tab>;

// Three options, each a label and its value, in display order.
std::vector<TabPicker::Option> tabs()
{
    return {{"Inspector", Tab::inspector}, {"MusicBrainz", Tab::musicBrainz}, {"AccurateRip", Tab::accurateRip}};
}

// The corner radii of each segment, in segment order.
std::vector<CornerRadii> radiiOf(const std::vector<Plivon::ThemedSegmentedPickerView::PickerSegment>& segments)
{
    std::vector<CornerRadii> result;
    for (const auto& segment : segments) {
        result.push_back(segment.radii);
    }
    return result;
}

TEST(ThemedSegmentedPickerLayout, SegmentsTouchAndRoundTheRowAndTheSelection)
{
    using View = Plivon::ThemedSegmentedPickerView;
    const std::vector<QString> labels{"Inspector", "MusicBrainz", "AccurateRip"};
    const double r = Plivon::metrics(ThemeControlSize::regular).cornerRadius;
    // The leading and trailing radii each round two corners, so the row's ends are rounded. A
    // selected segment rounds all four and an unselected middle one none. A single segment is both
    // ends and rounded all round, selected or not.
    const CornerRadii leading{r, 0, 0, r};
    const CornerRadii trailing{0, r, r, 0};
    const CornerRadii all = CornerRadii::all(r);
    const CornerRadii none{};
    const struct {
        const char* name;
        std::vector<QString> labels;
        std::vector<bool> selected;
        std::vector<CornerRadii> radii;
    } cases[] = {
        {"middle selected", labels, {false, true, false}, {leading, all, trailing}},
        {"first selected", labels, {true, false, false}, {all, none, trailing}},
        {"nothing selected", labels, {false, false, false}, {leading, none, trailing}},
        {"two selected", labels, {true, false, true}, {all, none, all}},
        {"one option", {"Only"}, {false}, {all}},
        {"one option selected", {"Only"}, {true}, {all}},
    };
    for (const auto& c : cases) {
        const auto segments = View::layout(c.labels, c.selected, ThemeControlSize::regular);
        EXPECT_EQ(radiiOf(segments), c.radii) << c.name;
    }

    // Segments abut: each starts where the one before ends, all share one height, and the row is
    // as wide as the last right edge. On a shared edge `segmentAt` picks the segment to the right;
    // a point just past the last edge or above the top finds none.
    const auto segments = View::layout(labels, {false, true, false}, ThemeControlSize::regular);
    const auto m = Plivon::metrics(ThemeControlSize::regular);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].frame.left(), 0);
    for (size_t index = 1; index < segments.size(); ++index) {
        EXPECT_EQ(segments[index].frame.left(), segments[index - 1].frame.right());
        EXPECT_EQ(segments[index].frame.height(), segments[0].frame.height());
    }
    // Each as wide as its own label: "Inspector" is narrower than "MusicBrainz".
    EXPECT_LT(segments[0].frame.width(), segments[1].frame.width());
    // Even the narrowest label adds width beyond the two paddings.
    EXPECT_GT(segments[0].frame.width(), 2 * m.horizontalPadding);
    EXPECT_EQ(View::rowSize(segments), QSizeF(segments[2].frame.right(), segments[0].frame.height()));
    EXPECT_EQ(View::segmentAt(segments, QPointF(1, 5)), 0);
    EXPECT_EQ(View::segmentAt(segments, QPointF(segments[1].frame.left(), 5)), 1);
    EXPECT_EQ(View::segmentAt(segments, QPointF(segments[2].frame.right() - 0.5, 5)), 2);
    EXPECT_FALSE(View::segmentAt(segments, QPointF(segments[2].frame.right() + 0.5, 5)));
    EXPECT_FALSE(View::segmentAt(segments, QPointF(5, -1)));
}

TEST(ThemedSegmentedPicker, SelectedSegmentsFollowTheValue)
{
    TabPicker picker(PlivonTest::themeOf(Plivon::BuiltInTheme::lumon), tabs(), ThemeControlSize::regular,
                     Tab::musicBrainz);
    // Each segment's selected flag follows the picker's value, and all equal values count. Two
    // options with value 1 are both selected, and a value no option holds, 7, leaves none
    // selected.
    const auto selected = [&] {
        std::vector<bool> flags;
        for (const auto& segment : picker.segments()) {
            flags.push_back(segment.isSelected);
        }
        return flags;
    };
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));
    picker.setSelection(Tab::accurateRip);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    // Two options with one value are both selected; a value no option has selects none.
    Plivon::ThemedSegmentedPicker<int> numbers(PlivonTest::themeOf(Plivon::BuiltInTheme::lumon),
                                               {{"one", 1}, {"also one", 1}, {"two", 2}}, ThemeControlSize::mini, 1);
    std::vector<bool> flags;
    for (const auto& segment : numbers.segments()) {
        flags.push_back(segment.isSelected);
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, true, false}));
    numbers.setSelection(7);
    for (const auto& segment : numbers.segments()) {
        EXPECT_FALSE(segment.isSelected);
    }
}

class ThemedControlWidgets : public ::testing::Test {
protected:
    // Every widget test runs in a 400 × 120 window made active first, since the controls draw
    // greys in an inactive window.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 120);
        activate(*window);
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(ThemedControlWidgets, ButtonRunsItsActionOncePerCompletedPress)
{
    int runs = 0;
    const Color accent = Color::rgb255(10, 80, 200);
    // The action counts completed presses. The button is a child of the window, which owns it.
    auto* button = new ThemedButton(PlivonTest::themeWithAccent(accent), ThemedButtonContent::text("Verify"),
                                    ThemeControlSize::mini, [&] { ++runs; }, window.get());
    button->resize(button->sizeHint());
    button->show();
    // The button never takes keyboard focus, and its size hint is the layout's frame width rounded
    // up to whole pixels.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->sizeHint().width(), std::ceil(ThemedButton::layout(button->content(), ThemeControlSize::mini).frame.width()));
    ASSERT_TRUE(button->isWindowActive());
    const QPoint inside(3, button->height() / 2); // in the padding, away from the text

    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(runs, 0);
    // While the button is pressed and before any run, the padding shows the accent tinted 20 %
    // towards white at both device pixel ratios. After release it is the plain accent again, and
    // the action has run once.
    for (double ratio : {1.0, 2.0}) {
        expectColor(PlivonTest::pixelAt(PlivonTest::renderWidget(*button, ratio), inside), tint(accent), "pressed");
    }
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(runs, 1);
    for (double ratio : {1.0, 2.0}) {
        expectColor(PlivonTest::pixelAt(PlivonTest::renderWidget(*button, ratio), inside), accent, "released");
    }

    // Released after leaving the button: still a completed press.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    // The release at (300, 100) is outside the button, yet it still counts as a completed press.
    QTest::mouseMove(button, QPoint(300, 100));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(runs, 2);
    // Another button does nothing; a double click is two presses.
    QTest::mouseClick(button, Qt::RightButton, {}, inside);
    EXPECT_EQ(runs, 2);
    // The left click makes 3 runs and the double click with its release makes 4.
    QTest::mouseClick(button, Qt::LeftButton, {}, inside);
    QTest::mouseDClick(button, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(runs, 4);
    // A press the button cannot finish (hidden meanwhile) runs nothing.
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    // Hiding the button drops the press, so the later release finds nothing to complete.
    button->hide();
    EXPECT_FALSE(button->isPressed());
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(runs, 4);
    // Wheel turns are not the button's.
    button->show();
    EXPECT_FALSE(PlivonTest::sendWheel(*button, inside));
}

TEST_F(ThemedControlWidgets, InactiveWindowShowsGreys)
{
    const Color accent = Color::rgb255(200, 40, 40);
    auto* button = new ThemedButton(PlivonTest::themeWithAccent(accent), ThemedButtonContent::icon("doc.on.doc"),
                                    ThemeControlSize::regular, {}, window.get());
    button->resize(button->sizeHint());
    auto* picker = new TabPicker(PlivonTest::themeWithAccent(accent), tabs(), ThemeControlSize::regular,
                                 Tab::inspector, window.get());
    picker->resize(picker->sizeHint());
    picker->move(0, 50);
    button->show();
    picker->show();
    // Sample points sit 3 pixels into a padding, away from text and symbol. The picker's points
    // are offset by `rowOrigin` into widget coordinates.
    const QPoint buttonPadding(3, button->height() / 2);
    const auto segments = picker->segments();
    const QPoint selectedPadding = (picker->rowOrigin() + QPointF(3, segments[0].frame.center().y())).toPoint();
    const QPoint unselectedPadding =
        (picker->rowOrigin() + QPointF(segments[1].frame.left() + 3, segments[1].frame.center().y())).toPoint();

    for (double ratio : {1.0, 2.0}) {
        expectColor(PlivonTest::pixelAt(PlivonTest::renderWidget(*button, ratio), buttonPadding), accent, "active");
        const QImage row = PlivonTest::renderWidget(*picker, ratio);
        expectColor(PlivonTest::pixelAt(row, selectedPadding), accent, "active selected");
        expectColor(PlivonTest::pixelAt(row, unselectedPadding), grey13, "active unselected");
    }
    // Another window becomes active: the selected segment and the button turn grey 0.24.
    QWidget other;
    other.resize(100, 100);
    // Activating a second window makes the first inactive. Then the button and the selected
    // segment go from the accent to grey 0.24, while the unselected segment stays grey 0.13
    // throughout.
    activate(other);
    ASSERT_FALSE(button->isWindowActive());
    for (double ratio : {1.0, 2.0}) {
        expectColor(PlivonTest::pixelAt(PlivonTest::renderWidget(*button, ratio), buttonPadding), grey24, "inactive");
        const QImage row = PlivonTest::renderWidget(*picker, ratio);
        expectColor(PlivonTest::pixelAt(row, selectedPadding), grey24, "inactive selected");
        expectColor(PlivonTest::pixelAt(row, unselectedPadding), grey13, "inactive unselected");
    }
}

TEST_F(ThemedControlWidgets, PickerWritesTheReleasedSegmentsValueEveryTime)
{
    auto* picker = new TabPicker(PlivonTest::themeOf(Plivon::BuiltInTheme::lumon), tabs(), ThemeControlSize::regular,
                                 Tab::inspector, window.get());
    // Every release over the row writes the value of the segment that was pressed, even when it is
    // already the selection. The callback records each write in order.
    std::vector<Tab> written;
    picker->onSelectionWritten = [&](const Tab& tab) { written.push_back(tab); };
    // The extra 40 × 20, shared evenly, leaves 20 pixels beside the row and 10 above it, so (2, 2)
    // falls outside the row.
    picker->resize(picker->sizeHint() + QSize(40, 20)); // more room than it needs: the row is centred
    picker->show();
    EXPECT_EQ(picker->focusPolicy(), Qt::NoFocus);
    const auto centreOf = [&](int index) {
        return (picker->rowOrigin() + picker->segments()[static_cast<size_t>(index)].frame.center()).toPoint();
    };

    // The press only records the segment in `pressedIndex`. Nothing is written until the release,
    // which then clears it.
    QTest::mousePress(picker, Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(picker->pressedIndex(), 2);
    EXPECT_TRUE(written.empty());
    QTest::mouseRelease(picker, Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(written, std::vector<Tab>{Tab::accurateRip});
    EXPECT_EQ(picker->selection(), Tab::accurateRip);
    EXPECT_TRUE(picker->segments()[2].isSelected);
    EXPECT_FALSE(picker->pressedIndex());

    // The selected segment again: written again.
    QTest::mouseClick(picker, Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(written, (std::vector<Tab>{Tab::accurateRip, Tab::accurateRip}));
    // Pressed on the first, released over the second: the first's value.
    QTest::mousePress(picker, Qt::LeftButton, {}, centreOf(0));
    QTest::mouseMove(picker, centreOf(1));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(written.back(), Tab::inspector);
    EXPECT_EQ(written.size(), 3u);
    // Outside the row, or with another button, nothing.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(picker, Qt::RightButton, {}, centreOf(1));
    EXPECT_EQ(written.size(), 3u);
    EXPECT_FALSE(PlivonTest::sendWheel(*picker, centreOf(1)));
    EXPECT_EQ(picker->selection(), Tab::inspector);
}

TEST_F(ThemedControlWidgets, PressedSegmentIsTintedUntilReleased)
{
    const Color accent = Color::rgb255(10, 80, 200);
    auto* picker = new TabPicker(PlivonTest::themeWithAccent(accent), tabs(), ThemeControlSize::mini,
                                 Tab::musicBrainz, window.get());
    picker->resize(picker->sizeHint());
    picker->show();
    const auto& segments = picker->segments();
    // Points sit 2 pixels into each segment, and the row is rendered at ratio 2.
    const QPoint selected = (picker->rowOrigin() + QPointF(segments[1].frame.left() + 2, segments[1].frame.center().y())).toPoint();
    const QPoint unselected = (picker->rowOrigin() + QPointF(segments[2].frame.left() + 2, segments[2].frame.center().y())).toPoint();
    // While pressed, the unselected segment shows tinted grey 0.13 and the selected one keeps its
    // accent. After release the selection moves, so the two swap to the accent and plain grey
    // 0.13.
    QTest::mousePress(picker, Qt::LeftButton, {}, unselected);
    QImage image = PlivonTest::renderWidget(*picker, 2);
    expectColor(PlivonTest::pixelAt(image, unselected), tint(grey13), "pressed unselected");
    expectColor(PlivonTest::pixelAt(image, selected), accent, "selected, not pressed");
    QTest::mouseRelease(picker, Qt::LeftButton, {}, unselected);
    image = PlivonTest::renderWidget(*picker, 2);
    expectColor(PlivonTest::pixelAt(image, unselected), accent, "now selected");
    expectColor(PlivonTest::pixelAt(image, selected), grey13, "no longer selected");
}

} // namespace
