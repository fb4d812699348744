// The Appearance pane: the stored font and theme as the starting choices (defaults, names that name nothing), Apply
// storing raw values (and writing nothing else) and reaching the interface settings, which Apply Return presses, the
// warning and height on screens of scale 1 and 2, and the sample and preview following the choices.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "Plivon/Display/DotMatrixMaskViewModifier.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/AppearancePreview.h"
#include "Plivon/Settings/AppearanceSettingsView.h"
#include "Plivon/Shell/ViewMenu.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::AppearanceSettingsView;
using Plivon::BuiltInTheme;
using Family = Plivon::DotFont::Family;
using Group = AppearanceSettingsView::Group;

namespace {

class AppearancePane : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

/// The rows that carry the current marker, as "name|marker".
std::vector<std::string> markedThemes(const AppearanceSettingsView& pane)
{
    std::vector<std::string> marked;
    for (int i = 0; i < pane.themeList()->count(); ++i) {
        const QString marker = pane.themeList()->item(i)->data(Qt::UserRole + 1).toString();
        if (!marker.isEmpty()) {
            marked.push_back((pane.themeList()->item(i)->text() + "|" + marker).toStdString());
        }
    }
    return marked;
}

std::vector<std::string> markedFonts(const AppearanceSettingsView& pane)
{
    std::vector<std::string> marked;
    for (int i = 0; i < pane.fontPicker()->count(); ++i) {
        const QString marker = pane.fontPicker()->itemData(i, Qt::UserRole + 1).toString();
        if (!marker.isEmpty()) {
            marked.push_back((pane.fontPicker()->itemText(i) + "|" + marker).toStdString());
        }
    }
    return marked;
}

int rowOf(BuiltInTheme theme)
{
    for (size_t i = 0; i < BuiltInTheme::allCases.size(); ++i) {
        if (BuiltInTheme::allCases[i] == theme) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int indexOf(Family family)
{
    for (size_t i = 0; i < Family::allCases.size(); ++i) {
        if (Family::allCases[i] == family) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

TEST_F(AppearancePane, StartsFromTheStoredValuesAndShowsApplyWhereTheyNameNothing)
{
    struct Case {
        const char* name;
        QVariant theme; // invalid: absent
        QVariant font;
        BuiltInTheme selectedTheme;
        Family selectedFont;
        std::vector<std::string> markedThemes;
        std::vector<std::string> markedFonts;
        bool themeApply;
        bool fontApply;
    };
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, BuiltInTheme::lumon, Family::ibmVGA8x14,
         {"Zovoz Idarovev Ozu|(Current)"}, {"IBM VGA 8x14| (Current)"}, false, false},
        {"Film noir and Amstrad PC", "Film noir", "PxPlus_Amstrad_PC", BuiltInTheme::filmNoir, Family::amstradPC,
         {"Film noir|(Current)"}, {"Amstrad PC| (Current)"}, false, false},
        {"names that name nothing", "Film Noir", "PxPlus_IBM_VGA_8x15", BuiltInTheme::lumon, Family::ibmVGA8x14, {},
         {}, true, true},
        {"a valid theme, an empty font", "Amber", "", BuiltInTheme::amber, Family::ibmVGA8x14, {"Amber|(Current)"},
         {}, false, true},
        {"a number and a list", 7, QStringList{"PxPlus_IBM_BIOS"}, BuiltInTheme::lumon, Family::ibmVGA8x14,
         {"Zovoz Idarovev Ozu|(Current)"}, {"IBM VGA 8x14| (Current)"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearAppSettings();
        if (c.theme.isValid()) {
            store(Plivon::StoredSettings::themeKey, c.theme);
        }
        if (c.font.isValid()) {
            store(Plivon::StoredSettings::dotFontKey, c.font);
        }
        SettingsHarness harness;
        AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 1.0);
        EXPECT_EQ(pane.selectedBuiltInTheme(), c.selectedTheme);
        EXPECT_EQ(pane.selectedDotMatrixFont(), c.selectedFont);
        EXPECT_EQ(pane.themeList()->currentRow(), rowOf(c.selectedTheme));
        EXPECT_EQ(pane.fontPicker()->currentIndex(), indexOf(c.selectedFont));
        EXPECT_EQ(markedThemes(pane), c.markedThemes);
        EXPECT_EQ(markedFonts(pane), c.markedFonts);
        EXPECT_EQ(pane.themeApplyVisible(), c.themeApply);
        EXPECT_EQ(!pane.themeApplyButton()->isHidden(), c.themeApply);
        EXPECT_EQ(pane.fontApplyVisible(), c.fontApply);
        EXPECT_EQ(!pane.fontApplyButton()->isHidden(), c.fontApply);

        // Applying the initial choice stores a value that names something.
        if (c.themeApply) {
            pane.applyTheme();
            EXPECT_EQ(stored(Plivon::StoredSettings::themeKey).toString(), "Zovoz Idarovev Ozu");
            EXPECT_FALSE(pane.themeApplyVisible());
        }
        if (c.fontApply) {
            pane.applyFont();
            EXPECT_EQ(stored(Plivon::StoredSettings::dotFontKey).toString(), "PxPlus_IBM_VGA_8x14");
            EXPECT_EQ(markedFonts(pane), std::vector<std::string>{"IBM VGA 8x14| (Current)"});
        }
    }
}

TEST_F(AppearancePane, ApplyStoresTheRawValueAndReachesTheInterfaceSettings)
{
    SettingsHarness harness;
    QSignalSpy themeChanged(&harness.uiSettings, &Plivon::UserSettings::themeChanged);
    QSignalSpy fontChanged(&harness.uiSettings, &Plivon::UserSettings::dotFontFamilyChanged);
    AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 2.0);

    // The list shows the theme's display name, which is also the stored value.
    pane.themeList()->setCurrentRow(rowOf(BuiltInTheme::filmNoir));
    EXPECT_EQ(pane.themeList()->currentItem()->text(), "Film noir");
    EXPECT_EQ(pane.selectedBuiltInTheme(), BuiltInTheme::filmNoir);
    EXPECT_TRUE(pane.themeApplyVisible());
    EXPECT_EQ(pane.preview()->theme(), BuiltInTheme(BuiltInTheme::filmNoir).theme()) << "previewed at once";
    EXPECT_EQ(themeChanged.count(), 0) << "not applied yet";

    QTest::mouseClick(pane.themeApplyButton(), Qt::LeftButton);
    EXPECT_EQ(stored(Plivon::StoredSettings::themeKey).toString(), "Film noir");
    EXPECT_EQ(harness.uiSettings.theme(), BuiltInTheme(BuiltInTheme::filmNoir).theme());
    EXPECT_EQ(themeChanged.count(), 1);
    EXPECT_EQ(markedThemes(pane), std::vector<std::string>{"Film noir|(Current)"});
    EXPECT_FALSE(pane.themeApplyVisible());
    EXPECT_TRUE(pane.themeApplyButton()->isHidden());
    // A new store of interface settings (the next launch) reads the same theme.
    EXPECT_EQ(Plivon::UserSettings(PlivonTest::settingsStore()).theme(), BuiltInTheme(BuiltInTheme::filmNoir).theme());

    // The font: the sample follows the choice, the preview only the applied family.
    pane.fontPicker()->setCurrentIndex(indexOf(Family::toshibaSat9x16));
    EXPECT_EQ(pane.fontSample()->family(), Family::toshibaSat9x16);
    EXPECT_EQ(pane.preview()->dotFontFamily(), Family::ibmVGA8x14);
    EXPECT_EQ(fontChanged.count(), 0);
    QTest::mouseClick(pane.fontApplyButton(), Qt::LeftButton);
    EXPECT_EQ(stored(Plivon::StoredSettings::dotFontKey).toString(), "PxPlus_ToshibaSat_9x16");
    EXPECT_EQ(harness.uiSettings.dotFontFamily(), Family::toshibaSat9x16);
    EXPECT_EQ(fontChanged.count(), 1);
    EXPECT_EQ(pane.preview()->dotFontFamily(), Family::toshibaSat9x16);

    // Choosing what is stored hides Apply again.
    pane.selectTheme(BuiltInTheme::amber);
    EXPECT_TRUE(pane.themeApplyVisible());
    pane.selectTheme(BuiltInTheme::filmNoir);
    EXPECT_FALSE(pane.themeApplyVisible());
    EXPECT_EQ(themeChanged.count(), 1);
}

TEST_F(AppearancePane, ApplyWritesTheStoreAndNowhereElse)
{
    // The pane over a store of its own: what Apply writes reaches the settings file, but the interface settings,
    // which follow another store, hear of nothing.
    SettingsHarness harness;
    QSignalSpy themeChanged(&harness.uiSettings, &Plivon::UserSettings::themeChanged);
    QSignalSpy fontChanged(&harness.uiSettings, &Plivon::UserSettings::dotFontFamilyChanged);
    Plivon::SettingsStore paneStore;
    AppearanceSettingsView pane(harness.uiSettings, paneStore, 2.0);

    pane.selectTheme(BuiltInTheme::amber);
    pane.applyTheme();
    pane.selectDotMatrixFont(Family::amstradPC);
    pane.applyFont();

    EXPECT_EQ(PlivonTest::settingsStore().theme(), QString("Amber"));
    EXPECT_EQ(PlivonTest::settingsStore().dotFont(), QString("PxPlus_Amstrad_PC"));
    EXPECT_EQ(themeChanged.count(), 0);
    EXPECT_EQ(fontChanged.count(), 0);
    EXPECT_EQ(harness.uiSettings.theme(), BuiltInTheme(BuiltInTheme::lumon).theme());
    EXPECT_EQ(harness.uiSettings.dotFontFamily(), Family::ibmVGA8x14);
}

TEST_F(AppearancePane, ReturnPressesTheApplyOfTheGroupChangedLastAndNeverBoth)
{
    struct Case {
        const char* name;
        std::vector<Group> changes;
        std::vector<std::optional<Group>> presses; // what each Return applies
    };
    const std::vector<Case> cases{
        {"nothing changed", {}, {std::nullopt}},
        {"the font only", {Group::font}, {Group::font, std::nullopt}},
        {"the font, then the theme", {Group::font, Group::theme}, {Group::theme, Group::font, std::nullopt}},
        {"the theme, then the font", {Group::theme, Group::font}, {Group::font, Group::theme, std::nullopt}},
        {"theme, font, theme", {Group::theme, Group::font, Group::theme}, {Group::theme, Group::font}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearAppSettings();
        SettingsHarness harness;
        AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 1.0);
        pane.show();
        pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
        int theme = 0;
        int font = 0;
        for (const Group group : c.changes) {
            if (group == Group::theme) {
                pane.themeList()->setCurrentRow(++theme);
            } else {
                pane.fontPicker()->setCurrentIndex(++font);
            }
        }
        for (const auto& expected : c.presses) {
            const QString storedTheme = stored(Plivon::StoredSettings::themeKey).toString();
            const QString storedFont = stored(Plivon::StoredSettings::dotFontKey).toString();
            EXPECT_EQ(pane.returnTarget(), expected);
            // The button Return presses is the one drawn as the default.
            EXPECT_EQ(pane.fontApplyButton()->isDefault(), expected == Group::font);
            EXPECT_EQ(pane.themeApplyButton()->isDefault(), expected == Group::theme);
            QTest::keyClick(&pane, Qt::Key_Return);
            const bool themeStored = stored(Plivon::StoredSettings::themeKey).toString() != storedTheme;
            const bool fontStored = stored(Plivon::StoredSettings::dotFontKey).toString() != storedFont;
            EXPECT_EQ(themeStored, expected == Group::theme);
            EXPECT_EQ(fontStored, expected == Group::font);
        }
    }
}

// One name per theme: the list names each theme as the View menu's Theme submenu does, by its display name.
TEST_F(AppearancePane, NamesEveryThemeAsTheViewMenuDoes)
{
    SettingsHarness harness;
    QMenuBar menuBar;
    menuBar.addMenu(QStringLiteral("View"));
    Plivon::ViewMenu viewMenu(&menuBar, *harness.playerVM, harness.uiSettings);
    AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 1.0);
    const QList<QAction*> menuItems = viewMenu.themeMenu()->actions();
    ASSERT_EQ(pane.themeList()->count(), menuItems.size());
    for (int row = 0; row < pane.themeList()->count(); ++row) {
        EXPECT_EQ(pane.themeList()->item(row)->text(), menuItems[row]->text());
    }
    EXPECT_EQ(pane.themeList()->item(rowOf(BuiltInTheme::filmNoir))->text(), "Film noir");
    EXPECT_EQ(pane.themeList()->item(rowOf(BuiltInTheme::gadget))->text(), "Gadget");
    EXPECT_EQ(pane.themeList()->item(rowOf(BuiltInTheme::flynn))->text(), "Flynn (from PCalc)");
}

// The pane has room for every theme's name beside the "(Current)" marker: whichever theme is applied, its name is
// shown whole.
TEST_F(AppearancePane, ShowsTheCurrentThemesNameWhole)
{
    SettingsHarness harness;
    for (const double scale : {1.0, 2.0}) {
        for (const BuiltInTheme theme : BuiltInTheme::allCases) {
            SCOPED_TRACE(theme.rawValue() + " at " + std::to_string(scale));
            store(Plivon::StoredSettings::themeKey, QString::fromStdString(theme.rawValue()));
            AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), scale);
            pane.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
            const int row = rowOf(theme);
            EXPECT_EQ(markedThemes(pane), std::vector<std::string>{theme.rawValue() + "|(Current)"});
            EXPECT_EQ(pane.shownThemeName(row), pane.themeList()->item(row)->text());
        }
    }
    // A list too narrow for a name cuts it: the check above can fail.
    store(Plivon::StoredSettings::themeKey, QStringLiteral("Zovoz Idarovev Ozu"));
    AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 1.0);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.themeList()->parentWidget()->setFixedWidth(120);
    QApplication::processEvents();
    EXPECT_NE(pane.shownThemeName(rowOf(BuiltInTheme::lumon)), "Zovoz Idarovev Ozu");
}

