// The disc card: the date line, the front's content and layout (artwork box, fixed text boxes, line limits), the
// corner icon per side and source, the turn (its curve, its projection, its frames at a quarter and at the
// midpoint, the animation stepped by setting its time, a reversal, and the end when hidden), and renders of both
// faces at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/DiscCardCornerButton.h"
#include "Plivon/DiscPanels/DiscCardFlip.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/DiscInfoFrontView.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/DiscPanels/InspectorView.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "tests/Plivon/DiscPanels/DiscPanelsTestSupport.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace {

using Plivon::Color;
using Plivon::DiscCardCornerButton;
using Plivon::DiscInfoFrontView;
using Plivon::DiscInfoView;
using PlivonKit::AudioDisc;
using PlivonKit::AudioDiscDate;
using PlivonKit::ReleaseMetadata;
using namespace PlivonTest;
namespace Flip = Plivon::DiscCardFlip;

const Color accent = Color::rgb255(230, 60, 20);

Plivon::Theme theme()
{
    return themeWithAccent(accent);
}

AudioDisc discWithRelease(std::optional<ReleaseMetadata> release)
{
    std::optional<PlivonKit::Metadata> metadata;
    if (release) {
        metadata = PlivonKit::Metadata{};
        metadata->release = std::move(release);
    }
    return makeDisc({.fileLengths = {44100}, .cues = {{0, 0, 1}}, .metadata = metadata});
}

