/*
 * Adds two toggles and two submenus to the "View" menu, just before the full-screen item: the view
 * model's shared amplifier and playback-rate-controls actions, and "Font" and "Theme" radio
 * choices. The toggles' titles follow the view model's change signals. The checks in the submenus
 * follow the user settings' change signals and are set when an item is picked. This object owns
 * the two submenus through unique_ptr. The destructor removes the shared toggles from the View
 * menu by hand, then destroys the submenus.
 */
#include "Plivon/Shell/ViewMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

#include <memory>

#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

namespace {

constexpr const char* rateControlsSymbol = "gauge.with.dots.needle.67percent";
constexpr const char* amplifierSymbol = "amplifier";

/// A menu item's image: the symbol as a template in the menus' text colour, at ratios 1 and 2.
QIcon menuIcon(const char* name)
{
    const SymbolImage symbol(name);
    QIcon icon;
    // Two pixmaps at ratios 1 and 2 let QIcon choose one that fits the screen's pixel ratio.
    for (double ratio : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(symbol.image(QSizeF(16, 16), ratio, Color::Platform::primary)));
    }
    return icon;
}

/// The first item of `menu` whose action is the full-screen command.
QAction* fullScreenItem(const QMenu& menu)
{
    // The item is matched by object name, not by pointer, so any action given that name is found.
    // With none, null is returned, and insertSeparator then appends at the end.
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String(MainMenu::fullScreenActionName)) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

ViewMenu::ViewMenu(QMenuBar* menuBar, PlayerViewModel& playerVM, UserSettings& uiSettings, QObject* parent)
    : QObject(parent), playerVM_(playerVM), uiSettings_(uiSettings),
      rateControls_(playerVM.actions().action(PlayerActions::Command::toggleRateControls)),
      amplifier_(playerVM.actions().action(PlayerActions::Command::toggleAmplifier))
{
    // amplifier_ and rateControls_ are QPointers to actions the view model owns. The raw copies
    // are used only while building.
    QAction* amplifier = amplifier_;
    amplifier->setText(amplifierTitle(playerVM_.amplifierEnabled()));
    amplifier->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    amplifier->setIcon(menuIcon(amplifierSymbol));

    QAction* rateControls = rateControls_;
    rateControls->setText(rateControlsTitle(playerVM_.rateControlsEnabled()));
    rateControls->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    rateControls->setIcon(menuIcon(rateControlsSymbol));

    // The titles follow the flags whoever changes them.
    connect(&playerVM_, &PlayerViewModel::rateControlsEnabledChanged, this, &ViewMenu::updateRateControlsItem);
    connect(&playerVM_, &PlayerViewModel::amplifierEnabledChanged, this, &ViewMenu::updateAmplifierItem);

    // The submenus have no Qt parent; their lifetime is this object's unique_ptr. insertMenu below
    // only adds their menu actions to the View menu.
    fontMenu_ = std::make_unique<QMenu>(QString::fromLatin1(fontMenuTitle));
    themeMenu_ = std::make_unique<QMenu>(QString::fromLatin1(themeMenuTitle));
    buildFontMenu();
    buildThemeMenu();

    // With no bar, or no "View" menu, the toggles and submenus are still set up, but shown
    // nowhere. view_ then stays null, so the destructor removes nothing.
    QMenu* view = menuBar != nullptr ? MainMenu::menuTitled(*menuBar, QStringLiteral("View")) : nullptr;
    if (view == nullptr) {
        return;
    }
    view_ = view;
    // Before the full-screen item (at the end without one): the toggles, the two choices, a separator.
    QAction* separator = view->insertSeparator(fullScreenItem(*view));
    view->insertAction(separator, amplifier);
    view->insertAction(separator, rateControls);
    view->insertMenu(separator, fontMenu_.get());
    view->insertMenu(separator, themeMenu_.get());
}

ViewMenu::~ViewMenu()
{
    // The toggles are the view model's actions: they leave the menu by hand.
    if (view_ != nullptr) {
        // A null pointer here means the view model already deleted that action.
        for (QAction* toggle : {amplifier_.data(), rateControls_.data()}) {
            if (toggle != nullptr) {
                view_->removeAction(toggle);
            }
        }
    }
    // The submenus go before the actions they hold; their entries leave the View menu with them.
    themeMenu_.reset();
    fontMenu_.reset();
}

QString ViewMenu::rateControlsTitle(bool enabled)
{
    return enabled ? QStringLiteral("Disable Playback Rate Controls") : QStringLiteral("Enable Playback Rate Controls");
}

QString ViewMenu::amplifierTitle(bool enabled)
{
    return enabled ? QStringLiteral("Disable Amplifier") : QStringLiteral("Enable Amplifier");
}

void ViewMenu::updateRateControlsItem()
{
    // The view model can delete the action before this object, which would make the QPointer null.
    if (rateControls_ != nullptr) {
        rateControls_->setText(rateControlsTitle(playerVM_.rateControlsEnabled()));
    }
}

