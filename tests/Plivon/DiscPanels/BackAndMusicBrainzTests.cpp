// The card's back and its MusicBrainz panel: the tabs and their raw values, which tabs exist per disc, switching by
// visibility with each panel keeping its state, the fall-back to the Inspector for a disc without the other tabs,
// and the MusicBrainz link (hover, pointer, the page opened through the recording desktop services, and addresses
// refused for identifiers that are not well formed).

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>

#include <string>
#include <vector>

#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/InspectorView.h"
#include "Plivon/DiscPanels/MusicBrainzView.h"
#include "Plivon/DiscPanels/PanelImageView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/DiscPanelsTestSupport.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace {

using Plivon::DiscInfoBackView;
using Plivon::MusicBrainzView;
using PlivonKit::AudioDisc;
using Tab = DiscInfoBackView::CustomTab;
using namespace PlivonTest;

std::shared_ptr<const AudioDisc> disc48k()
{
    return std::make_shared<const AudioDisc>(makeDisc({.fileLengths = {48000},
                                                       .cues = {{0, 0, 1}},
                                                       .description = {PlivonKit::AudioFileType::flac, 16, 2, 48000.0}}));
}

TEST(DiscInfoBack, TabRawValues)
{
    const struct {
        Tab tab;
        const char* raw;
    } tabs[] = {{Tab::inspector, "Inspector"}, {Tab::musicBrainz, "MusicBrainz"}, {Tab::accurateRip, "AccurateRip"}};
    for (const auto& [tab, raw] : tabs) {
        EXPECT_EQ(DiscInfoBackView::rawValue(tab), raw);
        EXPECT_EQ(DiscInfoBackView::tabFromRawValue(raw), tab);
        EXPECT_EQ(std::hash<Tab>()(tab), std::hash<std::string_view>()(raw));
    }
    for (const char* text : {"inspector", "Musicbrainz", "", " Inspector", "AccurateRip "}) {
        EXPECT_EQ(DiscInfoBackView::tabFromRawValue(text), std::nullopt) << text;
    }
}

TEST(DiscInfoBack, TabsExistPerCanBeCDDA)
{
    TempDir folder;
    const auto cue = cueSheetDisc(writePregapCueSheet(folder));
    TempDir folders;
    const auto cddaFolder = folderDisc(writeAudioFolder(folders));
    const struct {
        const char* name;
        std::shared_ptr<const AudioDisc> disc;
        bool cdda;
        bool identified;
    } cases[] = {
        {"cue sheet, CD-DA", cue, true, true},
        // A folder in CD format gets every tab, but no identification: an empty MusicBrainz panel.
        {"folder, CD-DA", cddaFolder, true, false},
        {"48 kHz", disc48k(), false, false},
    };
    RecordingDesktopServices desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiscInfoBackView back(c.disc, defaultTheme(), desktop);
        back.resize(720, 480);
        back.show();
        for (Tab tab : {Tab::inspector, Tab::musicBrainz, Tab::accurateRip}) {
            EXPECT_EQ(DiscInfoBackView::tabExists(tab, *c.disc), tab == Tab::inspector || c.cdda);
        }
        EXPECT_EQ(back.tabPicker() != nullptr, c.cdda);
        EXPECT_EQ(back.musicBrainz() != nullptr, c.cdda);
        EXPECT_EQ(back.accurateRip() != nullptr, c.cdda);
        EXPECT_EQ(back.visiblePanel(), back.inspector());
        EXPECT_EQ(back.selectedTab(), Tab::inspector);
        if (back.tabPicker()) {
            std::vector<std::pair<QString, Tab>> options;
            for (const auto& option : back.tabPicker()->options()) {
                options.emplace_back(option.label, option.value);
            }
            EXPECT_EQ(options, (std::vector<std::pair<QString, Tab>>{
                                   {"Inspector", Tab::inspector},
                                   {"MusicBrainz", Tab::musicBrainz},
                                   {"AccurateRip", Tab::accurateRip}}));
            EXPECT_EQ(back.tabPicker()->controlSize(), Plivon::ThemeControlSize::regular);
            EXPECT_EQ(back.musicBrainz()->link()->isHidden(), !c.identified);
        }
        // With or without the picker, the inspector starts at the same height.
        EXPECT_EQ(back.inspector()->mapTo(&back, QPoint(0, 0)).y(), DiscInfoBackView::tabBarHeight);
    }
}

