/*
 * Builds the back of the disc card: a fixed-height tab bar over a stacked layout holding one panel
 * per tab. The inspector panel is built for every disc. The tab picker and the MusicBrainz and
 * AccurateRip panels exist only while the disc can be CDDA, and they are built or deleted together
 * as the disc changes. `selectedTab_` falls back to the inspector whenever its tab does not exist
 * for the disc, and `showSelectedPanel` then brings the stack and the picker into line with it.
 * The verification environment is kept, so AccurateRip panels built later get it too.
 */
#include "Plivon/DiscPanels/DiscInfoBackView.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Plivon/DiscPanels/InspectorView.h"
#include "Plivon/DiscPanels/MusicBrainzView.h"

namespace Plivon {

using PlivonKit::AudioDisc;

std::string_view DiscInfoBackView::rawValue(CustomTab tab)
{
    switch (tab) {
    case CustomTab::inspector:
        return "Inspector";
    case CustomTab::musicBrainz:
        return "MusicBrainz";
    case CustomTab::accurateRip:
        return "AccurateRip";
    }
    // Only reached by a value outside the three cases.
    return "Inspector";
}

// The reverse of `rawValue` by exact comparison: "AccurateRip" gives `accurateRip`, and any other
// spelling gives no tab.
std::optional<DiscInfoBackView::CustomTab> DiscInfoBackView::tabFromRawValue(std::string_view text)
{
    for (CustomTab tab : {CustomTab::inspector, CustomTab::musicBrainz, CustomTab::accurateRip}) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

bool DiscInfoBackView::tabExists(CustomTab tab, const AudioDisc& disc)
{
    // Every disc has the inspector; the other two tabs need a disc that can be CDDA.
    return tab == CustomTab::inspector || disc.canBeCDDA();
}

DiscInfoBackView::DiscInfoBackView(std::shared_ptr<const AudioDisc> disc, Theme theme, DesktopServices& desktop,
                                   CustomTab selectedTab, QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme)), desktop_(desktop), selectedTab_(selectedTab)
{
    setObjectName("DiscInfoBack");
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar is built for every disc, so a disc without the picker still keeps an empty strip of
    // `tabBarHeight` above its panel.
    tabBar_ = new QWidget;
    tabBar_->setFixedHeight(tabBarHeight);
    auto* tabBarLayout = new QHBoxLayout(tabBar_);
    tabBarLayout->setContentsMargins(32, 16, 32, 16);
    tabBarLayout->setSpacing(0);
    column->addWidget(tabBar_);

    auto* panelArea = new QWidget;
    panels_ = new QStackedLayout(panelArea);
    panels_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panelArea, 1);

    inspector_ = new InspectorView(disc_, theme_, desktop_);
    panels_->addWidget(inspector_);
    // The constructor needs a non-null disc, since it is dereferenced here and below.
    if (disc_->canBeCDDA()) {
        buildCDDAPanels();
    }
    // A tab the caller asked for that this disc lacks becomes the inspector; the constructor emits
    // no signal for it.
    if (!tabExists(selectedTab_, *disc_)) {
        selectedTab_ = CustomTab::inspector;
    }
    showSelectedPanel();
}

DiscInfoBackView::~DiscInfoBackView() = default;

void DiscInfoBackView::buildCDDAPanels()
{
    picker_ = new ThemedSegmentedPicker<CustomTab>(
        theme_,
        {{QStringLiteral("Inspector"), CustomTab::inspector},
         {QStringLiteral("MusicBrainz"), CustomTab::musicBrainz},
         {QStringLiteral("AccurateRip"), CustomTab::accurateRip}},
        ThemeControlSize::regular, selectedTab_);
    // A choice in the picker goes through `setSelectedTab`, which checks the tab and emits the
    // change.
    picker_->onSelectionWritten = [this](const CustomTab& tab) { setSelectedTab(tab); };
    tabBar_->layout()->addWidget(picker_);
    tabBar_->layout()->setAlignment(picker_, Qt::AlignCenter);

    musicBrainz_ = new MusicBrainzView(disc_, theme_, desktop_);
    panels_->addWidget(musicBrainz_);
    // Uses the stored environment, so panels built after `setVerificationEnvironment` still get
    // the owner's settings.
    accurateRip_ = new AccurateRipView(disc_, theme_, verificationEnvironment_);
    panels_->addWidget(accurateRip_);
}

