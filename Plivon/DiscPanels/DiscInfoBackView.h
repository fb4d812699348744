#pragma once
// The back of the disc card: a segmented picker of the tabs "Inspector", "MusicBrainz" and "AccurateRip" above the
// panel of the selected tab. The inspector exists for every disc; the MusicBrainz and AccurateRip panels, and the
// picker, only for a disc whose audio can be CD-DA (any other disc gets a blank strip of the picker's height, so the
// inspector stands at the same height). The panels that exist are built at once and stacked: the selected one is
// shown and takes input, the others stay hidden with their state (the inspector's position style, a verification
// and its result).
//
// The selected tab is the back's own state: it starts at the Inspector, changes through the picker and survives a
// change of disc. A disc that cannot be CD-DA has no panel for the other two tabs, so the selection falls back to
// the Inspector for it rather than showing no panel with no picker to leave it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/DiscPanels/AccurateRipView.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

class QStackedLayout;

namespace Plivon {

class DesktopServices;
class InspectorView;
class MusicBrainzView;

class DiscInfoBackView final : public QWidget {
    Q_OBJECT

public:
    /// The tabs; the raw value is the tab's label.
    enum class CustomTab : uint8_t {
        inspector,   ///< "Inspector"
        musicBrainz, ///< "MusicBrainz"
        accurateRip, ///< "AccurateRip"
    };
    static std::string_view rawValue(CustomTab tab);
    /// The tab whose raw value is exactly `text`; absent for any other text.
    static std::optional<CustomTab> tabFromRawValue(std::string_view text);
    /// Whether `tab` has a panel for `disc`: the Inspector always, the others for a disc that can be CD-DA.
    static bool tabExists(CustomTab tab, const PlivonKit::AudioDisc& disc);

    /// The height of the tab bar, with the picker or with the blank strip in its place.
    static constexpr int tabBarHeight = 56;

    /// `desktop` must outlive the view.
    DiscInfoBackView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, DesktopServices& desktop,
                     CustomTab selectedTab = CustomTab::inspector, QWidget* parent = nullptr);
    ~DiscInfoBackView() override;

    const PlivonKit::AudioDisc& disc() const { return *disc_; }
    /// Shows another disc: the panels that exist for both discs keep their state and show the new disc; the
    /// MusicBrainz and AccurateRip panels go with a disc that cannot be CD-DA and come back new with one that can.
    /// A null disc is ignored.
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);

    CustomTab selectedTab() const { return selectedTab_; }
    /// What the picker does; a tab without a panel for the disc selects the Inspector.
    void setSelectedTab(CustomTab tab);

    /// The picker; null for a disc that cannot be CD-DA.
    ThemedSegmentedPicker<CustomTab>* tabPicker() const { return picker_; }
    InspectorView* inspector() const { return inspector_; }
    /// Null for a disc that cannot be CD-DA.
    MusicBrainzView* musicBrainz() const { return musicBrainz_; }
    /// Null for a disc that cannot be CD-DA.
    AccurateRipView* accurateRip() const { return accurateRip_; }
    /// What the AccurateRip panel verifies with (the public database unless set): handed to the panel there is
    /// and to every one made later; it takes effect at the panel's next run.
    void setVerificationEnvironment(const AccurateRipView::Environment& environment);
    /// The panel shown.
    QWidget* visiblePanel() const;

    /// The tab bar over what the panel shown needs (the hidden panels need nothing): each panel scrolls what it
    /// cannot show.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectedTabChanged();

private:
    void buildCDDAPanels();
    void dropCDDAPanels();
    void showSelectedPanel();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    DesktopServices& desktop_;
    CustomTab selectedTab_;

    QWidget* tabBar_ = nullptr;
    ThemedSegmentedPicker<CustomTab>* picker_ = nullptr;
    QStackedLayout* panels_ = nullptr;
    InspectorView* inspector_ = nullptr;
    MusicBrainzView* musicBrainz_ = nullptr;
    AccurateRipView* accurateRip_ = nullptr;
    AccurateRipView::Environment verificationEnvironment_;
};

} // namespace Plivon

template <>
struct std::hash<Plivon::DiscInfoBackView::CustomTab> {
    size_t operator()(Plivon::DiscInfoBackView::CustomTab tab) const noexcept
    {
        return std::hash<std::string_view>()(Plivon::DiscInfoBackView::rawValue(tab));
    }
};