TEST(DiscCardFront, DateLine)
{
    const auto release = [](std::optional<AudioDiscDate> date, std::optional<ReleaseMetadata::ReleaseType> type) {
        ReleaseMetadata metadata;
        metadata.initialDate = date;
        metadata.releaseType = type;
        return metadata;
    };
    using Type = ReleaseMetadata::ReleaseType;
    const struct {
        const char* name;
        std::optional<ReleaseMetadata> release;
        QString line;
    } cases[] = {
        {"no release metadata", std::nullopt, " "},
        {"no date", release(std::nullopt, std::nullopt), " "},
        {"a type without a date", release(std::nullopt, Type::album), " "},
        {"a year", release(AudioDiscDate(1986), std::nullopt), "1986"},
        {"year and month", release(AudioDiscDate(1999, 5), std::nullopt), "1999-05"},
        {"a full date", release(AudioDiscDate(1999, 5, 7), std::nullopt), "1999-05-07"},
        {"a date and a type", release(AudioDiscDate(2001, 12, 31), Type::liveAlbum), "2001-12-31 \u2022 Live Album"},
        {"a year and the other type", release(AudioDiscDate(1970), Type::other), "1970 \u2022 Other Release Type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiscInfoFrontView::dateLineText(discWithRelease(c.release)), c.line) << c.name;
    }
}

TEST(DiscCardFront, ContentFromTheViewModelAndTheDisc)
{
    TempDir folder;
    CardPlayer player;
    const auto disc = player.insert(cueSheetDisc(writePregapCueSheet(folder, "REM COMPILATION TRUE\n")));
    const auto content = DiscInfoFrontView::contentOf(*disc, *player.playerVM);
    EXPECT_EQ(content.dateLine, "1999-05-07 \u2022 Compilation");
    EXPECT_EQ(content.title, "Pregaps and Chapters");
    EXPECT_EQ(content.performers, "The Band");
    EXPECT_FALSE(content.performersSpecial);
    EXPECT_EQ(content.summary, QString::fromStdString(disc->summaryText()));
    EXPECT_FALSE(content.artwork);

    // A disc without release metadata: the view model's placeholder credit, shown in italics.
    const auto bare = player.insert(std::make_shared<const AudioDisc>(discWithRelease(std::nullopt)));
    const auto bareContent = DiscInfoFrontView::contentOf(*bare, *player.playerVM);
    EXPECT_TRUE(bareContent.performersSpecial);
    EXPECT_EQ(bareContent.performers, player.playerVM->releaseData().performers.value);
    EXPECT_EQ(bareContent.dateLine, " ");
}

TEST(DiscCardFront, LayoutKeepsItsBoxes)
{
    const DiscInfoFrontView::Content content;
    const struct {
        QSizeF size;
        double side;
    } cases[] = {
        {{720, 330}, 256}, // the artwork box never gets smaller than 256, the summary goes below it
        {{720, 520}, 368}, // a narrow card leaves the texts 256 points
        {{960, 520}, 421}, // the height decides
        {{960, 900}, 512}, // never larger than 512
    };
    for (const auto& c : cases) {
        const auto layout = DiscInfoFrontView::layout(c.size, content);
        const double summaryHeight = layout.summaryRect.height();
        const double expected = std::clamp(std::min(c.size.height() - 64 - 16 - summaryHeight, c.size.width() - 64 - 32 - 256),
                                           256.0, 512.0);
        EXPECT_DOUBLE_EQ(layout.artworkBox.width(), expected) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(layout.artworkBox.width(), c.side, 20);
        EXPECT_EQ(layout.artworkBox.width(), layout.artworkBox.height());
        EXPECT_EQ(layout.artworkBox.topLeft(), QPointF(32, 32));
        EXPECT_EQ(layout.performersRect.height(), 56);
        EXPECT_EQ(layout.titleRect.height(), 114);
        EXPECT_EQ(layout.titleRect.top(), layout.performersRect.bottom());
        EXPECT_EQ(layout.titleRect.left(), layout.performersRect.left());
        EXPECT_EQ(layout.titleRect.width(), layout.performersRect.width());
        EXPECT_EQ(layout.dateLineRect.left(), layout.artworkBox.right() + 32);
        EXPECT_EQ(layout.dateLineRect.top(), 64);
        // The summary stands at the bottom, or below the artwork on a card too short for it.
        EXPECT_DOUBLE_EQ(layout.summaryRect.bottom(),
                         std::max(c.size.height() - 32, layout.artworkBox.bottom() + 16 + summaryHeight));
        EXPECT_EQ(layout.photoSymbolRect.width(), 128);
        EXPECT_EQ(layout.photoSymbolRect.center(), layout.artworkBox.center());
    }

    // Artwork that is not square keeps its aspect inside the box.
    DiscInfoFrontView::Content wide;
    wide.artwork = QImage(400, 200, QImage::Format_RGB32);
    const auto layout = DiscInfoFrontView::layout(QSizeF(720, 340), wide);
    EXPECT_EQ(layout.artworkRect, QRectF(32, 32 + 64, 256, 128));
}

TEST(DiscCardFront, LongTextsAreCutAfterTheirLines)
{
    const QFont title = Plivon::systemFont(32, QFont::DemiBold, false, true);
    const QString longTitle = QString("A title that goes on and on ").repeated(8);
    const auto lines = Plivon::PanelTextLines::wrap(longTitle, title, 300, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    const QFontMetricsF metrics(title);
    for (const QString& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), 300.5) << line.toStdString();
    }
    // Three lines of the title and two of the performers fit their boxes.
    EXPECT_LE(3 * Plivon::PanelTextLines::lineHeight(title), DiscInfoFrontView::titleBoxHeight);
    EXPECT_LE(2 * Plivon::PanelTextLines::lineHeight(Plivon::systemFont(22)), DiscInfoFrontView::performersBoxHeight);
    // A short text is one line, uncut.
    EXPECT_EQ(Plivon::PanelTextLines::wrap("Short", title, 300, 3), std::vector<QString>{"Short"});
    EXPECT_TRUE(Plivon::PanelTextLines::wrap("", title, 300, 3).empty());
}

