// The interface settings: the stored theme and dot font read at creation and followed in the store, and the
// brightness steps.

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "tests/Plivon/ViewModel/ViewModelTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::BuiltInTheme;
using Plivon::DotFont;
using Plivon::UserSettings;

TEST(UserSettings, StoredThemeAndDotFont)
{
    struct Row {
        const char* name;
        std::string file;
        BuiltInTheme theme;
        DotFont::Family family;
    };
    const std::vector<Row> rows = {
        {"nothing stored", "", BuiltInTheme::lumon, DotFont::Family::ibmVGA8x14},
        {"exact names", "[General]\nTheme=Amber\nDotFont=PxPlus_IBM_CGAthin\n", BuiltInTheme::amber,
         DotFont::Family::ibmCGAThin},
        {"names with brackets and spaces", "[General]\nTheme=Apple ][\nDotFont=PxPlus_Rainbow100_re.132\n",
         BuiltInTheme::appleII, DotFont::Family::rainbow100re132},
        {"the default theme by name", "[General]\nTheme=Zovoz Idarovev Ozu\n", BuiltInTheme::lumon,
         DotFont::Family::ibmVGA8x14},
        {"other letter case", "[General]\nTheme=amber\nDotFont=pxplus_ibm_cgathin\n", BuiltInTheme::lumon,
         DotFont::Family::ibmVGA8x14},
        {"other spacing", "[General]\nTheme=\" Amber\"\nDotFont=\"PxPlus_IBM_CGAthin \"\n", BuiltInTheme::lumon,
         DotFont::Family::ibmVGA8x14},
        {"display names of fonts, theme names that are not display names",
         "[General]\nTheme=Film Noir\nDotFont=IBM CGA thin\n", BuiltInTheme::lumon, DotFont::Family::ibmVGA8x14},
        {"wrong types", "[General]\nTheme=Amber, Beach\nDotFont=@ByteArray(PxPlus_IBM_CGAthin)\n",
         BuiltInTheme::lumon, DotFont::Family::ibmVGA8x14},
    };
    for (const auto& row : rows) {
        writeSettingsFile(row.file);
        UserSettings settings{PlivonTest::settingsStore()};
        EXPECT_EQ(settings.theme(), row.theme.theme()) << row.name;
        EXPECT_EQ(settings.dotFontFamily(), row.family) << row.name;
        EXPECT_EQ(settings.displayBrightness(), 1.0) << row.name;
        EXPECT_EQ(settings.displayHeight(), 274.0);
        EXPECT_EQ(settings.displayFullViewHeight(), 512.0);
    }

    // What the Appearance pane writes through QSettings reads back.
    clearSettings();
    {
        QSettings stored("Plivon", "Plivon");
        stored.setValue("Theme", "Winamp");
        stored.setValue("DotFont", "PxPlus_ToshibaTxL2_8x16");
    }
    UserSettings settings{PlivonTest::settingsStore()};
    EXPECT_EQ(settings.theme(), BuiltInTheme(BuiltInTheme::winamp).theme());
    EXPECT_EQ(settings.dotFontFamily(), DotFont::Family::toshibaTxL2);
    // The store itself never writes.
    settings.setDotFontFamily(DotFont::Family::amstradPC);
    EXPECT_EQ(QSettings("Plivon", "Plivon").value("DotFont").toString(), "PxPlus_ToshibaTxL2_8x16");
    clearSettings();
}

