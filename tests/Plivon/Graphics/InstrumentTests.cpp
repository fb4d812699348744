// The instruments of the player window as pixels at ratio 1 and 2: LEDs lit, dark and glowing, the divider line and
// the even-row band.

#include <gtest/gtest.h>

#include <QPainter>

#include "Plivon/Controls/DividerLine.h"
#include "Plivon/Controls/LEDView.h"
#include "Plivon/Controls/RecordWidget.h"
#include "Plivon/Display/EvenRowViewModifier.h"
#include "tests/support/app/AppTestSupport.h"

using namespace Plivon;
using PlivonTest::pixelAt;

namespace {

template <typename Record>
QImage render(const Record& record, QSize size, qreal ratio)
{
    RecordWidget<Record> widget(record);
    widget.resize(size);
    return PlivonTest::renderWidget(widget, ratio);
}

// The colour `over` laid over `under` (both straight, 0…255), as premultiplied blending gives it.
QColor over(const QColor& top, double topOpacity, const QColor& under)
{
    const double a = top.alphaF() * topOpacity;
    const double alpha = a + under.alphaF() * (1 - a);
    const auto channel = [&](double t, double u) { return (t * a + u * under.alphaF() * (1 - a)) / alpha; };
    return QColor::fromRgbF(static_cast<float>(channel(top.redF(), under.redF())),
                            static_cast<float>(channel(top.greenF(), under.greenF())),
                            static_cast<float>(channel(top.blueF(), under.blueF())), static_cast<float>(alpha));
}

void expectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what;
}

TEST(LEDView, LitDarkAndGlowing)
{
    const Color amber = Color::LED::amber;
    const QSize size(48, 48);
    const QPointF centre(24, 24);
    const QPointF beside(24 + 4 + 4, 24); // 4 points beyond the socket's edge
    for (qreal ratio : {1.0, 2.0}) {
        const QImage glowing = render(LEDView{8, amber, true, true}, size, ratio);
        const QImage litPlain = render(LEDView{8, amber, false, true}, size, ratio);
        const QImage darkGlow = render(LEDView{8, amber, true, false}, size, ratio);
        const QImage socketOnly = render(LEDView{8, Color::clear, false, true}, size, ratio);

        // A lit lamp shows its colour at full opacity at its centre, barely darkened there by the inner shadow that
        // darkens its rim (a little more at ratio 1, where the rim's antialiasing takes a larger share of the lamp).
        for (const QImage* lit : {&litPlain, &glowing}) {
            const QColor lamp = pixelAt(*lit, centre);
            EXPECT_EQ(lamp.alpha(), 255);
            EXPECT_GE(lamp.red(), 240);
            EXPECT_NEAR(lamp.greenF() / lamp.redF(), 170.0 / 255.0, 0.01);
            EXPECT_EQ(lamp.blue(), 0);
            EXPECT_LT(pixelAt(*lit, centre + QPointF(2.75, 0)).red(), lamp.red() - 40);
        }
        // Only a lit, glowing lamp glows, in its own colour.
        const QColor glow = pixelAt(glowing, beside);
        EXPECT_GT(glow.alpha(), 8);
        EXPECT_EQ(glow.red(), 255);
        EXPECT_NEAR(glow.green(), 170, 8);
        EXPECT_GT(pixelAt(glowing, beside - QPointF(2, 0)).alpha(), glow.alpha());
        EXPECT_EQ(pixelAt(litPlain, beside).alpha(), 0);
        EXPECT_EQ(pixelAt(darkGlow, beside).alpha(), 0);
        // A dark lamp is its colour at opacity 0.15 over the socket.
        const QColor socket = pixelAt(socketOnly, centre);
        EXPECT_NEAR(socket.alphaF(), 0.71, 0.01);
        EXPECT_LT(socket.red(), 100);
        expectNear(pixelAt(darkGlow, centre), over(pixelAt(litPlain, centre), 0.15, socket), 3, "dark lamp");
        // The lamp is 2 points smaller than the socket: its rim shows the socket alone.
        const QPointF rim(24, 24 - 3.75);
        EXPECT_EQ(pixelAt(litPlain, rim), pixelAt(socketOnly, rim));
    }
}

