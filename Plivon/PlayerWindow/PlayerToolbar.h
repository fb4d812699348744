#pragma once
// The player window's toolbar, laid at the top of the window's content (the window has no title bar of its own to
// put it in): the logo in the middle; on the leading side the eject/insert button, the "Playback" group (previous
// track, play/pause, next track), the stop button, a gap and the "Chapters" group (previous and next subdivision);
// on the trailing side the option buttons (repeat, shuffle; countdown and scope; bonus tracks, playback-rate
// controls, amplifier). What each button shows is ToolbarContent's, for the state read from the view model.
//
// Lifecycle: made by the player view with the interface settings, the view model and the disc-open actions, which
// must outlive it. It refreshes every button when the disc, the transport state, repeat, shuffle, the bonus flag,
// the time mode, the rate-controls or amplifier flag, or the theme changes.
//
// Every button triggers the view model's action of its command, the same action the menus and the display hold; but
// without a disc the eject button is the insert button, which asks the delegate for the open panel.
// GUI thread only.

#include <QWidget>

#include <map>

#include "Plivon/PlayerWindow/ToolbarContent.h"

namespace Plivon {

class DiscOpenActions;
class PlayerViewModel;
class ToolbarButton;
class UserSettings;

class PlayerToolbar final : public QWidget {
    Q_OBJECT

public:
    /// The toolbar's height and its inset from the window's edges, in points.
    static constexpr int toolbarHeight = 44;
    static constexpr int edgeInset = 12;
    /// Between the items of the leading side.
    static constexpr int itemSpacing = 8;
    /// The empty item between the stop button and the "Chapters" group.
    static constexpr int chaptersGap = 16;
    /// Between the buttons inside the "Playback" and the "Chapters" group.
    static constexpr int playbackGroupSpacing = 8;
    static constexpr int chaptersGroupSpacing = 16;
    /// Between the option buttons, and the spacers between their three clusters.
    static constexpr int optionSpacing = 4;
    static constexpr int optionClusterSpacer = 8;
    /// The logo's frame.
    static constexpr double logoWidth = 80.5;
    static constexpr double logoHeight = 14;

    PlayerToolbar(UserSettings& uiSettings, PlayerViewModel& playerVM, DiscOpenActions& actions,
                  QWidget* parent = nullptr);
    ~PlayerToolbar() override;

    /// The button of a command of toolbarCommands (null for another command); always made, hidden while not present
    /// (the bonus-tracks button).
    ToolbarButton* button(PlayerActions::Command command) const;
    QWidget* logo() const { return logo_; }
    /// The two titled groups of the leading side (accessible names "Playback" and "Chapters").
    QWidget* playbackGroup() const { return playbackGroup_; }
    QWidget* chaptersGroup() const { return chaptersGroup_; }
    /// The state of the latest refresh.
    const ToolbarState& state() const { return state_; }

    /// Reads the state again and shows it on every button.
    void refresh();
    /// Runs a command as pressing its button does (also when it is disabled).
    void perform(PlayerActions::Command command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ToolbarButton* makeButton(PlayerActions::Command command, QWidget* parent);
    void placeLogo();

    UserSettings& uiSettings_;
    PlayerViewModel& playerVM_;
    DiscOpenActions& actions_;

    std::map<PlayerActions::Command, ToolbarButton*> buttons_;
    QWidget* logo_ = nullptr;
    QWidget* playbackGroup_ = nullptr;
    QWidget* chaptersGroup_ = nullptr;
    ToolbarState state_;
};

} // namespace Plivon
