/*
 * Builds the Inspector panel's widgets once in build(), then fills them from the current disc in
 * refresh(), which runs again for each new disc. A theme change recolours the titles, buttons and
 * picker and rebuilds the table. The static helpers compute every text and file list from the disc
 * alone, so the panel and its tests share the same results. The format grid's value labels are
 * made in build() from the rows formatRows returns and written by index in refresh(). The rip
 * warning is filled asynchronously: a worker counts the folder's cue sheets, and a request counter
 * drops results that belong to an earlier disc.
 */
#include "Plivon/DiscPanels/InspectorView.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

#include "Plivon/Controls/TabularViewWidget.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/PanelImageView.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/DiscPanels/TableOfContentsTable.h"
#include "Plivon/Platform/DesktopServices.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"

namespace Plivon {

namespace {

using PlivonKit::AudioDisc;

/// A whole number of a header field for display: the value truncated toward zero; 0 for a value that is not finite
/// or does not fit.
long long truncatedForDisplay(double value)
{
    // 9.0e18 stays below the largest long long (about 9.22e18), so the cast below cannot overflow;
    // NaN and infinities give 0, and 44100.7 shows as 44100.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) {
        return 0;
    }
    return static_cast<long long>(std::trunc(value));
}

QString longNameOf(PlivonKit::AudioFileType type)
{
    const std::string_view name = PlivonKit::longName(type);
    // Built from the view's pointer and length, so the name needs no terminating null.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

/// A row of a layout holding `widget` after `leading` points of room.
QWidget* indented(QWidget* widget, int leading, int bottom = 0)
{
    // The box takes a parent only when added to a layout; `widget` becomes the box's child through
    // this layout.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    // Only the left and bottom margins apply: `leading` pushes the widget right and `bottom` adds
    // room under it.
    layout->setContentsMargins(leading, 0, 0, bottom);
    layout->setSpacing(0);
    layout->addWidget(widget);
    return box;
}

} // namespace

QString InspectorView::fileCountText(size_t count)
{
    // Testing count < 2 makes 0 and 1 both singular: 0 gives "0 audio file", 2 gives "2 audio
    // files".
    return QString::number(count) + (count < 2 ? QStringLiteral(" audio file") : QStringLiteral(" audio files"));
}

std::vector<std::pair<QString, QString>> InspectorView::formatRows(const PlivonKit::AudioFileDescription& description)
{
    // Always four rows in this order; build() makes one value label per row from this vector and
    // refresh() writes values by index, so this order sets both.
    return {
        {QStringLiteral("File Format:"), longNameOf(description.fileType)},
        {QStringLiteral("Sample Rate:"), QString::asprintf("%lld Hz", truncatedForDisplay(description.sampleRate))},
        {QStringLiteral("Bit Depth:"), QString::asprintf("%lld bits", static_cast<long long>(description.bitDepth))},
        {QStringLiteral("Channels:"), QString::asprintf("%lld", static_cast<long long>(description.channelCount))},
    };
}

bool InspectorView::showsRipWarning(const AudioDisc& disc)
{
    // Both conditions must hold: a cue-sheet disc gets no warning, and neither does a folder whose
    // audio cannot be CD-DA.
    return disc.canBeCDDA() && disc.source().kind() == AudioDisc::Source::Kind::directory;
}

QString InspectorView::ripWarningMessage(size_t cueSheets)
{
    // Zero gives ripWarningText, the text build() puts in the label before any listing; for two or
    // more, %1 becomes the count, so 3 gives "holds 3 Cue Sheet files".
    if (cueSheets == 0) {
        return QString::fromUtf8(ripWarningText);
    }
    if (cueSheets == 1) {
        return QStringLiteral("The audio files in this directory look like a CD rip, and the directory holds a Cue "
                              "Sheet file. Open the Cue Sheet instead to preserve pregaps and chapters information.");
    }
    return QStringLiteral("The audio files in this directory look like a CD rip, and the directory holds %1 Cue Sheet "
                          "files. Open one of them instead to preserve pregaps and chapters information.")
        .arg(cueSheets);
}

std::vector<PlivonKit::Url> InspectorView::revealedFiles(const AudioDisc& disc)
{
    std::vector<PlivonKit::Url> files;
    // A folder disc selects its files only, not the folder itself.
    if (disc.source().kind() == AudioDisc::Source::Kind::cueSheet) {
        files.push_back(disc.source().url());
    }
    files.insert(files.end(), disc.audioFileURLs().begin(), disc.audioFileURLs().end());
    return files;
}

QString InspectorView::tableOfContentsCopyText(const AudioDisc& disc, PositionStyle style)
{
    QStringList lines;
    for (const std::string& line : disc.tableOfContentsText(style, false)) {
        lines.push_back(QString::fromStdString(line));
    }
    // Joining rather than appending a line feed to each line leaves none after the last.
    return lines.join(QLatin1Char('\n'));
}

Color InspectorView::ripWarningColor()
{
    // One colour for both the warning icon and its text, so they match.
    return Color::hsbDegrees(43, 0.6, 0.9);
}

InspectorView::InspectorView(std::shared_ptr<const AudioDisc> disc, Theme theme, DesktopServices& desktop,
                             PositionStyle positionStyle, QWidget* parent)
    : QScrollArea(parent), disc_(std::move(disc)), theme_(std::move(theme)), desktop_(desktop),
      positionStyle_(positionStyle)
{
    setObjectName("Inspector");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // A resizable widget takes the viewport's width, so the column's stretches and the centred
    // table follow the card's size.
    setWidgetResizable(true);
    // A column that scrolls up and down only: the card is wider than its sections. Left to decide, the scroll area put
    // a sideways bar of a few points' range beside the vertical one on cards of the details area's sizes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Neither the scroll area nor its viewport paints a background, so the card behind shows
    // through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // build() must come first: refresh() writes into the widgets build() makes, and every pointer
    // member is null until then.
    build();
    refresh();
}

InspectorView::~InspectorView() = default;

void InspectorView::build()
{
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(16);

    // Each title is kept in titles_ so setTheme can recolour it with the new accent colour.
    const auto title = [this](const char* text) {
        auto* label = new PanelText(QString::fromUtf8(text), PanelFonts::title3(), theme_.accentColor);
        titles_.push_back(label);
        return label;
    };

    // The source header and the button that shows the disc's files in the desktop's file manager.
    auto* sourceHeader = new QHBoxLayout;
    sourceHeader->setSpacing(0);
    sourceHeader->addWidget(title("Source"), 0, Qt::AlignVCenter);
    sourceHeader->addStretch(1);
    revealButton_ = new ThemedButton(theme_, ThemedButtonContent::icon(QStringLiteral("arrow.up.forward.app")),
                                     ThemeControlSize::regular, [this] { revealInFileManager(); });
    revealButton_->setToolTip(QStringLiteral("Show in File Manager"));
    sourceHeader->addWidget(revealButton_, 0, Qt::AlignVCenter);
    column->addLayout(sourceHeader);

    // The source: its icon, its kind and the number of files.
    auto* sourceRow = new QWidget;
    auto* sourceLayout = new QHBoxLayout(sourceRow);
    sourceLayout->setContentsMargins(32, 0, 0, 16);
    sourceLayout->setSpacing(16);
    // 48 for the icon plus the 16-point bottom margin set above, so the row keeps one height
    // whatever its texts measure.
    sourceRow->setFixedHeight(48 + 16);
    // Starts as the disc image; refresh() swaps it for a folder symbol on a folder disc.
    sourceIcon_ = new PanelImageView(DiscPanelImage::plivonCD, QSizeF(48, 48));
    sourceLayout->addWidget(sourceIcon_, 0, Qt::AlignVCenter);
    auto* sourceTexts = new QVBoxLayout;
    sourceTexts->setSpacing(8);
    sourceKind_ = new PanelText(QString(), PanelFonts::body(QFont::Bold), Color::Platform::primary);
    fileCount_ = new PanelText(QString(), PanelFonts::body(), Color::Platform::primary);
    sourceTexts->addWidget(sourceKind_);
    // The file count sits 16 points further in than the kind label above it.
    sourceTexts->addWidget(indented(fileCount_, 16));
    sourceLayout->addLayout(sourceTexts);
    sourceLayout->setAlignment(sourceTexts, Qt::AlignVCenter);
    sourceLayout->addStretch(1);
    column->addWidget(sourceRow);

    column->addWidget(title("Audio Format"));

    // The format grid and the CD audio mark.
    auto* formatRow = new QWidget;
    auto* formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(32, 0, 0, 16);
    formatLayout->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const auto rows = formatRows(disc_->fileDescription());
    // formatRows always returns four rows whatever the disc, so these labels, made once, serve
    // every later disc.
    for (size_t index = 0; index < rows.size(); ++index) {
        const int row = static_cast<int>(index);
        auto* label = new PanelText(rows[index].first, PanelFonts::body(QFont::Bold), Color::Platform::primary);
        label->setAlignment(Qt::AlignRight);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        auto* value = new PanelText(QString(), PanelFonts::body(), Color::Platform::secondaryLabel);
        formatValues_.push_back(value);
        grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    formatLayout->addLayout(grid);
    formatLayout->addStretch(1);
    cddaMark_ = new PanelImageView(DiscPanelImage::cdda, QSizeF(0, 48));
    // The box, not the mark, is what refresh() hides, so the mark's 32-point indent goes with it.
    cddaBox_ = indented(cddaMark_, 32);
    formatLayout->addWidget(cddaBox_, 0, Qt::AlignVCenter);
    column->addWidget(formatRow);

    // The warning for a CD rip without its cue sheet.
    ripWarning_ = new QWidget;
    auto* warningLayout = new QHBoxLayout(ripWarning_);
    warningLayout->setContentsMargins(32, 0, 0, 16);
    warningLayout->setSpacing(16);
    warningLayout->addWidget(
        new PanelImageView(std::string("exclamationmark.triangle"), QSizeF(0, 32), ripWarningColor()), 0,
        Qt::AlignVCenter);
    // Starts with the text for no cue sheets; showRipWarning replaces it once the folder has been
    // listed.
    ripWarningLabel_ = new PanelText(QString::fromUtf8(ripWarningText), PanelFonts::body(QFont::Bold, true),
                                     ripWarningColor(), 0);
    warningLayout->addWidget(ripWarningLabel_, 1, Qt::AlignVCenter);
    column->addWidget(ripWarning_);

    // The table-of-contents header: the position style picker (for a CD-DA disc) and the copy button.
    auto* tocHeader = new QHBoxLayout;
    tocHeader->setSpacing(8);
    tocHeader->addWidget(title("Table of Contents"), 0, Qt::AlignVCenter);
    tocHeader->addStretch(1);
    std::vector<ThemedSegmentedPicker<PositionStyle>::Option> options;
    // One segment per style in allPositionStyles, labelled with the style's raw value.
    for (PositionStyle style : AudioDisc::allPositionStyles) {
        const std::string_view label = PlivonKit::rawValue(style);
        options.push_back({QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), style});
    }
    picker_ = new ThemedSegmentedPicker<PositionStyle>(theme_, std::move(options), ThemeControlSize::mini,
                                                       positionStyle_);
    // A choice in the picker goes through setPositionStyle, the same path as an outside call, so
    // positionStyle_, the picker and the table stay in step.
    picker_->onSelectionWritten = [this](const PositionStyle& style) { setPositionStyle(style); };
    // As with the CD audio mark, the box is what refresh() hides, taking the indent with it.
    pickerBox_ = indented(picker_, 32);
    tocHeader->addWidget(pickerBox_, 0, Qt::AlignVCenter);
    tocHeader->addStretch(1);
    copyButton_ = new ThemedButton(theme_, ThemedButtonContent::icon(QStringLiteral("doc.on.doc")),
                                   ThemeControlSize::regular, [this] { copyTableOfContents(); });
    copyButton_->setToolTip(QStringLiteral("Copy TOC as ASCII text"));
    tocHeader->addWidget(copyButton_, 0, Qt::AlignVCenter);
    column->addLayout(tocHeader);

    // The table, centred, with room below it.
    table_ = new TabularViewWidget(TableOfContentsTable::make(*disc_, positionStyle_, theme_));
    auto* tableRow = new QHBoxLayout;
    tableRow->setContentsMargins(0, 0, 0, 32);
    tableRow->addStretch(1);
    tableRow->addWidget(table_);
    tableRow->addStretch(1);
    column->addLayout(tableRow);
    // The last stretch keeps the sections at the top when the viewport is taller than they are.
    column->addStretch(1);

    setWidget(content);
    // The scroll area makes its widget paint the window colour; the panel lies on the card's background.
    content->setAutoFillBackground(false);
}

void InspectorView::refresh()
{
    // Only the cue-sheet kind is tested; any other source kind shows as a folder.
    const bool cueSheet = disc_->source().kind() == AudioDisc::Source::Kind::cueSheet;
    sourceIcon_->setImage(cueSheet ? PanelImageView::Image(DiscPanelImage::plivonCD)
                                   : PanelImageView::Image(std::string("folder")));
    sourceKind_->setText(cueSheet ? QStringLiteral("Cue Sheet") : QStringLiteral("Folder"));
    fileCount_->setText(fileCountText(disc_->audioFileURLs().size()));
    const auto rows = formatRows(disc_->fileDescription());
    // Bounded by both vectors, so no index can pass the end of either.
    for (size_t index = 0; index < rows.size() && index < formatValues_.size(); ++index) {
        formatValues_[index]->setText(rows[index].second);
    }
    // Visibility is set again on every refresh, so a disc that cannot be CD-DA after one that can
    // hides the mark and picker again; positionStyle_ is not changed.
    cddaBox_->setVisible(disc_->canBeCDDA());
    showRipWarning();
    pickerBox_->setVisible(disc_->canBeCDDA());
    refreshTable();
}

void InspectorView::showRipWarning()
{
    // Whatever an earlier disc's listing finds from here on is not this disc's.
    const uint64_t request = ++ripWarningRequest_;
    // Hidden first, so a new disc never shows the previous disc's warning while its own listing
    // runs, nor at all when it needs none.
    ripWarning_->setVisible(false);
    if (!showsRipWarning(*disc_)) {
        return;
    }
    // The folder is listed on a worker: on a share that stopped answering, a listing waits as long as a read does, and
    // the window must not. The warning shows once its words are known, so that it never names a cue sheet missing that
    // is there.
    auto* watcher = new QFutureWatcher<size_t>(this);
    // The watcher is a child of this panel and its handler runs with this panel as context, on the
    // GUI thread.
    connect(watcher, &QFutureWatcher<size_t>::finished, this, [this, watcher, request] {
        // Scheduled before the early return, so a stale watcher is freed too.
        watcher->deleteLater();
        // A later showRipWarning has raised the counter, so this count is an earlier disc's: a
        // listing with request 3 that finishes after setDisc made it 4 is dropped.
        if (request != ripWarningRequest_) {
            return;
        }
        // result() is ready once finished has fired; only the number of cue sheets is used.
        ripWarningLabel_->setText(ripWarningMessage(watcher->result()));
        ripWarning_->setVisible(true);
    });
    // The URL is copied into the task, so the worker never reads disc_, which setDisc may replace
    // while it runs; the future is set after connect, so a listing that finishes at once still
    // reaches the handler.
    watcher->setFuture(QtConcurrent::run([folder = disc_->source().url()] {
        return PlivonKit::AudioDiscFromFolder::cueSheetURLs(folder).size();
    }));
}

void InspectorView::refreshTable()
{
    // The table model depends on disc, style and theme together, so it is built anew each time.
    table_->setTable(TableOfContentsTable::make(*disc_, positionStyle_, theme_));
    // The new table can have other rows and widths; updateGeometry lets the centred row and the
    // scroll range follow.
    table_->updateGeometry();
}

void InspectorView::setDisc(std::shared_ptr<const AudioDisc> disc)
{
    // The same pointer means the same disc, and skipping it avoids restarting the folder listing.
    if (!disc || disc == disc_) {
        return;
    }
    disc_ = std::move(disc);
    refresh();
}

void InspectorView::setTheme(const Theme& theme)
{
    // The warning's amber and the body texts use fixed colours, so only the accented parts and the
    // table change.
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    for (PanelText* title : titles_) {
        title->setColor(theme_.accentColor);
    }
    revealButton_->setTheme(theme_);
    copyButton_->setTheme(theme_);
    picker_->setTheme(theme_);
    refreshTable();
}

void InspectorView::setPositionStyle(PositionStyle style)
{
    // The picker is set only when it differs, so a call that came from the picker does not set its
    // selection again.
    if (picker_->selection() != style) {
        picker_->setSelection(style);
    }
    // Checked apart from the picker: after a click the picker already shows the style while
    // positionStyle_ still holds the old one.
    if (style == positionStyle_) {
        return;
    }
    positionStyle_ = style;
    refreshTable();
}

void InspectorView::revealInFileManager()
{
    desktop_.revealFiles(revealedFiles(*disc_));
}

void InspectorView::copyTableOfContents()
{
    // positionStyle_ follows the picker, so the copied text matches the table shown.
    desktop_.setClipboardText(tableOfContentsCopyText(*disc_, positionStyle_));
}

std::vector<QString> InspectorView::formatValues() const
{
    std::vector<QString> values;
    // Reads the labels back, so it reflects what the last refresh wrote.
    for (const PanelText* value : formatValues_) {
        values.push_back(value->text());
    }
    return values;
}

} // namespace Plivon