TEST(DiscInfoBack, SwitchingTabsKeepsEachPanelsState)
{
    TempDir folder;
    const auto disc = cueSheetDisc(writePregapCueSheet(folder));
    RecordingDesktopServices desktop;
    DiscInfoBackView back(disc, defaultTheme(), desktop);
    back.resize(720, 480);
    QSignalSpy changes(&back, &DiscInfoBackView::selectedTabChanged);
    back.inspector()->setPositionStyle(AudioDisc::PositionStyle::frame);

    clickSegment(*back.tabPicker(), 2);
    EXPECT_EQ(back.selectedTab(), Tab::accurateRip);
    EXPECT_EQ(back.visiblePanel(), back.accurateRip());
    // Hidden panels take no input.
    EXPECT_TRUE(back.inspector()->isHidden());
    EXPECT_TRUE(back.musicBrainz()->isHidden());
    clickSegment(*back.tabPicker(), 1);
    EXPECT_EQ(back.visiblePanel(), back.musicBrainz());
    clickSegment(*back.tabPicker(), 0);
    EXPECT_EQ(back.visiblePanel(), back.inspector());
    EXPECT_FALSE(back.inspector()->isHidden());
    EXPECT_EQ(back.inspector()->positionStyle(), AudioDisc::PositionStyle::frame);
    EXPECT_EQ(changes.count(), 3);
    // Pressing the selected segment again changes nothing.
    clickSegment(*back.tabPicker(), 0);
    EXPECT_EQ(changes.count(), 3);
}

TEST(DiscInfoBack, ATabWithoutPanelForTheNewDiscFallsBackToTheInspector)
{
    TempDir folder;
    const auto cue = cueSheetDisc(writePregapCueSheet(folder));
    TempDir other;
    const auto second = cueSheetDisc(writePregapCueSheet(other));
    RecordingDesktopServices desktop;
    DiscInfoBackView back(cue, defaultTheme(), desktop);
    back.resize(720, 480);

    // Between two CD-DA discs the selection and the panels stay.
    back.setSelectedTab(Tab::musicBrainz);
    MusicBrainzView* musicBrainz = back.musicBrainz();
    back.setDisc(second);
    EXPECT_EQ(back.selectedTab(), Tab::musicBrainz);
    EXPECT_EQ(back.musicBrainz(), musicBrainz);
    EXPECT_EQ(back.visiblePanel(), musicBrainz);
    EXPECT_EQ(&back.musicBrainz()->disc(), second.get());

    // A disc without the MusicBrainz tab shows the Inspector, and the selection says so.
    QSignalSpy changes(&back, &DiscInfoBackView::selectedTabChanged);
    back.setSelectedTab(Tab::accurateRip);
    changes.clear();
    back.setDisc(disc48k());
    EXPECT_EQ(back.selectedTab(), Tab::inspector);
    EXPECT_EQ(back.visiblePanel(), back.inspector());
    EXPECT_FALSE(back.inspector()->isHidden());
    EXPECT_EQ(back.tabPicker(), nullptr);
    EXPECT_EQ(changes.count(), 1);
    // Nor can it be selected while that disc is shown.
    back.setSelectedTab(Tab::musicBrainz);
    EXPECT_EQ(back.selectedTab(), Tab::inspector);

    // Back to a CD-DA disc: the picker returns with the Inspector selected.
    back.setDisc(cue);
    ASSERT_NE(back.tabPicker(), nullptr);
    EXPECT_EQ(back.tabPicker()->selection(), Tab::inspector);
    EXPECT_EQ(back.visiblePanel(), back.inspector());
    EXPECT_NE(back.musicBrainz(), nullptr);
}

