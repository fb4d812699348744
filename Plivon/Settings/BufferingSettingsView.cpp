/*
 * Builds the pane as two group boxes, each with a centred segmented picker over every case of its
 * type and an explanation, and one Apply row beneath them. A click on a segment reaches
 * chooseBufferReserve or chooseTimeGranularity through the picker's onSelectionWritten. Those
 * record the value in reserve_ or block_, write it to the settings store only when it changed, and
 * call refreshApplyButton. refreshApplyButton is the one place that derives needButton_, the
 * button's title and its visibility, and each view-model signal that can change them also calls
 * it. Apply passes the work to the view model's applyBuffering and reacts only to an error
 * reported through its callback.
 */
#include "Plivon/Settings/BufferingSettingsView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/SettingsPaneStyle.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

namespace {

// Built on first use and shared by every pane, including a callback that runs after its pane is
// gone.
const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("BufferingSettingsView");
    return instance;
}

// The equal stretches on both sides take the spare width, so the picker sits centred at its own
// size.
QWidget* pickerRow(QWidget* picker, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(picker);
    layout->addStretch(1);
    return row;
}

} // namespace

// reserve_ and block_ start from the stored values, so the pickers open on them and not on the
// member defaults; the player's values enter only through needsApply.
BufferingSettingsView::BufferingSettingsView(PlayerViewModel& playerVM, const UserSettings& uiSettings,
                                             SettingsStore& settings, DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), playerVM_(playerVM), uiSettings_(uiSettings), settings_(settings), desktop_(desktop),
      reserve_(settings.bufferReserve()), block_(settings.timeGranularity())
{
    setFixedSize(paneSize);

    auto* layout = new QVBoxLayout(this);
    const int padding = SettingsPaneStyle::panePadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    // Segments follow the order of allCases: the reserve's label is its raw value, while the
    // block's label is its description.
    std::vector<ThemedSegmentedPicker<BufferReserve>::Option> reserves;
    for (const BufferReserve reserve : BufferReserve::allCases) {
        reserves.push_back({QString::fromStdString(reserve.rawValue()), reserve});
    }
    auto* capacity = new SettingsGroupBox(QStringLiteral("Buffer Capacity"), this);
    capacity->content()->setSpacing(16);
    reservePicker_ = new ThemedSegmentedPicker<BufferReserve>(uiSettings_.theme(), std::move(reserves),
                                                              ThemeControlSize::regular, reserve_, capacity->box());
    reservePicker_->setAccessibleName(QStringLiteral("Options"));
    // Routing a click through chooseBufferReserve keeps the store write and the Apply refresh on
    // the same path as a call from code.
    reservePicker_->onSelectionWritten = [this](const BufferReserve& reserve) { chooseBufferReserve(reserve); };
    capacity->content()->addWidget(pickerRow(reservePicker_, capacity->box()));
    capacity->content()->addWidget(SettingsPaneStyle::explanationLabel(
        QStringLiteral("Defines the size of the audio pre-buffer held in memory. Increasing this value improves "
                       "resilience on high-latency or unstable networks. For local playback or reliable connections, "
                       "0:15 is sufficient."),
        capacity->box()));
    layout->addWidget(capacity);
    layout->addSpacing(32);

    std::vector<ThemedSegmentedPicker<AudioBlock>::Option> blocks;
    for (const AudioBlock block : AudioBlock::allCases) {
        blocks.push_back({QString::fromStdString(block.description()), block});
    }
    auto* granularity = new SettingsGroupBox(QStringLiteral("Temporal Granularity"), this);
    granularity->content()->setSpacing(16);
    granularityPicker_ = new ThemedSegmentedPicker<AudioBlock>(uiSettings_.theme(), std::move(blocks),
                                                               ThemeControlSize::regular, block_, granularity->box());
    granularityPicker_->setAccessibleName(QStringLiteral("Options"));
    granularityPicker_->onSelectionWritten = [this](const AudioBlock& block) { chooseTimeGranularity(block); };
    granularity->content()->addWidget(pickerRow(granularityPicker_, granularity->box()));
    granularity->content()->addWidget(SettingsPaneStyle::explanationLabel(
        QStringLiteral("Defines the audio buffer chunk size scheduled to the audio system. UI callbacks, including "
                       "timecode and VU meter updates, are eligible to fire each time a chunk is consumed. Smaller "
                       "chunks increase update frequency and visual precision at the cost of CPU overhead.\n\n"
                       "Without VU meter usage, 5\u207B\u00B9 s is sufficient; with it, 25\u207B\u00B9 s offers a "
                       "reasonable performance-accuracy trade-off. For reference, 75\u207B\u00B9 s matches the "
                       "granularity of CDDA blocks.\n\n"
                       "However, regardless of the granularity, the timecode will be updated when a new cue (track, "
                       "subdivision) is reached."),
        granularity->box()));
    layout->addWidget(granularity);
    layout->addStretch(1);

    // Apply sits at the right edge and keeps its place while hidden.
    auto* applyRow = new QHBoxLayout();
    applyRow->setSpacing(0);
    applyRow->addStretch(1);
    applyButton_ = new QPushButton(this);
    applyButton_->setDefault(true);
    QSizePolicy policy = applyButton_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    applyButton_->setSizePolicy(policy);
    connect(applyButton_, &QPushButton::clicked, this, &BufferingSettingsView::applyBufferingSettings);
    applyRow->addWidget(applyButton_);
    layout->addLayout(applyRow);

    // Return presses the visible Apply; a hidden one takes no key.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // needButton_ is read when the key is pressed, so the shortcut stays bound but does
            // nothing while Apply is hidden.
            if (needButton_) {
                applyBufferingSettings();
            }
        });
    }

    // Only the pickers take the new theme; the pane holds no theme of its own.
    connect(&uiSettings_, &UserSettings::themeChanged, this, [this] {
        reservePicker_->setTheme(uiSettings_.theme());
        granularityPicker_->setTheme(uiSettings_.theme());
    });
    // The title follows the player's state and disc while the pane is open.
    connect(&playerVM_, &PlayerViewModel::stateChanged, this, &BufferingSettingsView::refreshApplyButton);
    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, &BufferingSettingsView::refreshApplyButton);
    connect(&playerVM_, &PlayerViewModel::bufferReserveChanged, this, &BufferingSettingsView::refreshApplyButton);
    connect(&playerVM_, &PlayerViewModel::blockChanged, this, &BufferingSettingsView::refreshApplyButton);
    // Sets the title and visibility before the pane is shown, so a pick stored but never applied
    // in an earlier pane shows Apply at once.
    refreshApplyButton();
}