TEST(DiscCardFront, TextsBreakOnlyBetweenWords)
{
    const QFont title = Plivon::systemFont(32, QFont::DemiBold, false, true);
    const QFont performers = Plivon::systemFont(22);
    const QString ellipsis(QChar(0x2026));
    struct Case {
        QString text;
        QFont font;
        double width;
        int maxLines;
    };
    const std::vector<Case> cases{
        // A word with a hyphen and digits, wider than half the column: never split inside.
        {"Windows-1252 Café", title, 256, 3},
        {"Windows-1252 Café", title, 240, 3},
        {"Windows-1252 Café", title, 200, 3},
        {"Überlänge: Konzert für Klavier und Orchester Nr. 5 Es-Dur", title, 256, 3},
        {"Symphonie fantastique, Op. 14 — Rêverie, Passions", title, 300, 3},
        {"Orchestre Philharmonique de Radio France", performers, 256, 2},
        // A single word wider than the line is cut, not broken.
        {"Supercalifragilisticexpialidocious", title, 256, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(int(c.width)));
        const auto lines = Plivon::PanelTextLines::wrap(c.text, c.font, c.width, c.maxLines);
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(lines.size(), size_t(c.maxLines));
        // The lines hold the text's words in order, each whole; only a line cut with "…" may end in part of one.
        const QStringList words = c.text.split(' ', Qt::SkipEmptyParts);
        qsizetype next = 0;
        for (const QString& line : lines) {
            EXPECT_LE(QFontMetricsF(c.font).horizontalAdvance(line), c.width + 0.5) << line.toStdString();
            const bool cut = line.endsWith(ellipsis);
            const QStringList tokens = QString(cut ? line.chopped(1) : line).split(' ', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < tokens.size(); ++i) {
                ASSERT_LT(next, words.size()) << line.toStdString();
                const bool lastOfCut = cut && i + 1 == tokens.size();
                if (lastOfCut) {
                    EXPECT_TRUE(words[next].startsWith(tokens[i])) << line.toStdString();
                } else {
                    EXPECT_EQ(tokens[i], words[next]) << line.toStdString();
                }
                ++next;
            }
            if (cut && tokens.isEmpty()) {
                ++next;
            }
        }
    }
}

TEST(DiscCardFront, TheTitleIsFlushWithTheLinesAboveIt)
{
    DiscInfoFrontView::Content content;
    content.dateLine = "1999-05-07 \u2022 Album";
    content.performers = "Benny Goodman";
    content.title = "Benny at the Windows-1252 Café";
    content.summary = "2 tracks";
    const Plivon::SymbolImage photo("photo");
    const QSize size(860, 520);
    const auto layout = DiscInfoFrontView::layout(QSizeF(size), content);
    for (double ratio : {1.0, 2.0}) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            DiscInfoFrontView::paint(painter, QSizeF(size), content, theme(), photo);
        }
        saveArtifact(image, ratio == 1 ? "disc-card-front-title@1x" : "disc-card-front-title@2x");
        // The leftmost drawn column of each text, in points.
        const auto leftEdge = [&](const QRectF& rect) -> std::optional<double> {
            for (int x = int(rect.left() * ratio) - 8; x < int(rect.right() * ratio); ++x) {
                for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y) {
                    if (qAlpha(image.pixel(x, y)) > 96) {
                        return x / ratio;
                    }
                }
            }
            return std::nullopt;
        };
        const auto date = leftEdge(layout.dateLineRect);
        const auto performers = leftEdge(layout.performersRect);
        const auto title = leftEdge(layout.titleRect);
        ASSERT_TRUE(date && performers && title);
        // Within the side bearings of the first letters ("1", "B"), and the slant of the italic title.
        EXPECT_NEAR(*title, *date, 3.5) << "title at " << *title << ", date at " << *date;
        EXPECT_NEAR(*title, *performers, 3.5) << "title at " << *title << ", performers at " << *performers;
        // "Windows-1252" stays whole on one line.
        const QFont titleFont = Plivon::systemFont(32, QFont::DemiBold, false, true);
        const auto lines = Plivon::PanelTextLines::wrap(content.title, titleFont, layout.titleRect.width(),
                                                        DiscInfoFrontView::titleMaxLines);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const QString& line) { return line.contains("Windows-1252"); }))
            << QStringList(lines.begin(), lines.end()).join(" / ").toStdString();
    }
}

TEST(DiscCardFlip, EaseInOutCurve)
{
    EXPECT_EQ(Flip::easeInOut(0), 0);
    EXPECT_EQ(Flip::easeInOut(1), 1);
    EXPECT_EQ(Flip::easeInOut(-1), 0);
    EXPECT_EQ(Flip::easeInOut(2), 1);
    EXPECT_EQ(Flip::easeInOut(std::nan("")), 0);
    EXPECT_NEAR(Flip::easeInOut(0.5), 0.5, 1e-9);
    // Against the curve sampled densely by its parameter.
    for (double t : {0.1, 0.25, 0.4, 0.75, 0.9}) {
        double best = 0;
        double bestDistance = 1;
        for (int i = 0; i <= 200000; ++i) {
            const double s = i / 200000.0;
            const double x = 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s;
            if (std::fabs(x - t) < bestDistance) {
                bestDistance = std::fabs(x - t);
                best = 3 * (1 - s) * s * s + s * s * s;
            }
        }
        EXPECT_NEAR(Flip::easeInOut(t), best, 1e-4) << t;
        EXPECT_NEAR(Flip::easeInOut(t) + Flip::easeInOut(1 - t), 1, 1e-9) << t;
    }
    EXPECT_LT(Flip::easeInOut(0.25), 0.25);
}

