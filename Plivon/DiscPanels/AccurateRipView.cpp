/*
 * Builds and drives the verification panel. The constructor lays out a title, an action row that
 * swaps the start button for a progress block, and a scroll area holding either a lone status line
 * or a result block with the Summary and alternative-offset tables. startVerification creates an
 * AccurateRipVerification whose events are posted through the main executor to receive().
 * receive() drops stale events by run number and disc id, then dispatches to applyProgress,
 * applyVerification or applyFailure. Those update the fields and call refresh(), which maps the
 * fields onto the widgets.
 */
#include "Plivon/DiscPanels/AccurateRipView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Controls/TabularViewWidget.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/AccurateRipProgressBar.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/Platform/QtMainExecutor.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/MainExecutor.h"

namespace Plivon {

namespace AR = PlivonKit::AccurateRip;

namespace {

const QString verifyTitle = QStringLiteral("Verify against AccurateRip");
const QString verifyAgainTitle = QStringLiteral("Verify again");

/// A scroll area that scrolls its content sideways only and is as tall as the content, plus the scroll bar when
/// the content is wider than the area.
class HorizontalScroller final : public QScrollArea {
public:
    explicit HorizontalScroller(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroller is not resizable, so the content keeps its own width and a wide table
        // scrolls instead of being squeezed.
        setWidgetResizable(false);
        setWidget(content);
        // setWidget() makes the content fill its background: the panel's shows through instead.
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fitHeight();
    }

    /// Call after the content's size changed.
    void fitHeight()
    {
        if (QWidget* content = widget()) {
            content->adjustSize();
            // When the content is wider than the viewport, the scroll bar takes room below it, so
            // the height grows by the bar's height; a 120-pixel table with a 10-pixel bar gives
            // 130.
            const bool scrolls = content->width() > viewport()->width();
            const int height = content->height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
            // setFixedHeight runs only when the height actually differs, since fitHeight also runs
            // on every resize.
            if (height != this->height() || minimumHeight() != height) {
                setFixedHeight(height);
            }
        }
    }

    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        return content != nullptr ? content->size() : QSize();
    }