BufferingSettingsView::~BufferingSettingsView() = default;

void BufferingSettingsView::chooseBufferReserve(BufferReserve reserve)
{
    // Setting the picker first makes a call from code show the same segment that a click would.
    reservePicker_->setSelection(reserve);
    // A pick equal to the current value writes nothing to the store but still refreshes Apply.
    if (reserve != reserve_) {
        reserve_ = reserve;
        settings_.setBufferReserve(reserve);
    }
    refreshApplyButton();
}

void BufferingSettingsView::chooseTimeGranularity(AudioBlock block)
{
    granularityPicker_->setSelection(block);
    if (block != block_) {
        block_ = block;
        settings_.setTimeGranularity(block);
    }
    refreshApplyButton();
}

bool BufferingSettingsView::needsApply() const
{
    // Either difference is enough: if the stored reserve matches the player's but the block does
    // not, Apply shows.
    return reserve_ != playerVM_.bufferReserve() || block_ != playerVM_.block();
}

QString BufferingSettingsView::applyButtonTitle() const
{
    // Both a loaded disc and a state other than stopped are needed, so a stopped disc gets the
    // plain title.
    if (playerVM_.disc() && playerVM_.state() != PlayerViewModel::State::stopped) {
        return QStringLiteral("Apply and interrupt playback");
    }
    return QStringLiteral("Apply");
}

void BufferingSettingsView::applyBufferingSettings()
{
    // Done within the call, or a moment later while a playing disc waits for the output to say where it stopped.
    QPointer<BufferingSettingsView> self(this);
    playerVM_.applyBuffering([self](std::exception_ptr error) {
        // On success the callback does nothing; the refresh at the end of this method and the
        // view-model signals connected in the constructor update the button.
        if (!error) {
            return;
        }
        const AlertText text = AlertText::forError(error);
        logger().error(text.messageText.toStdString());
        if (self) {
            self->refreshApplyButton();
            self->desktop_.showCriticalAlert(text);
        }
    });
    // Refreshes at once for the case where the player takes the values within the call; a later
    // change arrives through the signals.
    refreshApplyButton();
}

void BufferingSettingsView::refreshApplyButton()
{
    // Caching the answer lets the Return shortcut act on exactly what the button shows.
    needButton_ = needsApply();
    applyButton_->setText(applyButtonTitle());
    applyButton_->setVisible(needButton_);
}

} // namespace Plivon