TEST(DiscCardFlip, ProjectionOfAFace)
{
    const QSizeF size(800, 500);
    // At rest: the identity; turned half-way round: mirrored about the centre line.
    EXPECT_TRUE(Flip::transform(size, 0, 0.25).map(QPointF(100, 50)) == QPointF(100, 50));
    const QPointF mirrored = Flip::transform(size, std::numbers::pi, 0.25).map(QPointF(100, 50));
    EXPECT_NEAR(mirrored.x(), 700, 1e-9);
    EXPECT_NEAR(mirrored.y(), 50, 1e-9);

    // A quarter of a turn in perspective p: x from the centre goes to x cos a / (1 + x sin a p / 800), y likewise
    // divided; the camera stands at the larger side over p.
    for (double perspective : {0.25, 0.5}) {
        const double angle = std::numbers::pi / 4;
        const QTransform t = Flip::transform(size, angle, perspective);
        const double d = 800 / perspective;
        for (const QPointF point : {QPointF(0, 0), QPointF(800, 0), QPointF(800, 500), QPointF(250, 400)}) {
            const double x = point.x() - 400;
            const double y = point.y() - 250;
            const double w = 1 + x * std::sin(angle) / d;
            const QPointF mapped = t.map(point);
            EXPECT_NEAR(mapped.x(), 400 + x * std::cos(angle) / w, 1e-9);
            EXPECT_NEAR(mapped.y(), 250 + y / w, 1e-9);
        }
        // The edge turned away is shorter than the edge turned towards the viewer, more so in stronger perspective.
        const double far = t.map(QPointF(800, 500)).y() - t.map(QPointF(800, 0)).y();
        const double near = t.map(QPointF(0, 500)).y() - t.map(QPointF(0, 0)).y();
        EXPECT_LT(far, 500);
        EXPECT_GT(near, 500);
    }
    const auto ratio = [&](double perspective) {
        const QTransform t = Flip::transform(size, std::numbers::pi / 4, perspective);
        return (t.map(QPointF(0, 500)).y() - t.map(QPointF(0, 0)).y()) /
               (t.map(QPointF(800, 500)).y() - t.map(QPointF(800, 0)).y());
    };
    EXPECT_GT(ratio(0.5), ratio(0.25));

    // The faces: the front turns 0 → π fading out, the back −π → 0 fading in.
    EXPECT_EQ(Flip::front(0), (Flip::FaceState{0, 1}));
    EXPECT_EQ(Flip::back(0), (Flip::FaceState{-std::numbers::pi, 0}));
    EXPECT_EQ(Flip::front(1), (Flip::FaceState{std::numbers::pi, 0}));
    EXPECT_EQ(Flip::back(1), (Flip::FaceState{0, 1}));
    EXPECT_NEAR(Flip::front(0.5).angle, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(Flip::back(0.5).angle, -std::numbers::pi / 2, 1e-12);
}

/// A card over a real disc, laid out at a size, in a theme with a known accent.
struct Card {
    CardPlayer player;
    RecordingDesktopServices desktop;
    std::shared_ptr<const AudioDisc> disc;
    std::unique_ptr<DiscInfoView> view;

    explicit Card(std::shared_ptr<const AudioDisc> inserted, QSize size = QSize(800, 520))
    {
        disc = player.insert(std::move(inserted));
        view = std::make_unique<DiscInfoView>(disc, theme(), *player.playerVM, desktop);
        view->resize(size);
        view->show();
    }

    /// Runs the turn under way to its end through its animation's clock.
    void finishTurn()
    {
        QVariantAnimation& animation = *view->flipAnimation();
        animation.setCurrentTime(animation.duration());
    }
};

TEST(DiscCard, CornerIconPerSideAndSource)
{
    TempDir folder;
    TempDir folders;
    using Icon = DiscCardCornerButton::Icon;
    const struct {
        const char* name;
        std::shared_ptr<const AudioDisc> disc;
        Icon back;
    } cases[] = {
        {"cue sheet", cueSheetDisc(writePregapCueSheet(folder)), Icon::plivonCD},
        {"folder", folderDisc(writeAudioFolder(folders)), Icon::folderCircle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card card(c.disc);
        DiscInfoView& view = *card.view;
        QSignalSpy changes(&view, &DiscInfoView::showDetailedInfoChanged);
        EXPECT_FALSE(view.showDetailedInfo());
        EXPECT_EQ(view.cornerButton()->icon(), Icon::info);
        EXPECT_FALSE(view.front()->isHidden());
        EXPECT_TRUE(view.back()->isHidden());

        // The button 16 points in from the top-right corner.
        const QRectF icon = view.cornerButton()->iconRect().translated(view.cornerButton()->pos());
        EXPECT_DOUBLE_EQ(icon.right(), view.width() - 16);
        EXPECT_DOUBLE_EQ(icon.top(), 16);
        EXPECT_EQ(icon.height(), 16);

        click(*view.cornerButton(), view.cornerButton()->iconRect().center());
        EXPECT_TRUE(view.showDetailedInfo());
        // The icon changes at once, the faces at the end of the turn.
        EXPECT_EQ(view.cornerButton()->icon(), c.back);
        EXPECT_EQ(view.flipAnimation()->state(), QAbstractAnimation::Running);
        card.finishTurn();
        EXPECT_TRUE(view.front()->isHidden());
        EXPECT_FALSE(view.back()->isHidden());
        EXPECT_EQ(view.back()->selectedTab(), Plivon::DiscInfoBackView::CustomTab::inspector);

        click(*view.cornerButton(), view.cornerButton()->iconRect().center());
        EXPECT_FALSE(view.showDetailedInfo());
        EXPECT_EQ(view.cornerButton()->icon(), Icon::info);
        card.finishTurn();
        EXPECT_FALSE(view.front()->isHidden());
        EXPECT_TRUE(view.back()->isHidden());
        EXPECT_EQ(changes.count(), 2);
    }
}

TEST(DiscCard, CornerButtonHoverColour)
{
    TempDir folder;
    Card card(cueSheetDisc(writePregapCueSheet(folder)));
    auto& button = *card.view->cornerButton();
    EXPECT_EQ(button.color(), Color::Platform::primary);
    const QImage plain = renderWidget(button, 1);
    QEnterEvent enter(QPointF(4, 4), button.mapToGlobal(QPointF(4, 4)), button.mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.color(), accent);
    const QImage hovered = renderWidget(button, 1);
    // The icon's brightest pixel is white at rest and the accent under the pointer.
    const auto brightest = [](const QImage& image) {
        QColor best(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255 && c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) {
                    best = c;
                }
            }
        }
        return best;
    };
    expectColor(brightest(plain), Color::white, "rest");
    expectColor(brightest(hovered), accent, "hovered", 3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.color(), Color::Platform::primary);
}