// The warning says the dot-matrix effect will not be visible: it shows only where the display really draws no dot
// grid, which is never at the scales screens have (the display's grid shows at scale 1 too).
TEST_F(AppearancePane, WarnsOnlyWhereTheDisplayDrawsNoDotGrid)
{
    SettingsHarness harness;
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(Plivon::DotMatrixMaskViewModifier::drawsDotGrid(scale));
        AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), scale);
        EXPECT_FALSE(pane.showsRetinaWarning());
        EXPECT_EQ(pane.size(), QSize(740, 672));
        EXPECT_EQ(pane.sizeHint(), pane.size());
    }
    // Where device pixels are coarser than the dots, the grid melts into an even film: then the pane warns.
    ASSERT_FALSE(Plivon::DotMatrixMaskViewModifier::drawsDotGrid(0.5));
    AppearanceSettingsView pane(harness.uiSettings, PlivonTest::settingsStore(), 0.5);
    EXPECT_TRUE(pane.showsRetinaWarning());
    EXPECT_EQ(pane.size(), QSize(740, 720));
    pane.setDisplayScale(1.0);
    EXPECT_FALSE(pane.showsRetinaWarning());
    EXPECT_EQ(pane.height(), 672);
}

TEST_F(AppearancePane, TheSampleIsCutIntoDotsOnHighDensityScreens)
{
    // The same sample drawn plain and dotted at ratio 2: the dots keep a part of the plain glyphs' pixels, and
    // nothing outside them.
    const QSizeF size(700, Plivon::DotFontSampleView::height);
    const auto render = [&](bool dotted) {
        QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Plivon::DotFontSampleView::paint(painter, QRectF(QPointF(0, 0), size), Family::ibmVGA8x16, dotted);
        return image;
    };
    const QImage plain = render(false);
    const QImage dotted = render(true);
    int plainLit = 0;
    int dottedLit = 0;
    int outside = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const bool p = qAlpha(plain.pixel(x, y)) > 0;
            const bool d = qAlpha(dotted.pixel(x, y)) > 0;
            plainLit += p;
            dottedLit += d;
            outside += d && !p;
        }
    }
    saveArtifact(dotted, "appearance-sample-dotted@2x");
    EXPECT_GT(plainLit, 2000);
    EXPECT_GT(dottedLit, plainLit / 4);
    EXPECT_LT(dottedLit, plainLit * 3 / 4);
    EXPECT_EQ(outside, 0);
}
