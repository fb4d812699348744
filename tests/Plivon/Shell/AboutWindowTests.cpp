// The About window: its texts from the build information (and their fallbacks), the FLAC version of the library
// actually linked, its links (hover colour and cursor, a click opens the address), and one window for the process,
// opened from the menu, closed by hiding (also with Esc and Ctrl+W) and shown again in place.

#include <gtest/gtest.h>

#include <FLAC/format.h>

#include <QAction>
#include <QMouseEvent>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "Plivon/Shell/AboutPlivonView.h"
#include "Plivon/Shell/AboutPlivonWindowController.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/FixedPitch.h"

using namespace PlivonTest;
using Plivon::AboutPlivonView;
using Plivon::BuildInfo;
using Plivon::Color;

namespace {

// Collects the line texts in layout order, so the whole content can be compared in one
// expectation.
std::vector<QString> texts(const AboutPlivonView::Layout& layout)
{
    std::vector<QString> result;
    for (const auto& line : layout.lines) {
        result.push_back(line.text);
    }
    return result;
}

// Gives the centre of a link's box in view coordinates, for use as a mouse position. linkLine's
// result is used without a check; LooksOfTheLines asserts that each link index has a line.
QPoint centreOfLink(const AboutPlivonView& view, int link)
{
    return view.currentLayout().linkLine(link)->box.center().toPoint();
}

bool near(const QColor& pixel, const Color& color)
{
    const QColor expected = color.toQColor();
    // A pixel matches only when it is fully opaque and each channel is within 2 of the expected
    // colour.
    return pixel.alpha() == 255 && std::abs(pixel.red() - expected.red()) <= 2 &&
           std::abs(pixel.green() - expected.green()) <= 2 && std::abs(pixel.blue() - expected.blue()) <= 2;
}

/// Whether some pixel of `rect` (logical) has about `color`.
bool shows(const QImage& image, const QRectF& rect, const Color& color)
{
    const qreal ratio = image.devicePixelRatio();
    // The logical rectangle is scaled to device pixels. For example, a rectangle from 10 to 20 at
    // a ratio of 2 scans pixels 20 to 39. The scan stops at the first match, and an empty
    // rectangle matches nothing.
    for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y) {
        for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x) {
            if (near(image.pixelColor(x, y), color)) {
                return true;
            }
        }
    }
    return false;
}

/// The view inside a window, as the About window holds it.
struct ViewInWindow {
    // The members are declared in this order so that the view is built with the desktop services
    // and has the window as its parent. Because members are destroyed in reverse order, the
    // services outlive the window, and with it the view the window owns.
    RecordingDesktopServices desktop;
    QWidget window;
    AboutPlivonView* view = new AboutPlivonView(desktop, &window);