/// An opaque image of `size` at ratio 1: its left half `left`, its right half `right`.
QImage halves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(left);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

QImage paintTurn(QSize size, const QImage& front, const QImage& back, double progress, double ratio = 1)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Flip::paint(painter, QSizeF(size), front, back, progress);
    return image;
}

TEST(DiscCardFlip, FacesDrawnInPerspective)
{
    const QSize size(400, 250);
    const QImage front = halves(size, Qt::red, Qt::green);
    const QImage back = halves(size, Qt::blue, Qt::yellow);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // At rest each side is its image as it is.
        const QImage rest = paintTurn(size, front, back, 0, ratio);
        expectColor(pixelAt(rest, QPointF(20, 20)), Color(1, 0, 0), "front at rest");
        expectColor(pixelAt(rest, QPointF(380, 230)), Color(0, 1, 0), "front at rest");
        const QImage turned = paintTurn(size, front, back, 1, ratio);
        expectColor(pixelAt(turned, QPointF(20, 20)), Color(0, 0, 1), "back at rest");

        // A quarter of the turn: the front at π/4 and opacity 0.75, narrowed about the centre line, its left edge
        // turned towards the viewer (taller than the card) and its right edge away (shorter).
        const QImage quarter = paintTurn(size, front, QImage(), 0.25, ratio);
        const QTransform t = Flip::transform(QSizeF(size), std::numbers::pi / 4, Flip::frontPerspective);
        const QPointF topLeft = t.map(QPointF(0, 0));
        const QPointF topRight = t.map(QPointF(400, 0));
        const QPointF bottomRight = t.map(QPointF(400, 250));
        ASSERT_LT(topLeft.y(), 0);
        ASSERT_GT(topRight.y(), 4);
        EXPECT_FALSE(drawsIn(quarter, QRectF(0, 0, topLeft.x() - 2, 250)));
        EXPECT_FALSE(drawsIn(quarter, QRectF(topRight.x() + 2, 0, 400 - topRight.x() - 2, 250)));
        EXPECT_FALSE(drawsIn(quarter, QRectF(topRight.x() - 6, 0, 4, topRight.y() - 2)));
        EXPECT_FALSE(drawsIn(quarter, QRectF(bottomRight.x() - 6, bottomRight.y() + 2, 4, 250 - bottomRight.y() - 2)));
        expectColor(pixelAt(quarter, QPointF(topLeft.x() + 4, 2)), Color(1, 0, 0, 0.75), "near edge, top");
        expectColor(pixelAt(quarter, QPointF(topRight.x() - 4, topRight.y() + 4)), Color(0, 1, 0, 0.75),
                    "far edge, top");

        // Three quarters: the front seen from behind is mirrored (its green half on the left) and faint.
        const QImage mirrored = paintTurn(size, front, QImage(), 0.75, ratio);
        expectColor(pixelAt(mirrored, QPointF(150, 125)), Color(0, 1, 0, 0.25), "mirrored front");
        expectColor(pixelAt(mirrored, QPointF(250, 125)), Color(1, 0, 0, 0.25), "mirrored front");
        // The back at −π/4, in the stronger perspective, not mirrored.
        const QImage backLate = paintTurn(size, QImage(), back, 0.75, ratio);
        expectColor(pixelAt(backLate, QPointF(150, 125)), Color(0, 0, 1, 0.75), "back");
        expectColor(pixelAt(backLate, QPointF(250, 125)), Color(1, 1, 0, 0.75), "back");

        // Half-way both faces stand edge-on.
        const QImage midpoint = paintTurn(size, front, back, 0.5, ratio);
        EXPECT_FALSE(drawsIn(midpoint, QRectF(0, 0, 198, 250)));
        EXPECT_FALSE(drawsIn(midpoint, QRectF(202, 0, 198, 250)));
    }
}