TEST(LEDView, SocketGradientRunsFromDarkToLightGrey)
{
    const QImage socket = render(LEDView{20, Color::clear, false, false}, QSize(20, 20), 2.0);
    const QColor top = pixelAt(socket, {10, 1});
    const QColor bottom = pixelAt(socket, {10, 19});
    EXPECT_LT(top.red(), bottom.red());
    EXPECT_EQ(top.red(), top.green());
    // Black mixed toward white by 0.05 in OKLab at the top (about 3 of 255), by 0.55 at the bottom (about 98).
    EXPECT_LT(top.red(), 20);
    EXPECT_GT(bottom.red(), 80);
}

TEST(LEDView, KeepsItsSizeWhenItGoesOnAndReservesRoomOnlyForAGlow)
{
    EXPECT_EQ((LEDView{8, Color::white, true, false}.sizeHint()), (LEDView{8, Color::white, true, true}.sizeHint()));
    EXPECT_EQ((LEDView{8, Color::white, false, true}.sizeHint()), QSizeF(8, 8));
    EXPECT_GT((LEDView{8, Color::white, true, true}.sizeHint().width()), 8 + 2 * 12);
    EXPECT_EQ((LEDView{std::nan(""), Color::white, true, true}.sizeHint()), QSizeF(0, 0));
}

TEST(DividerLine, FullWidthAndCentredAtItsHeight)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage thin = render(DividerLine{Color::white, DividerLine::Weight::thin, 0.5, 1.0}, QSize(40, 9), ratio);
        // Rows 4…5 hold the line; at ratio 2 two device rows, at ratio 1 one.
        EXPECT_EQ(pixelAt(thin, {20, 4.5}), QColor(255, 255, 255));
        EXPECT_EQ(pixelAt(thin, {20, 3.5}).alpha(), 0);
        EXPECT_EQ(pixelAt(thin, {20, 5.5}).alpha(), 0);
        // It reaches both ends; the rounded corners leave the very corner pixel partly covered.
        EXPECT_GT(pixelAt(thin, {0.5, 4.5}).alpha(), 100);
        EXPECT_GT(pixelAt(thin, {39.5, 4.5}).alpha(), 100);
    }
    const QImage regular =
        render(DividerLine{Color::LED::red, DividerLine::Weight::regular, 0.75, 1.5}, QSize(40, 9), 2.0);
    // 1.5 points centred in 9 run from 3.75 to 5.25: at ratio 2 two full device rows and a half-covered one on
    // either side.
    EXPECT_EQ(pixelAt(regular, {20, 3.4}).alpha(), 0);
    EXPECT_NEAR(pixelAt(regular, {20, 3.6}).alpha(), 128, 2);
    EXPECT_EQ(pixelAt(regular, {20, 4.0}), Color::LED::red.toQColor());
    EXPECT_EQ(pixelAt(regular, {20, 4.6}), Color::LED::red.toQColor());
    EXPECT_NEAR(pixelAt(regular, {20, 5.2}).alpha(), 128, 2);
    EXPECT_EQ(pixelAt(regular, {20, 5.6}).alpha(), 0);
    EXPECT_EQ((DividerLine{}.sizeHint()), QSizeF(0, 1));
}

TEST(EvenRowViewModifier, BandFromTopToBottomOnlyBehindEvenRows)
{
    for (qreal ratio : {1.0, 2.0}) {
        QImage image(QSize(30, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            EvenRowViewModifier{false}.paint(painter, QRectF(0, 0, 30, 10));
            EvenRowViewModifier{true}.paint(painter, QRectF(0, 10, 30, 10));
        }
        EXPECT_EQ(pixelAt(image, {15, 5}).alpha(), 0);
        const QColor top = pixelAt(image, {15, 10});
        const QColor bottom = pixelAt(image, {15, 19.9});
        EXPECT_EQ(top.red(), 255);
        EXPECT_NEAR(top.alphaF(), 0.08, 0.006);
        EXPECT_NEAR(bottom.alphaF(), 0.025, 0.006);
    }
}

} // namespace