    ViewInWindow()
    {
        // The window is sized to the view, so the whole view is shown and exposed before any mouse
        // event is sent.
        window.resize(view->size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

void moveTo(QWidget& widget, QPoint point)
{
    // A button-less move is sent synchronously, so the hover state is already updated when moveTo
    // returns.
    QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

} // namespace

TEST(AboutTexts, HeaderAndCreditsInOrder)
{
    BuildInfo info;
    info.name = "Plivon";
    info.shortVersion = "2.3";
    info.version = "45";
    info.copyright = "\u00A9 The Plivon developers";
    // The layout is built from the given build information and FLAC version string, so these texts
    // do not depend on the build or the linked library.
    const auto layout = AboutPlivonView::layout(info, "1.4.2");
    const std::vector<QString> expected{
        "Plivon",
        "Version 2.3 (45)",
        "\u00A9 The Plivon developers",
        "\u2022 Dot-Matrix Display Fonts: ",
        "\u201CAmstrad PC\u201D, \u201CAST PremiumExec\u201D",
        "\u201CHP 100LX 6x8\u201D, \u201CHP 100LX 8x8\u201D",
        "\u201CIBM BIOS\u201D, \u201CIBM CGA thin\u201D, \u201CIBM VGA 8x14\u201D, \u201CIBM VGA 8x16\u201D, "
        "\u201CIBM VGA 9x8\u201D, \u201CIBM VGA 9x14\u201D, \u201CIBM VGA 9x16\u201D",
        "\u201CRainbow100 re.40\u201D, \u201CRainbow100 re.66\u201D, \u201CRainbow100 re.80\u201D, "
        "\u201CRainbow100 re.132\u201D",
        "\u201CToshibaSat 8x8\u201D, \u201CToshibaSat 9x8\u201D, \u201CToshibaSat 8x14\u201D, "
        "\u201CToshibaSat 9x14\u201D, \u201CToshibaSat 8x16\u201D, \u201CToshibaSat 9x16\u201D",
        "\u201CToshibaTxL1 8x16\u201D, \u201CToshibaTxL2 8x16\u201D",
        "Drawn with the PSF console fonts of Debian\u2019s console-setup and console-data packages",
        "https://packages.debian.org/bookworm/all/console-setup-linux/filelist",
        "\u2022 Colormaps: ",
        "\u201Cmagma\u201D, \u201Cinferno\u201D, \u201Cplasma\u201D and \u201Cviridis\u201D",
        "by Nathaniel J. Smith and Stefan van der Walt,",
        "and (in the case of viridis) Eric Firing",
        "https://github.com/matplotlib/matplotlib/blob/main/lib/matplotlib/_cm_listed.py",
        "\u2022 FLAC v1.4.2",
        "Copyright (C) 2000-2009  Josh Coalson",
        "Copyright (C) 2011-2022  Xiph.Org Foundation",
        "https://xiph.org/flac/",
    };
    EXPECT_EQ(texts(layout), expected);

    // Everything inside the fixed frame, top to bottom without overlap, the credits indented past the icon.
    EXPECT_EQ(layout.iconRect, QRectF(48, 20, 128, 128));
    const QRectF frame(0, 0, AboutPlivonView::viewWidth, AboutPlivonView::viewHeight);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const auto& box = layout.lines[i].box;
        EXPECT_TRUE(frame.contains(box)) << layout.lines[i].text.toStdString();
        if (i > 0 && i != 3) {
            EXPECT_GE(box.top(), layout.lines[i - 1].box.bottom()) << layout.lines[i].text.toStdString();
        }
        if (i >= 3) {
            EXPECT_GE(box.left(), 112) << layout.lines[i].text.toStdString();
            EXPECT_GE(box.top(), layout.iconRect.bottom() + 32);
        }
    }
    // The title column beside the icon, centred on its height.
    EXPECT_EQ(layout.lines[0].box.left(), 48 + 128 + 32);
    EXPECT_NEAR((layout.lines[0].box.top() + layout.lines[2].box.bottom()) / 2, layout.iconRect.center().y(), 0.5);
}

TEST(AboutTexts, FallbacksOfMissingBuildInformation)
{
    // An empty BuildInfo falls back to a default name and to version 1.0 with build 1.
    const auto bare = texts(AboutPlivonView::layout(BuildInfo{}, "1.4.2"));
    EXPECT_EQ(bare[0], "Unknown App");
    EXPECT_EQ(bare[1], "Version 1.0 (1)");
    EXPECT_EQ(bare[2], "");
    BuildInfo onlyShort;
    onlyShort.shortVersion = "0.1.0";
    // When only the short version is given, the build number still falls back to 1.
    EXPECT_EQ(texts(AboutPlivonView::layout(onlyShort, "1.4.2"))[1], "Version 0.1.0 (1)");
}

TEST(AboutTexts, LooksOfTheLines)
{
    const auto layout = AboutPlivonView::layout(BuildInfo::current(), "1.4.2");
    const auto& name = layout.lines[0];
    EXPECT_EQ(name.font.pixelSize(), 36);
    EXPECT_EQ(name.color, Color::Platform::primary);
    EXPECT_EQ(layout.lines[1].font.weight(), QFont::Light);
    EXPECT_EQ(layout.lines[1].color, Color::Platform::secondaryLabel);
    EXPECT_TRUE(layout.lines[2].font.italic());
    EXPECT_EQ(layout.lines[3].font.weight(), QFont::Bold);
    EXPECT_EQ(layout.lines[4].font.pixelSize(), 10);
    EXPECT_TRUE(layout.lines[4].font.italic());
    // Every link line shows its own address, in the normal link colour, in an 11-pixel fixed-pitch
    // font.
    for (int link = 0; link < AboutPlivonView::linkCount; ++link) {
        const auto* line = layout.linkLine(link);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text, AboutPlivonView::linkAddresses()[size_t(link)]);
        EXPECT_EQ(line->color, Color::Link::normal);
        EXPECT_EQ(line->font.pixelSize(), 11);
        EXPECT_TRUE(PlivonTest::drawsFixedPitch(line->font));
    }
}

TEST(AboutTexts, TheFlacVersionIsTheLinkedLibrarys)
{
    // Not a version written into the program: the one the loaded library reports (1.4.2 on Debian 12).
    EXPECT_EQ(AboutPlivonView::linkedFlacVersion(), QString::fromLatin1(FLAC__VERSION_STRING));
    RecordingDesktopServices desktop;
    // Constructed on its own, the view uses the current build information and the linked FLAC
    // version.
    AboutPlivonView view(desktop);
    const auto all = texts(view.currentLayout());
    EXPECT_NE(std::find(all.begin(), all.end(), "\u2022 FLAC v" + QString::fromLatin1(FLAC__VERSION_STRING)),
              all.end());
    // The build's own information.
    EXPECT_EQ(all[0], "Plivon");
    // The version string is joined to a string literal at compile time, and the build number falls
    // back to 1.
    EXPECT_EQ(all[1], "Version " PLIVON_VERSION " (1)");
}

TEST(AboutLinks, HoverTurnsOnlyThatLinkAndTheCursorComesBack)
{
    ViewInWindow shown;
    AboutPlivonView& view = *shown.view;
    // There is one hover flag per link, in link order.
    EXPECT_EQ(view.isHovering(), (std::array<bool, 3>{false, false, false}));

    moveTo(view, centreOfLink(view, 1));
    EXPECT_EQ(view.isHovering(), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    // At both pixel ratios, the hovered link's box must show only the hovered colour, and the
    // other link's box only the normal colour.
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(view, ratio);
        const QRectF hovered = view.currentLayout().linkLine(1)->box;
        const QRectF other = view.currentLayout().linkLine(2)->box;
        EXPECT_TRUE(shows(image, hovered, Color::Link::hovered)) << "ratio " << ratio;
        EXPECT_FALSE(shows(image, hovered, Color::Link::normal)) << "ratio " << ratio;
        EXPECT_TRUE(shows(image, other, Color::Link::normal)) << "ratio " << ratio;
        EXPECT_FALSE(shows(image, other, Color::Link::hovered)) << "ratio " << ratio;
        if (ratio == 2) {
            saveArtifact(image, "about-hovering-link@2x");
        }
    }

    // The point (10, 500) lies on no link.
    moveTo(view, QPoint(10, 500));
    EXPECT_EQ(view.isHovering(), (std::array<bool, 3>{false, false, false}));
    // The attribute being unset means the view's cursor was unset, not merely set to an arrow.
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor)) << "the view's own cursor is given back";

    moveTo(view, centreOfLink(view, 2));
    // A Leave event on its own, with no further move, must clear the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(view.isHovering(), (std::array<bool, 3>{false, false, false}));
}