    // A minimum width of 0 lets layouts narrow the area below the content's width, which is what
    // makes it scroll.
    QSize minimumSizeHint() const override { return QSize(0, height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // A width change can show or hide the scroll bar, so the height is fitted again after the
        // base class handles the resize.
        fitHeight();
    }
};

/// `child` with paddings around it.
QWidget* padded(QWidget* child, QMargins padding, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // The child is reparented into the box, and the box is Fixed in both directions, so it stays
    // at the child's size plus the padding.
    child->setParent(box);
    layout->addWidget(child, 0, alignment);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

/// A status line with padding before it: the line breaks at word boundaries to the width it is given, so a long
/// verdict or failure stays in view instead of widening the panel's content.
QWidget* paddedLine(PanelText* line, int leading, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    // Only the leading side is padded; the line's width comes from the layout, so its breaks
    // follow the space it is given.
    layout->setContentsMargins(leading, 0, 0, 0);
    layout->setSpacing(0);
    line->setParent(box);
    // As tall as its lines at its width (a text's own policy keeps it one line tall).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    line->setSizePolicy(policy);
    layout->addWidget(line);
    return box;
}

} // namespace

AccurateRipView::AccurateRipView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, Environment environment,
                                 QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme)), environment_(std::move(environment))
{
    if (!environment_.mainExecutor) {
        // A missing executor is replaced, so mainExecutor is never null when startVerification
        // copies it.
        environment_.mainExecutor = std::make_shared<QtMainExecutor>();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Title.
    title_ = new PanelText(QStringLiteral("Verification"), PanelFonts::title3(), theme_.accentColor);
    column->addWidget(padded(title_, QMargins(32, 0, 32, 0), this), 0, Qt::AlignLeft);

    // Action row: the button, or the progress bar and its phase while a run is going, centred.
    auto* actionRow = new QWidget(this);
    auto* actions = new QHBoxLayout(actionRow);
    actions->setContentsMargins(32, 0, 32, 0);
    actions->setSpacing(16);
    actions->addStretch(1);
    button_ = new ThemedButton(theme_, ThemedButtonContent::text(verifyTitle), ThemeControlSize::small,
                               [this] { startVerification(); }, actionRow);
    actions->addWidget(button_, 0, Qt::AlignVCenter);
    progressBlock_ = new QWidget(actionRow);
    // The fixed width keeps the action row steady while the phase text changes length.
    progressBlock_->setFixedWidth(192);
    auto* progressColumn = new QVBoxLayout(progressBlock_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(0);
    progressBar_ = new AccurateRipProgressBar(theme_.accentColor, progressBlock_);
    progressColumn->addWidget(progressBar_);
    progressText_ = new PanelText(QString(), systemFont(11), Color::Platform::secondaryLabel, 1, progressBlock_);
    progressColumn->addWidget(progressText_, 0, Qt::AlignHCenter);
    actions->addWidget(progressBlock_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    column->addWidget(actionRow);

    // Result area: the verdict alone, or the result block.
    resultArea_ = new QScrollArea(this);
    resultArea_->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the area's width, so the status lines wrap to the visible width.
    resultArea_->setWidgetResizable(true);
    resultArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resultArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resultArea_->viewport()->setAutoFillBackground(false);
    // It scrolls what it cannot show, however short: the panel needs no more than its title and its button.
    resultArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(32, 0, 32, 0);
    stack->setSpacing(16);

    const QFont statusFont = systemFont(12, QFont::DemiBold);
    // loneStatus_ and resultStatus_ always carry the same message and colour; refresh() and
    // statusLine() choose which one is visible.
    loneStatus_ = new PanelText(QString(), statusFont, statusColor_, 0);
    stack->addWidget(paddedLine(loneStatus_, 32, content), 0, Qt::AlignLeft);

    resultBlock_ = new QWidget(content);
    auto* block = new QVBoxLayout(resultBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(16);
    summaryTitle_ = new PanelText(QStringLiteral("Summary"), PanelFonts::title3(), theme_.accentColor, 1, resultBlock_);
    block->addWidget(summaryTitle_, 0, Qt::AlignLeft);

    // The verdict centred over the Summary table.
    auto* summaryStack = new QWidget(resultBlock_);
    auto* summaryColumn = new QVBoxLayout(summaryStack);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(8);
    resultStatus_ = new PanelText(QString(), statusFont, statusColor_, 0);
    resultStatus_->setAlignment(Qt::AlignHCenter);
    summaryColumn->addWidget(paddedLine(resultStatus_, 32, summaryStack), 0, Qt::AlignHCenter);
    // Both tables start from empty rows; refresh() fills them once a result exists.
    summaryTable_ = new TabularViewWidget(AccurateRipResults::summaryTable({}, theme_));
    summaryColumn->addWidget(padded(summaryTable_, QMargins(32, 0, 0, 32), summaryStack), 0, Qt::AlignHCenter);
    block->addWidget(summaryStack, 0, Qt::AlignLeft);

    altHeader_ = new QWidget(resultBlock_);
    auto* altRow = new QHBoxLayout(altHeader_);
    altRow->setContentsMargins(0, 0, 0, 16);
    altRow->setSpacing(0);
    altTitle_ = new PanelText(QStringLiteral("Alternative Offsets Details"), PanelFonts::title3(), theme_.accentColor);
    altRow->addWidget(padded(altTitle_, QMargins(0, 0, 32, 0), altHeader_), 0, Qt::AlignVCenter);
    std::vector<ThemedSegmentedPicker<ARData>::Option> options;
    for (ARData data : AccurateRipResults::allARData) {
        options.push_back({AccurateRipResults::rawValue(data), data});
    }
    altPicker_ = new ThemedSegmentedPicker<ARData>(theme_, std::move(options), ThemeControlSize::mini, altARData_,
                                                   altHeader_);
    // The callback holds a guarded pointer, so a selection written after the panel is gone does
    // nothing.
    altPicker_->onSelectionWritten = [self = QPointer<AccurateRipView>(this)](const ARData& data) {
        if (self) {
            self->setAltARData(data);
        }
    };
    altRow->addWidget(altPicker_, 0, Qt::AlignVCenter);
    altRow->addStretch(1);
    block->addWidget(altHeader_);

    alternativeTable_ = new TabularViewWidget(AccurateRipResults::alternativeTable({}, {}, altARData_, theme_));
    auto* altScrollerBox = new QWidget(resultBlock_);
    auto* altScrollerLayout = new QHBoxLayout(altScrollerBox);
    altScrollerLayout->setContentsMargins(32, 0, 0, 32);
    // Only the alternative table scrolls sideways, because it gains a column per offset while the
    // summary has a fixed eight columns.
    altScroller_ = new HorizontalScroller(alternativeTable_, altScrollerBox);
    altScrollerLayout->addWidget(altScroller_);
    block->addWidget(altScrollerBox);

    stack->addWidget(resultBlock_, 0, Qt::AlignLeft);
    // Held at the top by a stretch rather than by aligning the whole stack: an aligned stack takes the height its
    // lines need at their unbroken width, which cuts a status line broken over several lines to one.
    stack->addStretch(1);
    resultArea_->setWidget(content);
    content->setAutoFillBackground(false);
    column->addWidget(resultArea_, 1);

    // Brings the widgets in line with the initial state: the button is shown, and the progress
    // block and result block are hidden.
    refresh();
}

AccurateRipView::~AccurateRipView()
{
    // Waits for the run's thread: after this nothing of the run can reach the panel.
    run_.reset();
}

void AccurateRipView::setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    // The same id means the same disc behind a new pointer, so any running verification and its
    // result stay. A null disc on either side counts as a different disc and resets.
    const bool sameDisc = disc && disc_ && disc->id() == disc_->id();
    disc_ = std::move(disc);
    if (!sameDisc) {
        resetForNewDisc();
    }
}

void AccurateRipView::resetForNewDisc()
{
    // A run of the previous disc ends here; what it already posted is dropped by its run number.
    run_.reset();
    // Bumping the run number makes receive() ignore anything an earlier run had already posted.
    ++runNumber_;
    isLoading_ = false;
    progressFraction_ = 0;
    progressPhase_.clear();
    statusMessage_.clear();
    statusColor_ = Color::Platform::secondaryLabel;
    verifiedDisc_.reset();
    // The alternative table goes back to confidence for each new disc, and refresh() pushes that
    // choice to the picker.
    altARData_ = ARData::confidence;
    refresh();
    // The scroll positions return to the top left, so a new disc's result does not open mid-table.
    resultArea_->verticalScrollBar()->setValue(0);
    resultArea_->horizontalScrollBar()->setValue(0);
    Q_EMIT stateChanged();
}

void AccurateRipView::setTheme(const Theme& theme)
{
    // An equal theme returns early, sparing the table rebuild in refresh().
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    title_->setColor(theme_.accentColor);
    summaryTitle_->setColor(theme_.accentColor);
    altTitle_->setColor(theme_.accentColor);
    static_cast<AccurateRipProgressBar*>(progressBar_)->setTint(theme_.accentColor);
    button_->setTheme(theme_);
    altPicker_->setTheme(theme_);
    refresh();
}

void AccurateRipView::setAltARData(ARData data)
{
    // An unchanged choice neither rebuilds the tables nor emits stateChanged.
    if (data == altARData_) {
        return;
    }
    altARData_ = data;
    refresh();
    Q_EMIT stateChanged();
}

void AccurateRipView::setEnvironment(Environment environment)
{
    // An environment without an executor keeps the current one. Database and thread settings are
    // copied when a run starts, so a change here affects only the next run.
    if (!environment.mainExecutor) {
        environment.mainExecutor = environment_.mainExecutor;
    }
    environment_ = std::move(environment);
}

QWidget* AccurateRipView::statusLine() const
{
    // With a result, the status sits above the Summary; without one, the lone line carries it.
    return verifiedDisc_ ? resultStatus_ : loneStatus_;
}

void AccurateRipView::startVerification()
{
    // No second run starts while one is loading, and none starts without a disc.
    if (isLoading_ || !disc_) {
        return;
    }
    if (verifiedDisc_) {
        // "Verify again" starts from a clean slate.
        verifiedDisc_.reset();
        statusMessage_.clear();
        statusColor_ = Color::Platform::secondaryLabel;
    }
    // The previous run object is destroyed first, and its destructor joins that thread before the
    // new one starts.
    run_.reset();
    // The new number tags every event of this run; if run 3 was replaced, its late events fail the
    // run test once runNumber_ is 4.
    const uint64_t run = ++runNumber_;
    // The disc id is a second guard: events are dropped if the panel's disc changes without the
    // run number moving.
    const PlivonKit::Uuid discID = disc_->id();
    isLoading_ = true;
    progressFraction_ = 0;
    progressPhase_.clear();
    refresh();
    Q_EMIT stateChanged();

    auto executor = environment_.mainExecutor;
    QPointer<AccurateRipView> self(this);
    run_ = std::make_unique<AccurateRipVerification>(
        disc_, AccurateRipVerification::Settings{environment_.database, environment_.threadCount},
        [executor, self, run, discID](AccurateRipVerification::Event event) {
            executor->post([self, run, discID, event = std::move(event)]() mutable {
                if (self) {
                    self->receive(run, discID, std::move(event));
                }
            });
        });
}

void AccurateRipView::receive(uint64_t run, const PlivonKit::Uuid& discID, AccurateRipVerification::Event event)
{
    // Stale events are dropped: another run has started, this run already finished or failed, or
    // the disc was changed or removed.
    if (run != runNumber_ || !isLoading_ || !disc_ || disc_->id() != discID) {
        return;
    }
    std::visit(
        [this](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, AR::VerifyProgress>) {
                applyProgress(value);
            } else if constexpr (std::is_same_v<T, AR::VerifiedDisc>) {
                applyVerification(value);
            } else {
                applyFailure(QString::fromStdString(value.description));
            }
        },
        event);
}

void AccurateRipView::finishRun()
{
    // With isLoading_ cleared, receive() ignores anything else this run may still have queued.
    isLoading_ = false;
    // The thread has handed over its last event and is ending.
    run_.reset();
}

AccurateRipView::ProgressDisplay AccurateRipView::progressDisplay(const AR::VerifyProgress& event)
{
    switch (event.kind()) {
    case AR::VerifyProgress::Case::computingChecksums: {
        const int64_t done = event.trackIndex();
        const int64_t total = event.totalTracks();
        // Checksums fill the first 80% of the bar, so track 3 of 10 gives 0.24. Downloading and
        // matching then sit at fixed points of 0.85 and 0.95.
        const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) * 0.8 : 0;
        return {fraction, QStringLiteral("Computing checksums (%1/%2)").arg(done).arg(total)};
    }
    case AR::VerifyProgress::Case::fetchingDatabase:
        return {0.85, QStringLiteral("Fetching database")};
    case AR::VerifyProgress::Case::matchingSubmissions:
        return {0.95, QStringLiteral("Matching submissions")};
    }
    // A kind not listed gives a default, empty display.
    return {};
}

void AccurateRipView::applyProgress(const AR::VerifyProgress& event)
{
    const ProgressDisplay display = progressDisplay(event);
    progressFraction_ = display.fraction;
    progressPhase_ = display.phase;
    refresh();
    Q_EMIT stateChanged();
}

AccurateRipView::Verdict AccurateRipView::verdict(const AR::VerifiedDisc::Status& status)
{
    using Case = AR::VerifiedDisc::Status::Case;
    switch (status.kind()) {
    case Case::accuratelyRipped:
        return {QStringLiteral("Accurately ripped \u2713"), Color::LED::green};
    case Case::accuratelyRippedWithOffset:
        return {QStringLiteral("Accurately ripped (drive offset %1)").arg(status.offset()), Color::LED::green};
    case Case::someTracksMissing: {
        QStringList numbers;
        for (int64_t track : status.missingTracks()) {
            // Missing track indices are zero-based and shown one-based: [0, 4] reads "Tracks 1, 5
            // couldn't be verified".
            numbers.append(QString::number(track + 1));
        }
        return {QStringLiteral("Tracks ") + numbers.join(QStringLiteral(", ")) + QStringLiteral(" couldn't be verified"),
                Color::LED::red};
    }
    case Case::notInDatabase:
        return {QStringLiteral("Disc not in AccurateRip database"), Color::LED::blue};
    case Case::noMatches:
        return {QStringLiteral("In database but no submissions match your rip"), Color::LED::amber};
    case Case::partialMatch:
        return {QStringLiteral("Partial match \u2014 some tracks at different offsets"), Color::LED::amber};
    }
    return {};
}

std::vector<std::string> AccurateRipView::diagnosticLines(const AR::VerifiedDisc& result)
{
    std::vector<std::string> lines;
    if (const auto best = result.bestMatch()) {
        lines.push_back("Best offset: " + std::to_string(best->offset) +
                        " (total confidence: " + std::to_string(best->totalConfidence()) + ")");
    }
    std::string offsets;
    for (int64_t offset : result.alternativeOffsets()) {
        // Joins the offsets with commas: [-12, 6] prints "Alternative offsets: [-12, 6]", and no
        // offsets prints "[]".
        offsets += (offsets.empty() ? "" : ", ") + std::to_string(offset);
    }
    lines.push_back("Alternative offsets: [" + offsets + "]");
    return lines;
}

void AccurateRipView::applyVerification(const AR::VerifiedDisc& result)
{
    const Verdict shown = verdict(result.status());
    statusMessage_ = shown.message;
    statusColor_ = shown.color;
    // The result is stored before refresh(), so refresh switches to the result block and rebuilds
    // the tables from it.
    verifiedDisc_ = result;
    for (const std::string& line : diagnosticLines(result)) {
        // The diagnostic lines go to standard output only; the panel shows just the verdict and
        // the tables.
        std::fputs((line + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
    finishRun();
    refresh();
    Q_EMIT stateChanged();
}

void AccurateRipView::applyFailure(const QString& description)
{
    // No result is kept at this point, because startVerification cleared it, so the failure shows
    // in the lone status line.
    statusMessage_ = QStringLiteral("Verification failed: ") + description;
    statusColor_ = Color::Platform::red;
    finishRun();
    refresh();
    Q_EMIT stateChanged();
}

void AccurateRipView::refresh()
{
    button_->setVisible(!isLoading_);
    // The button label depends only on whether a result is held, so it reads "Verify again" after
    // success but not after a failure.
    button_->setContent(ThemedButtonContent::text(verifiedDisc_ ? verifyAgainTitle : verifyTitle));
    progressBlock_->setVisible(isLoading_);
    static_cast<AccurateRipProgressBar*>(progressBar_)->setFraction(progressFraction_);
    progressText_->setText(progressPhase_);

    for (PanelText* line : {loneStatus_, resultStatus_}) {
        line->setText(statusMessage_);
        line->setColor(statusColor_);
    }
    // The lone line's padding box is hidden while a result is shown or when there is no message.
    loneStatus_->parentWidget()->setVisible(!verifiedDisc_ && !statusMessage_.isEmpty());
    resultBlock_->setVisible(verifiedDisc_.has_value());
    // Re-syncs the picker, for example after resetForNewDisc sets the choice back to confidence.
    altPicker_->setSelection(altARData_);
    if (!verifiedDisc_) {
        return;
    }
    // Both tables are rebuilt from the stored result on every refresh that has one, including
    // theme and mode changes.
    const AccurateRipResults::TrackRows rows = AccurateRipResults::makeTrackRows(*verifiedDisc_);
    summaryTable_->setTable(AccurateRipResults::summaryTable(rows.rows, theme_));
    // Without alternative offsets, the alternative header and table are hidden and the table is
    // not rebuilt.
    const bool alternatives = !verifiedDisc_->alternativeOffsets().empty();
    altHeader_->setVisible(alternatives);
    altScroller_->parentWidget()->setVisible(alternatives);
    if (alternatives) {
        alternativeTable_->setTable(AccurateRipResults::alternativeTable(rows.rows, rows.offsets, altARData_, theme_));
        // The rebuilt table may change width, which can show or hide the scroll bar, so the
        // scroller re-fits its height.
        static_cast<HorizontalScroller*>(altScroller_)->fitHeight();
    }
}

} // namespace Plivon