TEST(DiscCard, TurnFramesAtAQuarterAndAtTheMidpoint)
{
    TempDir folder;
    Card card(cueSheetDisc(writePregapCueSheet(folder)));
    DiscInfoView& view = *card.view;
    const double width = view.width();
    const double height = view.height();
    const QImage front = renderWidget(view, 1);
    saveArtifact(front, "disc-card-front-cue@1x");
    // At rest the front's artwork placeholder fills the top-left box.
    ASSERT_TRUE(drawsIn(front, QRectF(40, 40, 20, 20)));

    // Both faces are drawn from snapshots while the card turns; the faces themselves are hidden.
    view.setFlipTime(0.3);
    EXPECT_TRUE(view.isTurning());
    EXPECT_TRUE(view.front()->isHidden());
    EXPECT_TRUE(view.back()->isHidden());
    const QImage early = renderWidget(view, 1);
    saveArtifact(early, "disc-card-turn-early@1x");
    EXPECT_TRUE(drawsIn(early, QRectF(width / 2 - 40, 40, 80, height - 80)));

    // At the midpoint both faces stand edge-on: only a sliver at the centre line and the corner button remain.
    view.setFlipTime(0.5);
    ASSERT_NEAR(Flip::easeInOut(view.flipTime()), 0.5, 1e-9);
    for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(view, ratio);
        saveArtifact(image, ratio == 1 ? "disc-card-turn-midpoint@1x" : "disc-card-turn-midpoint@2x");
        EXPECT_FALSE(drawsIn(image, QRectF(0, 0, width / 2 - 2, height))) << ratio;
        EXPECT_FALSE(drawsIn(image, QRectF(width / 2 + 2, 40, width / 2 - 2 - 40, height - 40))) << ratio;
        EXPECT_TRUE(drawsIn(image, view.cornerButton()->geometry())) << ratio;
    }

    view.setFlipTime(0.7);
    saveArtifact(renderWidget(view, 1), "disc-card-turn-late@1x");
    view.setFlipTime(1);
    EXPECT_FALSE(view.isTurning());
    EXPECT_FALSE(view.back()->isHidden());
    EXPECT_TRUE(view.front()->isHidden());
}

