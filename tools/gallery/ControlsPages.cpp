// The themed controls: the read-only table (zebra rows, decorated and plain spans, an overflowing text, a
// selection), the themed buttons and segmented pickers in their four sizes, active, pressed and in an inactive window,
// and the playback-rate ruler at several values, while dragged and disabled.

#include <QPainter>

#include <vector>

#include "Plivon/Controls/AudioVolumeDialView.h"
#include "Plivon/Controls/RulerSlider.h"
#include "Plivon/Controls/TabularView.h"
#include "Plivon/Controls/TabularViewLayout.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::TabularView;
using Plivon::ThemeControlSize;
using Plivon::ThemedButton;
using Plivon::ThemedButtonContent;

// Registers four themed-control pages, each painted with renderPainting on this shared window
// background and laid out as captions beside rows or columns of controls. The table page builds a
// TabularView, measures it with TabularViewLayout to size its canvas, and paints it with one
// selection. The picker, button, ruler and dial pages create no widgets. Instead they call each
// control's static layout and geometry helpers and paint the results directly, varying size, state
// or value per row or column. The table page alone paints without context.theme and is registered
// as unthemed.
const QColor background = Color::Platform::windowBackground.toQColor();

void caption(QPainter& painter, double x, double y, const QString& text)
{
    Gallery::drawLabel(painter, QPointF(x, y), text, Color::Platform::secondaryLabel, 10);
}

TabularView summaryTable()
{
    using Alignment = TabularView::Alignment;
    using Cell = TabularView::Cell;
    const Color secondary = Color::Platform::secondaryLabel;
    // Eight columns, 504 pixels wide in all: 48 for the number, 96 for each signature column, 56
    // for each of the four counts and 40 for the verdict.
    std::vector<TabularView::ColumnConfiguration> columns{{48, Alignment::center},  {96, Alignment::trailing},
                                                          {96, Alignment::trailing}, {56, Alignment::trailing},
                                                          {56, Alignment::trailing}, {56, Alignment::trailing},
                                                          {56, Alignment::trailing}, {40, Alignment::center}};
    // The last header is upright although the header row is italic.
    std::vector<Cell> headers{Cell("#"),  Cell("V1 "), Cell("V2 "),  Cell("V1"),
                              Cell("V2"), Cell("Alt"), Cell("Sum"), Cell("✓", std::nullopt, std::nullopt, false)};
    std::vector<std::vector<Cell>> rows;
    const char* v1[] = {"1A2B3C4D", "00C0FFEE", "DEADBEEF", "0BADF00D", "8BADF00D"};
    const char* v2[] = {"5E6F7081", "12345678", "⋅", "9ABCDEF0", "CAFED00D"};
    // Five tracks whose V1 and V2 counts are 12 + track and 40 - track, so the literal sum 52
    // matches the total of every good row.
    for (int track = 0; track < 5; ++track) {
        // The third track is the failing row: placeholders for its counts, a sum of 0 and a bold
        // red cross.
        const bool bad = track == 2;
        rows.push_back({Cell(QString::number(track + 1)), Cell(v1[track]), Cell(v2[track]),
                        Cell(bad ? "⋅" : QString::number(12 + track)), Cell(bad ? "⋅" : QString::number(40 - track)),
                        Cell("⋅"), Cell(bad ? "0" : QString::number(52)),
                        bad ? Cell("✗", Color::LED::red, QFont::Bold) : Cell("✓", Color::LED::green)});
    }
    // A text longer than its column keeps its width, centred over the column.
    rows[4][0] = Cell("longer than the column", Color::LED::amber, std::nullopt, true);
    // The span column pairs follow the headers: above, decorated spans cover the signature columns
    // 1…2 and the four count columns 3…6; below, plain spans cover 1…2 and 6…7.
    std::vector<TabularView::AuxiliaryRow> auxiliary{
        {TabularView::AuxiliaryRowPlacement::above,
         {TabularView::SpanCell({3, 6}, "Confidence", secondary, std::nullopt, std::nullopt,
                                TabularView::CellStyle::decorated),
          TabularView::SpanCell({1, 2}, "Signature", secondary, std::nullopt, std::nullopt,
                                TabularView::CellStyle::decorated)},
         TabularView::CellConfiguration::auxiliary()},
        {TabularView::AuxiliaryRowPlacement::below,
         {TabularView::SpanCell({1, 2}, "plain span over 1…2"), TabularView::SpanCell({6, 7}, "6…7")},
         TabularView::CellConfiguration::auxiliary()},
    };
    return TabularView(TabularView::CellConfiguration::header(), TabularView::CellConfiguration::data(), columns,
                       headers, rows, auxiliary, true);
}

