/*
 * Builds the Playback pane from two radio groups and a copy row, and writes each choice to the
 * SettingsStore as soon as it is made. The constructor reads the stored repeat mode and
 * bonus-track flag into repeatMode_ and disableBonusTracks_. It then checks the matching buttons
 * and only afterwards connects the groups' idToggled signals, so building the pane stores nothing.
 * A button's id is its meaning: in the repeat group it is the mode's index in
 * RepeatMode::allCases, and in the bonus group 0 is Yes (disable) and 1 is No. The copy button
 * passes the fixed command text to DesktopServices.
 */
#include "Plivon/Settings/PlaybackSettingsView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/SettingsPaneStyle.h"

namespace Plivon {

// The label and the clipboard both use this one string, so what is shown is exactly what is
// copied.
const QString PlaybackSettingsView::bonusTracksCommand = QStringLiteral("BONUSTRACKS \"Optional Title\"");

namespace {

/// A vertical radio group, indented 16 points, with the given buttons (ids in order from 0).
QWidget* radioGroup(QButtonGroup* group, const QStringList& titles, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 0, 0, 0);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    // Ids follow the order of the titles, which is how the handlers map an id back to a value.
    for (int id = 0; id < titles.size(); ++id) {
        auto* button = new QRadioButton(titles[id], row);
        // The group, not the row widget, makes the buttons exclusive and carries their ids.
        group->addButton(button, id);
        column->addWidget(button);
    }
    rowLayout->addLayout(column);
    rowLayout->addStretch(1);
    return row;
}

} // namespace

PlaybackSettingsView::PlaybackSettingsView(SettingsStore& settings, DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), settings_(settings), desktop_(desktop),
      repeatMode_(settings.repeatMode()), disableBonusTracks_(settings.disableBonusTracks())
{
    setFixedSize(paneSize);

    auto* layout = new QVBoxLayout(this);
    const int padding = SettingsPaneStyle::panePadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);

    // Default repeat mode: one choice per mode, titled with its raw value.
    auto* repeatBox = new SettingsGroupBox(QStringLiteral("Default Repeat Mode"), this);
    repeatGroup_ = new QButtonGroup(this);
    QStringList repeatTitles;
    // Titles follow allCases order, so button n stands for allCases[n]. Checking and looking up a
    // button by the enum's integer value relies on that value equalling the index.
    for (const RepeatMode mode : RepeatMode::allCases) {
        repeatTitles.append(QString::fromStdString(mode.rawValue()));
    }
    repeatBox->content()->addWidget(radioGroup(repeatGroup_, repeatTitles, repeatBox->box()));
    layout->addWidget(repeatBox);
    layout->addSpacing(32);
    layout->addStretch(1);

    // Bonus tracks: "Yes" disables them, then the explanation of the cue-sheet command.
    auto* bonusBox = new SettingsGroupBox(QStringLiteral("Automatically Disable Bonus Tracks"), this);
    bonusGroup_ = new QButtonGroup(this);
    QVBoxLayout* bonus = bonusBox->content();
    bonus->setSpacing(16);
    // Yes gets id 0 and No gets id 1, matching bonusTracksButton and the toggle handler.
    bonus->addWidget(radioGroup(bonusGroup_, {QStringLiteral("Yes"), QStringLiteral("No")}, bonusBox->box()));
    bonus->addWidget(SettingsPaneStyle::explanationLabel(
        QStringLiteral("Some remastered albums include bonus tracks appended to the end of the disc that were not part "
                       "of the original release. These can disrupt the listening experience and the intended flow of "
                       "the album. To handle this gracefully, Plivon introduces the Cue Sheet command:"),
        bonusBox->box()));
    auto* commandRow = new QHBoxLayout();
    commandRow->setSpacing(0);
    auto* command = new QLabel(bonusTracksCommand, bonusBox->box());
    // Plain text shows the command exactly as copied, with no rich-text interpretation.
    command->setTextFormat(Qt::PlainText);
    command->setFont(systemFont(12, QFont::Normal, true));
    // The command stays selectable, so it can also be copied by hand.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette commandPalette = command->palette();
    commandPalette.setColor(QPalette::WindowText, Qt::white);
    command->setPalette(commandPalette);
    commandRow->addWidget(command);
    commandRow->addSpacing(32);
    copyButton_ = new QToolButton(bonusBox->box());
    copyButton_->setAutoRaise(true);
    copyButton_->setToolTip(QStringLiteral("Copy"));
    copyButton_->setIcon(SettingsPaneStyle::symbolIcon("doc.on.doc", QSizeF(16, 16), Color::Platform::primary));
    copyButton_->setIconSize(QSize(16, 16));
    connect(copyButton_, &QToolButton::clicked, this, &PlaybackSettingsView::copyBonusTracksCommand);
    commandRow->addWidget(copyButton_);
    commandRow->addStretch(1);
    bonus->addLayout(commandRow);
    bonus->addWidget(SettingsPaneStyle::explanationLabel(
        QStringLiteral("which can be placed just before the first bonus track to let the app manage them "
                       "appropriately."),
        bonusBox->box()));
    layout->addWidget(bonusBox);

    // The stored choices are shown before the handlers are connected: showing them changes nothing.
    repeatGroup_->button(static_cast<int>(RepeatMode::Value(repeatMode_)))->setChecked(true);
    // A stored true checks button 0 (Yes) and false checks button 1 (No).
    bonusGroup_->button(disableBonusTracks_ ? 0 : 1)->setChecked(true);
    // A change of choice emits twice, once for the unchecked button and once for the checked one;
    // only the checked one is acted on. The range check keeps the id inside allCases.
    connect(repeatGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id >= 0 && id < static_cast<int>(RepeatMode::allCases.size())) {
            repeatModeChosen(RepeatMode::allCases[static_cast<size_t>(id)]);
        }
    });
    connect(bonusGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            // Id 0 is Yes, so the store receives true for Yes and false for No.
            disableBonusTracksChosen(id == 0);
        }
    });
}

QAbstractButton* PlaybackSettingsView::repeatModeButton(RepeatMode mode) const
{
    // Uses the constructor's mapping: the mode's integer value is its button id.
    return repeatGroup_->button(static_cast<int>(RepeatMode::Value(mode)));
}

QAbstractButton* PlaybackSettingsView::bonusTracksButton(bool disable) const
{
    return bonusGroup_->button(disable ? 0 : 1);
}

void PlaybackSettingsView::repeatModeChosen(RepeatMode mode)
{
    // The member mirrors the store, so the getters report the choice shown without reading the
    // store.
    repeatMode_ = mode;
    settings_.setRepeatMode(mode);
}

void PlaybackSettingsView::disableBonusTracksChosen(bool disable)
{
    disableBonusTracks_ = disable;
    settings_.setDisableBonusTracks(disable);
}

void PlaybackSettingsView::copyBonusTracksCommand()
{
    desktop_.setClipboardText(bonusTracksCommand);
}

} // namespace Plivon