TEST(DiscCard, TurnSteppedThroughItsAnimation)
{
    TempDir folder;
    Card card(cueSheetDisc(writePregapCueSheet(folder)));
    DiscInfoView& view = *card.view;
    view.show();
    QVariantAnimation& animation = *view.flipAnimation();

    view.toggleDetailedInfo();
    ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.duration(), 250);
    animation.setCurrentTime(125);
    EXPECT_DOUBLE_EQ(view.flipTime(), 0.5);
    EXPECT_TRUE(view.isTurning());
    animation.setCurrentTime(100);
    EXPECT_DOUBLE_EQ(view.flipTime(), 0.4);

    // Pressed again at 0.4: the turn runs back from there, over the time it has gone.
    view.toggleDetailedInfo();
    EXPECT_FALSE(view.showDetailedInfo());
    ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.duration(), 100);
    animation.setCurrentTime(50);
    EXPECT_DOUBLE_EQ(view.flipTime(), 0.2);
    animation.setCurrentTime(100);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(view.flipTime(), 0);
    EXPECT_FALSE(view.isTurning());
    EXPECT_FALSE(view.front()->isHidden());

    // Hidden mid-turn, the card ends on the side it was turning to.
    view.toggleDetailedInfo();
    animation.setCurrentTime(60);
    ASSERT_TRUE(view.isTurning());
    view.hide();
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(view.flipTime(), 1);
    EXPECT_FALSE(view.isTurning());
    EXPECT_FALSE(view.back()->isHidden());
}

TEST(DiscCard, TheInspectorOnTheBackScrollsOnlyVertically)
{
    // A card shorter than the inspector's sections, from the narrowest the details area makes to wider: the column
    // scrolls up and down, never sideways, when the back is shown and in the image of it the turn draws.
    TempDir folder;
    const auto cue = cueSheetDisc(writePregapCueSheet(folder));
    TempDir folders;
    const auto rip = folderDisc(writeAudioFolder(folders));
    for (const auto& disc : {cue, rip}) {
        for (const int width : {720, 723, 800, 960}) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(disc == cue ? "cue" : "rip");
            Card card(disc, QSize(width, 380));
            DiscInfoView& view = *card.view;
            Plivon::InspectorView& inspector = *view.back()->inspector();
            const auto scrollsOnlyVertically = [&](const char* when) {
                EXPECT_TRUE(inspector.verticalScrollBar()->isVisibleTo(&inspector)) << when;
                EXPECT_FALSE(inspector.horizontalScrollBar()->isVisibleTo(&inspector)) << when;
                EXPECT_EQ(inspector.widget()->width(), inspector.viewport()->width()) << when;
            };
            view.setFlipTime(0.5);
            scrollsOnlyVertically("turning");
            view.setFlipTime(1);
            QCoreApplication::processEvents();
            scrollsOnlyVertically("at rest");
            // The copy button keeps its 32 points from the visible right edge.
            const QPoint copy = inspector.copyButton()->mapTo(inspector.viewport(), QPoint(0, 0));
            EXPECT_EQ(copy.x() + inspector.copyButton()->width(), inspector.viewport()->width() - 32);
        }
    }
}