TEST(UserSettings, FollowTheThemeAndDotFontWrittenToTheStore)
{
    clearSettings();
    Plivon::SettingsStore& store = PlivonTest::settingsStore();
    UserSettings settings{store};
    SignalCounts counts;
    counts.watch(settings);

    struct Step {
        const char* name;
        std::function<void()> write;
        BuiltInTheme theme;
        DotFont::Family family;
        Counts counts;
    };
    const std::vector<Step> steps = {
        {"a theme", [&] { store.setTheme("Amber"); }, BuiltInTheme::amber, DotFont::Family::ibmVGA8x14,
         {{"theme", 1}}},
        {"a font", [&] { store.setDotFont("PxPlus_IBM_CGAthin"); }, BuiltInTheme::amber,
         DotFont::Family::ibmCGAThin, {{"dotFontFamily", 1}}},
        {"names that name nothing",
         [&] {
             store.setTheme("amber");
             store.setDotFont("IBM CGA thin");
         },
         BuiltInTheme::lumon, DotFont::Family::ibmVGA8x14, {{"theme", 1}, {"dotFontFamily", 1}}},
        // Chosen from the View menu, which stores nothing: kept until the store changes.
        {"the menu's choice",
         [&] {
             settings.setTheme(BuiltInTheme(BuiltInTheme::vhs).theme());
             store.setTheme("amber");
         },
         BuiltInTheme::vhs, DotFont::Family::ibmVGA8x14, {{"theme", 1}}},
        {"a theme after the menu's", [&] { store.setTheme("Winamp"); }, BuiltInTheme::winamp,
         DotFont::Family::ibmVGA8x14, {{"theme", 1}}},
    };
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(settings.theme(), step.theme.theme()) << step.name;
        EXPECT_EQ(settings.dotFontFamily(), step.family) << step.name;
        EXPECT_EQ(counts.take(), step.counts) << step.name;
    }
    clearSettings();
}

TEST(UserSettings, ThemeAndFontNotifyOnlyOnAChange)
{
    clearSettings();
    UserSettings settings{PlivonTest::settingsStore()};
    SignalCounts counts;
    counts.watch(settings);

    settings.setTheme(BuiltInTheme(BuiltInTheme::lumon).theme());
    settings.setDotFontFamily(DotFont::Family::ibmVGA8x14);
    EXPECT_EQ(counts.take(), Counts{});

    settings.setTheme(BuiltInTheme(BuiltInTheme::vhs).theme());
    EXPECT_EQ(counts.take(), (Counts{{"theme", 1}}));
    // A copy that differs in one field is a different theme.
    Plivon::Theme changed = settings.theme();
    changed.overallBlur += 1;
    settings.setTheme(changed);
    settings.setTheme(changed);
    EXPECT_EQ(counts.take(), (Counts{{"theme", 1}}));
    EXPECT_EQ(settings.theme(), changed);

    settings.setDotFontFamily(DotFont::Family::toshibaSat9x16);
    settings.setDotFontFamily(DotFont::Family::toshibaSat9x16);
    EXPECT_EQ(counts.take(), (Counts{{"dotFontFamily", 1}}));
}

TEST(UserSettings, Brightness)
{
    clearSettings();
    UserSettings settings{PlivonTest::settingsStore()};
    SignalCounts counts;
    counts.watch(settings);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    enum Action { set, dim, brighten };
    struct Step {
        Action action;
        double value; // the value set, or the brightness before a dim or brighten (set first, uncounted)
        double after;
        int signals;
    };
    const std::vector<Step> steps = {
        {set, 1.0, 1.0, 0},
        {set, 0.05, 0.1, 1},
        {set, 0.0, 0.1, 0},
        {set, 1.5, 1.0, 1},
        {set, 0.7, 0.7, 1},
        {set, nan, 0.7, 0},
        {set, -infinity, 0.1, 1},
        {set, infinity, 1.0, 1},
        // From 1.0 down: 0.5, 0.25, then nothing.
        {dim, 1.0, 0.5, 1},
        {dim, 0.5, 0.25, 1},
        {dim, 0.25, 0.25, 0},
        // From 0.25 up: 0.5, 1.0, then nothing.
        {brighten, 0.25, 0.5, 1},
        {brighten, 0.5, 1.0, 1},
        {brighten, 1.0, 1.0, 0},
        // Below the lowest level only a direct setting raises it.
        {brighten, 0.1, 0.1, 0},
        {dim, 0.1, 0.1, 0},
        {brighten, 0.2499, 0.2499, 0},
        // Between the levels: to the next level in the chosen direction.
        {dim, 0.3, 0.25, 1},
        {brighten, 0.3, 0.5, 1},
        {dim, 0.7, 0.5, 1},
        {brighten, 0.7, 1.0, 1},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        switch (step.action) {
        case set:
            settings.setDisplayBrightness(step.value);
            break;
        case dim:
        case brighten:
            settings.setDisplayBrightness(step.value);
            ASSERT_EQ(settings.displayBrightness(), step.value) << i;
            counts.take();
            step.action == dim ? settings.dimDisplay() : settings.brightenDisplay();
            break;
        }
        EXPECT_EQ(settings.displayBrightness(), step.after) << i;
        EXPECT_EQ(counts.take()["displayBrightness"], step.signals) << i;
    }
}
