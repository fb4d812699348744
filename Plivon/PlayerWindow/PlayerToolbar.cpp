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

namespace {

/// The word mark: white, with the button shadow, no action and no help text.
class ToolbarLogo final : public QWidget {
public:
    explicit ToolbarLogo(QWidget* parent) : QWidget(parent)
    {
        setObjectName("ToolbarLogo");
        setAccessibleName(QStringLiteral("Plivon"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const double room = ToolbarButton::margin();
        setFixedSize(static_cast<int>(std::ceil(PlayerToolbar::logoWidth + 2 * room)),
                     static_cast<int>(std::ceil(PlayerToolbar::logoHeight + 2 * room)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QSizeF size(PlayerToolbar::logoWidth, PlayerToolbar::logoHeight);
        const QRectF frame(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2), size);
        ButtonShadowViewModifier::paint(painter, frame, EffectKey("ToolbarLogo"), [&](QPainter& layer) {
            ToolbarArtwork::paint(layer, ToolbarArtwork::logo, QRectF(QPointF(0, 0), size), Color::white);
        });
    }
};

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
    for (ToolbarCommand command :
         {ToolbarCommand::previousTrack, ToolbarCommand::playPause, ToolbarCommand::nextTrack}) {
        playback->addWidget(makeButton(command, playbackGroup_), 0, Qt::AlignVCenter);
    }
    chaptersGroup_ = makeGroup(ToolbarContent::chaptersGroupTitle, this);
    QHBoxLayout* chapters = rowLayout(chaptersGroup_, chaptersGroupSpacing);
    for (ToolbarCommand command : {ToolbarCommand::previousSubdivision, ToolbarCommand::nextSubdivision}) {
        chapters->addWidget(makeButton(command, chaptersGroup_), 0, Qt::AlignVCenter);
    }
    auto* options = new QWidget(this);
    options->setObjectName("Options");
    QHBoxLayout* optionRow = rowLayout(options, optionSpacing);
    for (ToolbarCommand command : {ToolbarCommand::repeat, ToolbarCommand::shuffle}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }
    optionRow->addSpacing(optionClusterSpacer);
    for (ToolbarCommand command : {ToolbarCommand::countdown, ToolbarCommand::scope}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }
    optionRow->addSpacing(optionClusterSpacer);
    for (ToolbarCommand command :
         {ToolbarCommand::bonusTracks, ToolbarCommand::rateControls, ToolbarCommand::amplifier}) {
        optionRow->addWidget(makeButton(command, options), 0, Qt::AlignVCenter);
    }

    QHBoxLayout* row = rowLayout(this, itemSpacing);
    row->setContentsMargins(edgeInset, 0, edgeInset, 0);
    row->addWidget(makeButton(ToolbarCommand::ejectOrInsert, this), 0, Qt::AlignVCenter);
    row->addWidget(playbackGroup_, 0, Qt::AlignVCenter);
    row->addWidget(makeButton(ToolbarCommand::stop, this), 0, Qt::AlignVCenter);
    row->addSpacing(chaptersGap);
    row->addWidget(chaptersGroup_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(options, 0, Qt::AlignVCenter);

    // The logo stays in the middle of the whole width, whatever the two sides hold.
    logo_ = new ToolbarLogo(this);

    for (auto signal : {&PlayerViewModel::loadedDiscIDChanged, &PlayerViewModel::stateChanged,
                        &PlayerViewModel::repeatModeChanged, &PlayerViewModel::shuffleEnabledChanged,
                        &PlayerViewModel::bonusTracksDisabledChanged, &PlayerViewModel::timeDisplayModeChanged,
                        &PlayerViewModel::rateControlsEnabledChanged, &PlayerViewModel::amplifierEnabledChanged}) {
        connect(&playerVM_, signal, this, &PlayerToolbar::refresh);
    }
    connect(&uiSettings_, &UserSettings::themeChanged, this, &PlayerToolbar::refresh);
    refresh();
}

PlayerToolbar::~PlayerToolbar() = default;

ToolbarButton* PlayerToolbar::makeButton(ToolbarCommand command, QWidget* parent)
{
    auto* made = new ToolbarButton(parent);
    made->setObjectName(QString::fromLatin1(toolbarCommandName(command)));
    buttons_[command] = made;
    connect(made, &ToolbarButton::clicked, this, [this, command] { perform(command); });
    return made;
}

ToolbarButton* PlayerToolbar::button(ToolbarCommand command) const
{
    const auto found = buttons_.find(command);
    return found == buttons_.end() ? nullptr : found->second;
}

void PlayerToolbar::refresh()
{
    state_ = ToolbarState::of(playerVM_);
    const Theme& theme = uiSettings_.theme();
    for (const auto& [command, made] : buttons_) {
        made->setContent(ToolbarContent::button(command, state_), theme);
        const bool present = ToolbarContent::isPresent(command, state_);
        if (made->isHidden() == present) {
            made->setHidden(!present);
        }
    }
}

void PlayerToolbar::perform(ToolbarCommand command)
{
    using Command = PlayerActions::Command;
    auto trigger = [this](Command action) { playerVM_.actions().trigger(action); };
    switch (command) {
    case ToolbarCommand::ejectOrInsert:
        if (playerVM_.loadedDiscID()) {
            playerVM_.eject();
        } else {
            actions_.openDocument();
        }
        break;
    case ToolbarCommand::previousTrack: trigger(Command::previousTrack); break;
    case ToolbarCommand::playPause: trigger(Command::playPause); break;
    case ToolbarCommand::nextTrack: trigger(Command::nextTrack); break;
    case ToolbarCommand::stop: trigger(Command::stop); break;
    case ToolbarCommand::previousSubdivision: trigger(Command::previousSubdivision); break;
    case ToolbarCommand::nextSubdivision: trigger(Command::nextSubdivision); break;
    case ToolbarCommand::repeat: trigger(Command::cycleRepeatMode); break;
    case ToolbarCommand::shuffle: trigger(Command::toggleShuffle); break;
    case ToolbarCommand::countdown: trigger(Command::toggleCountdown); break;
    case ToolbarCommand::scope: trigger(Command::toggleDiscTrackScope); break;
    case ToolbarCommand::bonusTracks: trigger(Command::toggleBonusTracks); break;
    case ToolbarCommand::rateControls: trigger(Command::toggleRateControls); break;
    case ToolbarCommand::amplifier: trigger(Command::toggleAmplifier); break;
    }
}

void PlayerToolbar::paintEvent(QPaintEvent*)
{
    // The toolbar's own background over the window's metal, and a hairline under it.
    QPainter painter(this);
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
    logo_->move((width() - logo_->width()) / 2, (height() - logo_->height()) / 2);
}

} // namespace Plivon