TEST(DiscCard, StateLastsAcrossDiscs)
{
    TempDir folder;
    TempDir folders;
    Card card(cueSheetDisc(writePregapCueSheet(folder)));
    DiscInfoView& view = *card.view;
    view.toggleDetailedInfo();
    view.back()->setSelectedTab(Plivon::DiscInfoBackView::CustomTab::accurateRip);
    view.back()->inspector()->setPositionStyle(AudioDisc::PositionStyle::frame);

    const auto second = card.player.insert(folderDisc(writeAudioFolder(folders)));
    view.setDisc(second);
    EXPECT_TRUE(view.showDetailedInfo());
    EXPECT_EQ(view.cornerButton()->icon(), DiscCardCornerButton::Icon::folderCircle);
    EXPECT_EQ(view.back()->selectedTab(), Plivon::DiscInfoBackView::CustomTab::accurateRip);
    EXPECT_EQ(view.back()->inspector()->positionStyle(), AudioDisc::PositionStyle::frame);
    EXPECT_EQ(view.front()->content().title, card.player.playerVM->releaseData().title);
}

TEST(DiscCard, FrontRendersArtworkOrItsPlaceholder)
{
    TempDir folders;
    const auto album = writeAudioFolder(folders);
    QImage cover(300, 150, QImage::Format_RGB32);
    cover.fill(QColor(20, 200, 90));
    ASSERT_TRUE(cover.save(QString::fromStdString((album / "cover.png").string())));
    Card card(folderDisc(album), QSize(720, 340));
    settleArtwork();
    ASSERT_TRUE(card.player.playerVM->artworkImage());
    DiscInfoView& view = *card.view;
    ASSERT_TRUE(view.front()->content().artwork);
    const auto layout = DiscInfoFrontView::layout(QSizeF(view.size()), view.front()->content());
    // 300 × 150 fitted into the 256 box: 256 × 128, centred.
    EXPECT_EQ(layout.artworkRect, QRectF(32, 32 + 64, 256, 128));
    for (double ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(view, ratio);
        saveArtifact(image, ratio == 1 ? "disc-card-front-folder@1x" : "disc-card-front-folder@2x");
        expectColor(pixelAt(image, layout.artworkRect.center()), Color::rgb255(20, 200, 90), "cover");
        // Rounded corners: the box's very corner stays clear, and so does the box above the image.
        EXPECT_FALSE(drawsIn(image, QRectF(32, 96, 1, 1)));
        EXPECT_FALSE(drawsIn(image, QRectF(40, 40, 200, 40)));
        // The summary in the accent colour, centred at the bottom.
        EXPECT_TRUE(drawsIn(image, QRectF(view.width() / 2 - 60, layout.summaryRect.top(), 120, 20)));
    }
}

} // namespace

namespace {

TEST(DiscCard, TheDetailsLayoutKeepsTheCardWhileDiscsFollowOneAnother)
{
    TempDir folder;
    TempDir folders;
    CardPlayer player;
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    RecordingDesktopServices desktop;
    Plivon::PlayerDetailsView details(settings, *player.playerVM, desktop);
    details.resize(1400, 520);
    details.show();
    EXPECT_EQ(details.discCard(), nullptr);

    player.insert(cueSheetDisc(writePregapCueSheet(folder)));
    DiscInfoView* card = details.discCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->minimumWidth(), 720);
    EXPECT_EQ(card->maximumWidth(), 960);
    card->toggleDetailedInfo();
    card->flipAnimation()->setCurrentTime(card->flipAnimation()->duration());
    card->back()->setSelectedTab(Plivon::DiscInfoBackView::CustomTab::musicBrainz);

    // The next disc goes to the same card, which keeps its side and its tab.
    const auto second = player.insert(folderDisc(writeAudioFolder(folders)));
    EXPECT_EQ(details.discCard(), card);
    EXPECT_EQ(&card->disc(), second.get());
    EXPECT_TRUE(card->showDetailedInfo());
    EXPECT_EQ(card->back()->selectedTab(), Plivon::DiscInfoBackView::CustomTab::musicBrainz);

    // The theme reaches the card.
    Plivon::Theme other = theme();
    other.accentColor = Color::LED::blue;
    settings.setTheme(other);
    EXPECT_EQ(card->theme().accentColor, Color::LED::blue);

    // Without a disc there is no card.
    player.playerVM->eject();
    EXPECT_EQ(details.discCard(), nullptr);
}

} // namespace
