#pragma once
// The place of the "AccurateRip" tab's panel until the verification panel is built: its title and a faint panel
// saying what will stand there. It takes a disc and a theme like the panel that replaces it.

#include <QWidget>

#include <memory>

#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

class PanelText;

class AccurateRipPlaceholderView final : public QWidget {
    Q_OBJECT

public:
    AccurateRipPlaceholderView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme,
                               QWidget* parent = nullptr);

    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    void setTheme(const Theme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    PanelText* title_ = nullptr;
};

} // namespace Plivon