QImage renderTable(const Gallery::Context& context)
{
    const TabularView table = summaryTable();
    const Plivon::TabularViewLayout layout(table);
    // The canvas adds 32 pixels to each side of the table, 32 above it for the caption and 40
    // below it.
    const QSizeF size(layout.size().width() + 64, layout.size().height() + 72);
    return Gallery::renderPainting(size, context.ratio, background, [&](QPainter& painter) {
        caption(painter, 32, 20, "summary table: decorated spans above, zebra rows, plain spans below; \"DEADBEEF\" selected");
        // Fills the table's own area first, so its zebra rows show against the control background
        // rather than the window's.
        painter.fillRect(QRectF(QPointF(32, 32), layout.size()), Color::Platform::controlBackground.toQColor());
        // Text 13 is the third track's V1 checksum: the spans, eight headers, then eight cells a row.
        layout.paint(painter, QPointF(32, 32), Plivon::TabularViewLayout::Selection{2 + 8 + 16 + 1, 0, 8});
    });
}

const Gallery::Registration tableRegistration{{
    .name = "tabular-view",
    .description = "the read-only table: spans, zebra rows, alignment, overflow and a selection",
    .themed = false,
    .render = renderTable,
}};

QImage renderButtons(const Gallery::Context& context)
{
    // Each size gets one 108-pixel band, with the pickers at the left and the buttons from x =
    // 760.
    const ThemeControlSize sizes[] = {ThemeControlSize::mini, ThemeControlSize::small, ThemeControlSize::regular,
                                      ThemeControlSize::large};
    const char* sizeNames[] = {"mini", "small", "regular", "large"};
    const std::vector<QString> tabs{"Inspector", "MusicBrainz", "AccurateRip"};
    return Gallery::renderPainting(QSizeF(1180, 480), context.ratio, background, [&](QPainter& painter) {
        caption(painter, 16, 18, "picker: active / middle pressed / inactive / no selection");
        caption(painter, 760, 18, "button: text, icon, both; active / pressed / inactive");
        double y = 36;
        for (size_t index = 0; index < std::size(sizes); ++index) {
            const ThemeControlSize size = sizes[index];
            caption(painter, 16, y + 12, sizeNames[index]);
            using View = Plivon::ThemedSegmentedPickerView;
            // The middle tab is selected.
            const auto selected = View::layout(tabs, {false, true, false}, size);
            // No tab is selected, for the bottom-right picker.
            const auto none = View::layout(tabs, {false, false, false}, size);
            // The second picker column starts 16 pixels after the selected row's width.
            const double rowWidth = View::rowSize(selected).width();
            double x = 70;
            // Top left is the active picker; the one below it passes 1 to show the middle segment
            // pressed.
            View::paint(painter, QPointF(x, y), selected, size, context.theme, true, std::nullopt);
            View::paint(painter, QPointF(x, y + 40), selected, size, context.theme, true, 1);
            x += rowWidth + 16;
            // Top right is the same picker in an inactive window; below it is the active picker
            // without a selection.
            View::paint(painter, QPointF(x, y), selected, size, context.theme, false, std::nullopt);
            View::paint(painter, QPointF(x, y + 40), none, size, context.theme, true, std::nullopt);

            x = 760;
            const ThemedButtonContent contents[] = {ThemedButtonContent::text("Verify again"),
                                                    ThemedButtonContent::icon("doc.on.doc"),
                                                    ThemedButtonContent::textAndIcon("Reveal", "arrow.up.forward.app")};
            double rowY = y;
            // Three rows of the three buttons: active, active and pressed, then inactive.
            for (const auto& [active, pressed] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
                double buttonX = x;
                for (const auto& content : contents) {
                    const ThemedButton::Face face(content, size);
                    face.paint(painter, QPointF(buttonX, rowY), context.theme, active, pressed);
                    // Each button advances by its own frame width plus 8, since text, icon and
                    // both differ in width.
                    buttonX += face.layout().frame.width() + 8;
                }
                // Rows step by the text-only button's height at this size plus 6.
                rowY += ThemedButton::layout(contents[0], size).frame.height() + 6;
            }
            // Four bands starting at y = 36 end at 36 + 4 × 108 = 468, inside the 480-pixel
            // canvas.
            y += 108;
        }
    });
}