void ViewMenu::updateAmplifierItem()
{
    if (amplifier_ != nullptr) {
        amplifier_->setText(amplifierTitle(playerVM_.amplifierEnabled()));
    }
}

void ViewMenu::buildFontMenu()
{
    fonts_ = new QActionGroup(this);
    // ExclusiveOptional allows no checked item at all. This is needed when the setting matches
    // none of the choices.
    fonts_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (DotFont::Family::Value family : DotFont::Family::allCases) {
        const std::string_view name = DotFont::Family(family).displayName();
        QAction* item = fontMenu_->addAction(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        item->setCheckable(true);
        // The enum value is the item's data. The select and check functions test its meta type
        // before reading it.
        item->setData(QVariant::fromValue(family));
        fonts_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { selectFont(item); });
    }
    // This sets the first check from the settings now; the connection below keeps it in step with
    // later changes.
    checkCurrentFont();
    connect(&uiSettings_, &UserSettings::dotFontFamilyChanged, this, &ViewMenu::checkCurrentFont);
}

void ViewMenu::buildThemeMenu()
{
    themes_ = new QActionGroup(this);
    themes_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (BuiltInTheme::Value theme : BuiltInTheme::allCases) {
        const std::string_view name = BuiltInTheme(theme).displayName();
        // "&" marks a mnemonic in menu texts.
        QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        // replace changes title in place. For example, "A & B" becomes "A && B", which shows a
        // single "&".
        QAction* item = themeMenu_->addAction(title.replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setCheckable(true);
        item->setData(QVariant::fromValue(theme));
        themes_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { selectTheme(item); });
    }
    checkCurrentTheme();
    connect(&uiSettings_, &UserSettings::themeChanged, this, &ViewMenu::checkCurrentTheme);
}

namespace {

/// Checks `sender` and unchecks every other item of its menus (a radio group).
void checkAlone(QAction* sender)
{
    // associatedObjects lists the widgets the action is in. Every item of each containing menu is
    // unchecked before the sender is checked. setChecked has no effect on an item that is not
    // checkable.
    for (QObject* owner : sender->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            for (QAction* item : menu->actions()) {
                item->setChecked(false);
            }
        }
    }
    sender->setChecked(true);
}

} // namespace

void ViewMenu::selectFont(QAction* sender)
{
    // A null sender or foreign data changes no setting. If the sender is one of the font items,
    // the checks are set again from the settings to undo its own toggle.
    if (sender == nullptr || sender->data().metaType() != QMetaType::fromType<DotFont::Family::Value>()) {
        // A triggered checkable item checked itself: undo that.
        if (sender != nullptr && sender->actionGroup() == fonts_) {
            checkCurrentFont();
        }
        return;
    }
    const DotFont::Family family = sender->data().value<DotFont::Family::Value>();
    // The sender is checked below whether or not the settings report a change.
    uiSettings_.setDotFontFamily(family);
    checkAlone(sender);
}

void ViewMenu::selectTheme(QAction* sender)
{
    if (sender == nullptr || sender->data().metaType() != QMetaType::fromType<BuiltInTheme::Value>()) {
        if (sender != nullptr && sender->actionGroup() == themes_) {
            checkCurrentTheme();
        }
        return;
    }
    const BuiltInTheme theme = sender->data().value<BuiltInTheme::Value>();
    // If the settings report the new theme synchronously, checkCurrentTheme finds the sender
    // already checked and matching, so it leaves it alone. Of two equal themes, the one clicked
    // keeps the check.
    uiSettings_.setTheme(theme.theme());
    checkAlone(sender);
}

void ViewMenu::checkCurrentFont()
{
    const DotFont::Family current = uiSettings_.dotFontFamily();
    for (QAction* item : fonts_->actions()) {
        const QVariant data = item->data();
        // An item checks only if its data is a family equal to the current one. Items with other
        // data are unchecked.
        item->setChecked(data.metaType() == QMetaType::fromType<DotFont::Family::Value>() &&
                         data.value<DotFont::Family::Value>() == current);
    }
}

void ViewMenu::checkCurrentTheme()
{
    // Two built-in themes may be equal: the checked one stays checked while it still matches.
    const Theme& current = uiSettings_.theme();
    auto matches = [&](const QAction* item) {
        const QVariant data = item->data();
        return data.metaType() == QMetaType::fromType<BuiltInTheme::Value>() &&
               BuiltInTheme(data.value<BuiltInTheme::Value>()).theme() == current;
    };
    // For example, with equal themes A and B and B checked, a setting equal to both keeps B. A
    // setting matching neither falls through and leaves every item unchecked.
    QAction* checked = themes_->checkedAction();
    if (checked != nullptr && matches(checked)) {
        return;
    }
    QAction* first = nullptr;
    // Every item is unchecked, then the first match in menu order is checked.
    for (QAction* item : themes_->actions()) {
        if (first == nullptr && matches(item)) {
            first = item;
        }
        item->setChecked(false);
    }
    if (first != nullptr) {
        first->setChecked(true);
    }
}

} // namespace Plivon
