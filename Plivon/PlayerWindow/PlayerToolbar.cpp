/*
 * Builds the toolbar row: the eject button, the playback group, the stop button, a gap, the
 * chapters group, a stretch, then three clusters of option buttons, with the logo placed by hand
 * over the middle, outside the row's layout. Each button is recorded in buttons_ under its
 * command. refresh works out a ToolbarState from the view model, then updates every button's
 * content and visibility; it runs on each view model signal the buttons depend on and on theme
 * changes. Clicks go through perform, which sends the command to the player's actions, except
 * eject without a loaded disc.
 */
#include "Plivon/PlayerWindow/PlayerToolbar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

#include "Plivon/Graphics/ButtonShadowViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/PlayerWindow/ToolbarArtwork.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

using Command = PlayerActions::Command;

namespace {

/// The word mark: white, with the button shadow, no action and no help text.
class ToolbarLogo final : public QWidget {
public:
    explicit ToolbarLogo(QWidget* parent) : QWidget(parent)
    {
        setObjectName("ToolbarLogo");
        setAccessibleName(QStringLiteral("Plivon"));
        // The logo lies over the row, so it lets mouse events through to whatever is beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const double room = ToolbarButton::margin();
        // The logo's size with ToolbarButton's margin on each side, rounded up to whole pixels.
        setFixedSize(static_cast<int>(std::ceil(PlayerToolbar::logoWidth + 2 * room)),
                     static_cast<int>(std::ceil(PlayerToolbar::logoHeight + 2 * room)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QSizeF size(PlayerToolbar::logoWidth, PlayerToolbar::logoHeight);
        // The logo's frame is centred in the widget, leaving the margin around it.
        const QRectF frame(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2), size);
        ButtonShadowViewModifier::paint(painter, frame, EffectKey("ToolbarLogo"), [&](QPainter& layer) {
            ToolbarArtwork::paint(layer, ToolbarArtwork::logo, QRectF(QPointF(0, 0), size), Color::white);
        });
    }
};

// The title serves as both object and accessible name, so a group can be found by either.
QWidget* makeGroup(const char* title, QWidget* parent)
{
    auto* group = new QWidget(parent);
    group->setObjectName(QString::fromLatin1(title));
    group->setAccessibleName(QString::fromLatin1(title));
    return group;
}

QHBoxLayout* rowLayout(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    // No margins, so the spacing between buttons is the only room inside a group.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

PlayerToolbar::PlayerToolbar(UserSettings& uiSettings, PlayerViewModel& playerVM, DiscOpenActions& actions,
                             QWidget* parent)
    : QWidget(parent), uiSettings_(uiSettings), playerVM_(playerVM), actions_(actions)
{
    setObjectName("PlayerToolbar");
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(toolbarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    playbackGroup_ = makeGroup(ToolbarContent::playbackGroupTitle, this);
    QHBoxLayout* playback = rowLayout(playbackGroup_, playbackGroupSpacing);
    // The order of each list is the left-to-right order of its buttons.
    for (Command command : {Command::previousTrack, Command::playPause, Command::nextTrack}) {
        playback->addWidget(makeButton(command, playbackGroup_), 0, Qt::AlignVCenter);
    }
    chaptersGroup_ = makeGroup(ToolbarContent::chaptersGroupTitle, this);
    QHBoxLayout* chapters = rowLayout(chaptersGroup_, chaptersGroupSpacing);
    for (Command command : {Command::previousSubdivision, Command::nextSubdivision}) {
        chapters->addWidget(makeButton(command, chaptersGroup_), 0, Qt::AlignVCenter);
    }
    auto* options = new QWidget(this);
    options->setObjectName("Options");
    QHBoxLayout* optionRow = rowLayout(options, optionSpacing);
    for (Command command : {Command::cycleRepeatMode, Command::toggleShuffle}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }
    // A fixed gap separates the option clusters: repeat and shuffle, countdown and scope, then the
    // bonus, rate and amplifier toggles.
    optionRow->addSpacing(optionClusterSpacer);
    for (Command command : {Command::toggleCountdown, Command::toggleDiscTrackScope}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }
    optionRow->addSpacing(optionClusterSpacer);
    for (Command command : {Command::toggleBonusTracks, Command::toggleRateControls, Command::toggleAmplifier}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }

    QHBoxLayout* row = rowLayout(this, itemSpacing);
    // The insets keep the eject button and the last option off the edges; the stretch pushes the
    // options to the right.
    row->setContentsMargins(edgeInset, 0, edgeInset, 0);
    row->addWidget(makeButton(Command::eject, this), 0, Qt::AlignVCenter);
    row->addWidget(playbackGroup_, 0, Qt::AlignVCenter);
    row->addWidget(makeButton(Command::stop, this), 0, Qt::AlignVCenter);
    row->addSpacing(chaptersGap);
    row->addWidget(chaptersGroup_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(options, 0, Qt::AlignVCenter);

    // The logo stays in the middle of the whole width, whatever the two sides hold.
    logo_ = new ToolbarLogo(this);

    // Each signal that can change a button's state or presence leads to a full refresh of all
    // buttons.
    for (auto signal : {&PlayerViewModel::loadedDiscIDChanged, &PlayerViewModel::stateChanged,
                        &PlayerViewModel::repeatModeChanged, &PlayerViewModel::shuffleEnabledChanged,
                        &PlayerViewModel::bonusTracksDisabledChanged, &PlayerViewModel::timeDisplayModeChanged,
                        &PlayerViewModel::rateControlsEnabledChanged, &PlayerViewModel::amplifierEnabledChanged}) {
        connect(&playerVM_, signal, this, &PlayerToolbar::refresh);
    }
    connect(&uiSettings_, &UserSettings::themeChanged, this, &PlayerToolbar::refresh);
    // Gives the buttons their content and visibility before the toolbar is first shown.
    refresh();
}

PlayerToolbar::~PlayerToolbar() = default;

ToolbarButton* PlayerToolbar::makeButton(Command command, QWidget* parent)
{
    auto* made = new ToolbarButton(parent);
    made->setObjectName(QString::fromLatin1(PlayerActions::name(command)));
    // Each command is made once in the constructor, so there is one button per command.
    buttons_[command] = made;
    connect(made, &ToolbarButton::clicked, this, [this, command] { perform(command); });
    return made;
}

ToolbarButton* PlayerToolbar::button(Command command) const
{
    const auto found = buttons_.find(command);
    // Null for a command that has no button.
    return found == buttons_.end() ? nullptr : found->second;
}

void PlayerToolbar::refresh()
{
    state_ = ToolbarState::of(playerVM_);
    const Theme& theme = uiSettings_.theme();
    for (const auto& [command, made] : buttons_) {
        made->setContent(ToolbarContent::button(command, state_), theme);
        const bool present = ToolbarContent::isPresent(command, state_);
        // isHidden() equals present only when the visibility is wrong, so setHidden is called only
        // when it has to change.
        if (made->isHidden() == present) {
            made->setHidden(!present);
        }
    }
}

void PlayerToolbar::perform(Command command)
{
    // Without a disc the eject button is the insert button.
    if (command == Command::eject && !playerVM_.loadedDiscID()) {
        // Without a loaded disc, eject opens a document instead of being sent to the player.
        actions_.openDocument();
        return;
    }
    playerVM_.actions().trigger(command);
}

void PlayerToolbar::paintEvent(QPaintEvent*)
{
    // The toolbar's own background over the window's metal, and a hairline under it.
    QPainter painter(this);
    // Black at 18% opacity over the whole toolbar, then a 1-pixel separator line along the bottom
    // row.
    painter.fillRect(rect(), Color::black.withOpacity(0.18).toQColor());
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Color::Platform::separator.toQColor());
}

void PlayerToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLogo();
}

void PlayerToolbar::placeLogo()
{
    // Centred over the whole width by integer division: with a width of 1000 and a logo 121 wide,
    // x is 439.
    logo_->move((width() - logo_->width()) / 2, (height() - logo_->height()) / 2);
}

} // namespace Plivon