const Gallery::Registration buttonsRegistration{{
    .name = "themed-buttons",
    .description = "themed segmented pickers and buttons in four sizes, active, pressed and inactive",
    .themed = true,
    .render = renderButtons,
}};

QImage renderRuler(const Gallery::Context& context)
{
    using Plivon::RulerSlider;
    // Every row shares the valid range 0.25 to 3.0 and a ruler width for 3.0; only the current
    // value and the enabled flag vary.
    const auto ruler = [](double current, bool enabled) {
        return RulerSlider::Configuration{.enabled = enabled,
                                          .minimumValidValue = 0.25,
                                          .maximumValidValue = 3.0,
                                          .currentValue = current,
                                          .upperBound = 3.0,
                                          .lowerBound = 0.0,
                                          .verticalOffset = false,
                                          .width = RulerSlider::rulerWidth(3.0)};
    };
    const struct {
        const char* title;
        RulerSlider::Configuration configuration;
        // The cursor's x while dragging; the fourth row puts it at the position of 1.5 while the
        // configuration still holds 1.0.
        std::optional<double> dragX;
    } rows[] = {
        {"0.25 (the lowest valid value)", ruler(0.25, true), std::nullopt},
        {"1.00", ruler(1.0, true), std::nullopt},
        {"2.37", ruler(2.37, true), std::nullopt},
        {"dragged to 1.50, still showing 1.00", ruler(1.0, true), RulerSlider::cursorPosition(1.5)},
        {"disabled", ruler(1.0, false), std::nullopt},
    };
    // The ruler plus its margin on both sides and 16 pixels of page margin on each side.
    const double width = RulerSlider::rulerWidth(3.0) + 2 * RulerSlider::margin + 32;
    // Five rows of 72 pixels plus 24 give a 384-pixel height.
    return Gallery::renderPainting(QSizeF(width, 24 + std::size(rows) * 72), context.ratio, background,
                                   [&](QPainter& painter) {
        double y = 20;
        for (const auto& row : rows) {
            caption(painter, 16, y, row.title);
            // The ruler is drawn 12 pixels below its caption and inset by the slider's margin.
            RulerSlider::Geometry(row.configuration, row.dragX)
                .paint(painter, QPointF(16 + RulerSlider::margin, y + 12), context.theme);
            y += 72;
        }
    });
}

const Gallery::Registration rulerRegistration{{
    .name = "ruler-slider",
    .description = "the playback-rate ruler at several values, while dragged and disabled",
    .themed = true,
    .render = renderRuler,
}};

QImage renderDial(const Gallery::Context& context)
{
    using Plivon::AudioVolumeDialView;
    // The player window's markers, 210° and 330°.
    const AudioVolumeDialView::Geometry geometry(3.6651914291880927, 5.759586531581287);
    const float volumes[] = {0.0f, 0.1f, 0.25f, 0.55f, 0.7f, 1.0f};
    const double margin = AudioVolumeDialView::margin();
    // Each column is the dial's area plus its margin on both sides, so six columns after the
    // 16-pixel start make the canvas width.
    const double cell = AudioVolumeDialView::areaWidth + 2 * margin;
    return Gallery::renderPainting(QSizeF(16 + std::size(volumes) * cell, AudioVolumeDialView::areaHeight + 2 * margin + 40),
                                   context.ratio, background, [&](QPainter& painter) {
        double x = 16;
        for (float volume : volumes) {
            caption(painter, x + margin, 20, QString("volume %1").arg(static_cast<double>(volume)));
            // The dial sits 28 pixels from the top, below its caption, inset by the margin.
            geometry.paint(painter, QPointF(x + margin, 28 + margin), volume, context.theme);
            x += cell;
        }
    });
}

const Gallery::Registration dialRegistration{{
    .name = "volume-dial",
    .description = "the volume dial at several volumes: lit LEDs, pointer dot and ring of light",
    .themed = true,
    .render = renderDial,
}};

} // namespace