TEST(MusicBrainz, PageAddressOnlyForWellFormedIdentifiers)
{
    const std::string id = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
    ASSERT_EQ(id.size(), 28u);
    EXPECT_EQ(MusicBrainzView::pageURL(id), QUrl("https://musicbrainz.org/cdtoc/" + QString::fromStdString(id)));
    EXPECT_EQ(MusicBrainzView::pageURL("abcdefghijklmnopqrstuvwxyz._"),
              QUrl("https://musicbrainz.org/cdtoc/abcdefghijklmnopqrstuvwxyz._"));
    for (const std::string& bad : {
             std::string(),
             id.substr(0, 27),                         // too short
             id + "A",                                 // too long
             std::string("49HHV7Eb8UKF3aQiNmu1GR8vKT/-"), // a path separator
             std::string("49HHV7Eb8UKF3aQiNmu1GR8vK?x="), // a query
             std::string("49HHV7Eb8UKF3aQiNmu1GR8vKT+="), // plain Base64, not the web-safe form
             std::string("49HHV7Eb8UKF3aQiNmu1GR8v%2F-"), // an escape
             std::string("49HHV7Eb8UKF3aQiNmu1GR8vKT@-"),
             std::string("49HHV7Eb8UKF3aQiNmu1GR8v\xc3\xa9-."), // 28 bytes, not 28 letters
             std::string("49HHV7Eb8UKF3aQiNmu1GR8vKT \n"),
         }) {
        EXPECT_EQ(MusicBrainzView::pageURL(bad), std::nullopt) << bad;
    }
}

TEST(MusicBrainz, ClickOpensTheDiscsPage)
{
    TempDir folder;
    const auto disc = cueSheetDisc(writePregapCueSheet(folder));
    ASSERT_TRUE(disc->identification());
    const std::string id = disc->identification()->musicBrainz;
    RecordingDesktopServices desktop;
    MusicBrainzView view(disc, defaultTheme(), desktop);
    view.resize(720, 400);
    auto& link = *view.link();
    EXPECT_FALSE(link.isHidden());
    EXPECT_FALSE(view.logo()->isHidden());
    EXPECT_EQ(link.text(), QString::fromStdString(id));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    // Hover turns the link from blue to the hover red and back.
    EXPECT_EQ(link.color(), Plivon::Color::Link::normal);
    QEnterEvent enter(QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)), link.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.isHovered());
    EXPECT_EQ(link.color(), Plivon::Color::Link::hovered);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.color(), Plivon::Color::Link::normal);

    click(link, QPointF(link.width() / 2.0, link.height() / 2.0));
    ASSERT_EQ(desktop.openedURLs.size(), 1u);
    EXPECT_EQ(desktop.openedURLs[0].toString(), QString::fromStdString("https://musicbrainz.org/cdtoc/" + id));
    // A press released outside the link opens nothing.
    sendMouse(link, QEvent::MouseButtonPress, QPointF(2, 2));
    sendMouse(link, QEvent::MouseButtonRelease, QPointF(-20, 2));
    EXPECT_EQ(desktop.openedURLs.size(), 1u);
}

TEST(MusicBrainz, DiscWithoutIdentificationShowsNothing)
{
    TempDir folders;
    const auto disc = folderDisc(writeAudioFolder(folders));
    ASSERT_TRUE(disc->canBeCDDA());
    ASSERT_FALSE(disc->identification());
    RecordingDesktopServices desktop;
    MusicBrainzView view(disc, defaultTheme(), desktop);
    EXPECT_TRUE(view.link()->isHidden());
    EXPECT_TRUE(view.logo()->isHidden());
    view.openMusicBrainzPage();
    EXPECT_TRUE(desktop.openedURLs.empty());
    EXPECT_TRUE(desktop.calls.empty());
}

} // namespace