void DiscInfoBackView::dropCDDAPanels()
{
    // All three go together, so `musicBrainz_` alone can tell later calls whether these panels
    // exist.
    delete picker_;
    picker_ = nullptr;
    delete musicBrainz_;
    musicBrainz_ = nullptr;
    delete accurateRip_;
    accurateRip_ = nullptr;
}

void DiscInfoBackView::setVerificationEnvironment(const AccurateRipView::Environment& environment)
{
    verificationEnvironment_ = environment;
    // Without CDDA panels only the stored copy changes; it is used when they are built.
    if (accurateRip_) {
        accurateRip_->setEnvironment(environment);
    }
}

QWidget* DiscInfoBackView::visiblePanel() const
{
    return panels_->currentWidget();
}

QSize DiscInfoBackView::minimumSizeHint() const
{
    const QWidget* panel = visiblePanel();
    // Height only: the tab bar plus the panel now on top, so it changes with the tab.
    return QSize(0, tabBarHeight + (panel != nullptr ? panel->minimumSizeHint().height() : 0));
}

void DiscInfoBackView::setDisc(std::shared_ptr<const AudioDisc> disc)
{
    // A null disc or the same pointer changes nothing, so ejecting keeps the last disc on this
    // view.
    if (!disc || disc == disc_) {
        return;
    }
    const bool hadCDDAPanels = musicBrainz_ != nullptr;
    disc_ = std::move(disc);
    inspector_->setDisc(disc_);
    if (disc_->canBeCDDA()) {
        // Existing panels are kept and given the new disc rather than rebuilt.
        if (hadCDDAPanels) {
            musicBrainz_->setDisc(disc_);
            accurateRip_->setDisc(disc_);
        } else {
            buildCDDAPanels();
        }
    } else if (hadCDDAPanels) {
        dropCDDAPanels();
    }
    // Only a tab that disappeared with the old disc is changed, and only that change is signalled.
    if (!tabExists(selectedTab_, *disc_)) {
        selectedTab_ = CustomTab::inspector;
        Q_EMIT selectedTabChanged();
    }
    showSelectedPanel();
}

void DiscInfoBackView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    inspector_->setTheme(theme_);
    if (picker_) {
        picker_->setTheme(theme_);
    }
    if (musicBrainz_) {
        musicBrainz_->setTheme(theme_);
    }
    if (accurateRip_) {
        accurateRip_->setTheme(theme_);
    }
}

void DiscInfoBackView::setSelectedTab(CustomTab tab)
{
    if (!tabExists(tab, *disc_)) {
        tab = CustomTab::inspector;
    }
    // The same tab is still shown again, bringing the stack and the picker back into line.
    if (tab == selectedTab_) {
        showSelectedPanel();
        return;
    }
    selectedTab_ = tab;
    showSelectedPanel();
    Q_EMIT selectedTabChanged();
}

void DiscInfoBackView::showSelectedPanel()
{
    QWidget* panel = inspector_;
    // A selected tab whose panel does not exist shows the inspector.
    if (selectedTab_ == CustomTab::musicBrainz && musicBrainz_) {
        panel = musicBrainz_;
    } else if (selectedTab_ == CustomTab::accurateRip && accurateRip_) {
        panel = accurateRip_;
    }
    panels_->setCurrentWidget(panel);
    // The minimum size follows the panel on top.
    updateGeometry();
    if (picker_ && picker_->selection() != selectedTab_) {
        picker_->setSelection(selectedTab_);
    }
}

} // namespace Plivon