TEST(AboutLinks, AClickOpensTheAddress)
{
    ViewInWindow shown;
    AboutPlivonView& view = *shown.view;
    RecordingDesktopServices& desktop = shown.desktop;
    // Link 2 is the FLAC address.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centreOfLink(view, 2));
    ASSERT_EQ(desktop.openedURLs.size(), 1u);
    EXPECT_EQ(desktop.openedURLs[0], QUrl("https://xiph.org/flac/"));

    // Pressed on one link and released on another, or off every link: nothing opens.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, centreOfLink(view, 0));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, centreOfLink(view, 1));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    EXPECT_EQ(desktop.openedURLs.size(), 1u);
}

TEST(AboutWindow, OneWindowFromTheMenuHiddenOnCloseAndShownAgainInPlace)
{
    // This test has no fixture, so it empties the stored settings itself, both at the start and at
    // the end.
    clearAppSettings();
    ShellHarness shell;
    shell.delegate->applicationDidFinishLaunching();
    QSignalSpy termination(shell.delegate.get(), &Plivon::AppDelegate::terminationRequested);
    // The About controller does not exist until the About action is first triggered.
    EXPECT_EQ(shell.delegate->aboutWindowController(), nullptr);

    QAction* about = shell.delegate->mainMenu()->aboutAction();
    ASSERT_TRUE(about->isEnabled());
    about->trigger();
    auto* controller = shell.delegate->aboutWindowController();
    ASSERT_NE(controller, nullptr);
    QWidget* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "About Plivon");
    EXPECT_EQ(window->size(), QSize(740, 528));
    // Equal minimum and maximum sizes fix the window at 740 × 528.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "it cannot be resized";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    saveArtifact(renderWidget(*window, 1), "about-window@1x");
    saveArtifact(renderWidget(*window, 2), "about-window@2x");

    // Again while open: the same window.
    about->trigger();
    EXPECT_EQ(shell.delegate->aboutWindowController(), controller);
    EXPECT_EQ(controller->window(), window);

    // Closed: hidden, not destroyed; the application goes on.
    window->move(window->pos() + QPoint(15, 25));
    const QPoint place = window->pos();
    QPointer<QWidget> guard(window);
    EXPECT_TRUE(window->close());
    // Lets pending events run, so that any deferred deletion would already have happened before
    // the guard is checked.
    ShellHarness::processEvents();
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(termination.count(), 0);
    EXPECT_TRUE(shell.delegate->discPlayerWindow()->isVisible());

    about->trigger();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), place);

    // Esc and Ctrl+W close it too, while it is the active window.
    for (const auto& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        // The About window is shown again on each pass, because the previous key sequence hid it.
        about->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, keys);
        ShellHarness::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(guard.isNull());
    }
    EXPECT_EQ(termination.count(), 0);
    EXPECT_TRUE(shell.delegate->discPlayerWindow()->isVisible());
    clearAppSettings();
}
