// The inspector on real discs from generated cue sheets and folders: the source and format sections, the CD audio
// mark and the rip warning per kind of disc, the reveal (cue sheet first, then the files; the files alone for a
// folder) and the copied table of contents, both through the recording desktop services, and the position style
// kept across tabs and discs.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>
#include <QThreadPool>

#include <string>
#include <vector>

#include "Plivon/Controls/TabularViewWidget.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/InspectorView.h"
#include "Plivon/DiscPanels/PanelImageView.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/DiscPanelsTestSupport.h"
#include "tests/Plivon/DiscPanels/HeldListing.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/app/AppTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

namespace {

using Plivon::InspectorView;
using PlivonKit::AudioDisc;
using PlivonKit::Url;
using Style = AudioDisc::PositionStyle;
using namespace PlivonTest;
using PanelImage = Plivon::PanelImageView::Image;

// Sizes the button to its hint before clicking, so the centre point (half its width and height)
// lies on the button even when it was never laid out or shown.
void clickButton(Plivon::ThemedButton& button)
{
    button.resize(button.sizeHint());
    click(button, QPointF(button.width() / 2.0, button.height() / 2.0));
}

/// The core's lines joined as the clipboard should hold them.
QString joined(const std::vector<std::string>& lines)
{
    // Joins with '\n' only between lines, so the result has no trailing newline; the copy tests
    // compare whole clipboard texts against it.
    QStringList texts;
    for (const auto& line : lines) {
        texts.push_back(QString::fromStdString(line));
    }
    return texts.join('\n');
}

TEST(Inspector, FileCountAndFormatTexts)
{
    // Zero takes the singular form; only counts above one get the plural ending.
    EXPECT_EQ(InspectorView::fileCountText(0), "0 audio file");
    EXPECT_EQ(InspectorView::fileCountText(1), "1 audio file");
    EXPECT_EQ(InspectorView::fileCountText(2), "2 audio files");
    EXPECT_EQ(InspectorView::fileCountText(12), "12 audio files");

    using Rows = std::vector<std::pair<QString, QString>>;
    // The rows come in a fixed order (format, rate, depth, channels), which the loop below relies
    // on when it reads them by index.
    EXPECT_EQ(InspectorView::formatRows({PlivonKit::AudioFileType::flac, 16, 2, 44100.0}),
              (Rows{{"File Format:", "FLAC (Free Lossless Audio Codec)"},
                    {"Sample Rate:", "44100 Hz"},
                    {"Bit Depth:", "16 bits"},
                    {"Channels:", "2"}}));
    const struct {
        PlivonKit::AudioFileDescription description;
        QString format, rate, depth, channels;
    } cases[] = {
        {{PlivonKit::AudioFileType::wave, 24, 6, 96000.0}, "WAVE (Waveform Audio File Format)", "96000 Hz", "24 bits",
         "6"},
        {{PlivonKit::AudioFileType::aiff, 8, 1, 22050.0}, "AIFF (Audio Interchange File Format)", "22050 Hz", "8 bits",
         "1"},
        // A rate with a fraction is truncated.
        {{PlivonKit::AudioFileType::raw, 32, 2, 44099.9}, "Raw File (Unformatted Raw PCM data)", "44099 Hz",
         "32 bits", "2"},
    };
    // Each case checks only the values; the labels were already fixed by the FLAC case above.
    for (const auto& c : cases) {
        const Rows rows = InspectorView::formatRows(c.description);
        EXPECT_EQ(rows[0].second, c.format);
        EXPECT_EQ(rows[1].second, c.rate);
        EXPECT_EQ(rows[2].second, c.depth);
        EXPECT_EQ(rows[3].second, c.channels);
    }
}

TEST(Inspector, SectionsPerKindOfDisc)
{
    // Each disc gets its own temporary folder: a cue sheet and a folder at CD rate, then a folder
    // written at 48000 Hz.
    TempDir folder;
    const auto cueCDDA = cueSheetDisc(writePregapCueSheet(folder));
    TempDir folders;
    const auto folderCDDA = folderDisc(writeAudioFolder(folders));
    TempDir other;
    const auto folder48k = folderDisc(writeAudioFolder(other, 48000));
    // A cue-sheet disc built in memory from one file of 48000 frames at 48000 Hz, so it cannot be
    // CD-DA.
    const auto cue48k = std::make_shared<const AudioDisc>(
        makeDisc({.fileLengths = {48000}, .cues = {{0, 0, 1}},
                  .description = {PlivonKit::AudioFileType::flac, 16, 2, 48000.0}}));

    // Per kind: the cue icon only for cue sheets, the CD audio mark and the picker only for the
    // CD-rate discs, and the rip warning only for the CD-rate folder.
    const struct {
        const char* name;
        std::shared_ptr<const AudioDisc> disc;
        QString kind, count;
        bool cueIcon, mark, warning, picker;
    } cases[] = {
        {"cue sheet, CD-DA", cueCDDA, "Cue Sheet", "2 audio files", true, true, false, true},
        {"folder, CD-DA", folderCDDA, "Folder", "2 audio files", false, true, true, true},
        {"folder, 48 kHz", folder48k, "Folder", "2 audio files", false, false, false, false},
        {"cue sheet, 48 kHz", cue48k, "Cue Sheet", "1 audio file", true, false, false, false},
    };
    // One recording desktop serves every inspector; these cases click nothing, so it records
    // nothing.
    RecordingDesktopServices desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InspectorView inspector(c.disc, defaultTheme(), desktop);
        EXPECT_EQ(inspector.sourceKindText()->text(), c.kind);
        EXPECT_EQ(inspector.fileCountLabel()->text(), c.count);
        const PanelImage expectedIcon = c.cueIcon ? PanelImage(Plivon::DiscPanelImage::plivonCD)
                                                  : PanelImage(std::string("folder"));
        EXPECT_EQ(inspector.sourceIcon()->image(), expectedIcon);
        // The mark counts as shown only when neither it nor its parent is hidden, since hiding
        // either keeps it off screen.
        EXPECT_EQ(!inspector.cddaMark()->isHidden() && !inspector.cddaMark()->parentWidget()->isHidden(), c.mark);
        if (c.warning) {
            // The warning waits on a folder listing run in the thread pool, so it is awaited for
            // up to 30 s rather than read at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.ripWarning()->isHidden(); }, 30000));
        } else {
            QTest::qWait(50); // a listing would have come back by now
            EXPECT_TRUE(inspector.ripWarning()->isHidden());
        }
        // The picker is judged by its parent widget, which is hidden for discs that cannot be
        // CD-DA.
        EXPECT_EQ(!inspector.positionStylePicker()->parentWidget()->isHidden(), c.picker);
        // The static check must agree with what the widget showed, and the first format value must
        // be the core's long name for the file type.
        EXPECT_EQ(InspectorView::showsRipWarning(*c.disc), c.warning);
        EXPECT_EQ(inspector.formatValues().at(0).toStdString(),
                  std::string(PlivonKit::longName(c.disc->fileDescription().fileType)));
    }
    // HSB with the hue as a fraction of a turn: 43/360 is about 0.119.
    EXPECT_EQ(InspectorView::ripWarningColor(), Plivon::Color::hsb(43.0 / 360.0, 0.6, 0.9));
}

TEST(Inspector, TheRipWarningNeverCallsACueSheetMissingThatIsThere)
{
    // Each case writes its cue sheets into a CD-rate folder; the expected words follow the number
    // of sheets, and the ".CUE" name shows that an upper-case extension is counted too.
    const struct {
        const char* name;
        std::vector<std::string> sheets;
        QString text;
    } cases[] = {
        {"none", {}, InspectorView::ripWarningText},
        {"one", {"Album.cue"},
         "The audio files in this directory look like a CD rip, and the directory holds a Cue Sheet file. Open the "
         "Cue Sheet instead to preserve pregaps and chapters information."},
        {"two, one in capitals", {"Album.cue", "Album (alternate).CUE"},
         "The audio files in this directory look like a CD rip, and the directory holds 2 Cue Sheet files. Open one "
         "of them instead to preserve pregaps and chapters information."},
    };
    RecordingDesktopServices desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folders;
        const auto path = writeAudioFolder(folders);
        for (const auto& sheet : c.sheets) {
            folders.write("Album/" + sheet, "FILE \"01 First.wav\" WAVE\n");
        }
        InspectorView inspector(folderDisc(path), defaultTheme(), desktop);
        // Even with no sheet the warning shows, because the folder is CD-rate; only its words
        // change with the count.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.ripWarning()->isHidden(); }, 30000));
        EXPECT_EQ(inspector.ripWarningLabel()->text(), c.text);
        // The static message for the same count must match the label word for word.
        EXPECT_EQ(InspectorView::ripWarningMessage(c.sheets.size()), c.text);
    }
    // Neither a single sheet nor several produce a message containing that word.
    EXPECT_FALSE(InspectorView::ripWarningMessage(1).contains("missing"));
    EXPECT_FALSE(InspectorView::ripWarningMessage(3).contains("missing"));
}

TEST(Inspector, RevealSelectsTheCueSheetThenTheFiles)
{
    TempDir folder;
    const auto sheet = writePregapCueSheet(folder);
    const auto cue = cueSheetDisc(sheet);
    TempDir folders;
    const auto album = writeAudioFolder(folders);
    const auto folderAlbum = folderDisc(album);

    RecordingDesktopServices desktop;
    InspectorView cueInspector(cue, defaultTheme(), desktop);
    EXPECT_EQ(cueInspector.revealButton()->toolTip(), "Show in File Manager");
    // Clicks on two inspectors that share one desktop, cue sheet first, so the recorded reveals
    // come in that order.
    clickButton(*cueInspector.revealButton());
    InspectorView folderInspector(folderAlbum, defaultTheme(), desktop);
    clickButton(*folderInspector.revealButton());

    // Each click records one reveal with its list of selected files: for the cue sheet, the sheet
    // and then its audio files; for the folder, only its audio files.
    ASSERT_EQ(desktop.revealedFiles.size(), 2u);
    EXPECT_EQ(desktop.revealedFiles[0],
              (std::vector<Url>{Url::fileURL(sheet.string(), false), Url::fileURL((folder / "one.wav").string(), false),
                                Url::fileURL((folder / "two.wav").string(), false)}));
    // The folder itself is not selected.
    EXPECT_EQ(desktop.revealedFiles[1],
              (std::vector<Url>{Url::fileURL((album / "01 First.wav").string(), false),
                                Url::fileURL((album / "02 Second.wav").string(), false)}));
    // Revealing wrote nothing to the clipboard.
    EXPECT_TRUE(desktop.clipboardTexts.empty());
}

TEST(Inspector, CopiesTheCoreTableOfContentsInTheChosenStyle)
{
    TempDir folder;
    const auto disc = cueSheetDisc(writePregapCueSheet(folder));
    RecordingDesktopServices desktop;
    // A fresh inspector starts in blocks, and its picker offers exactly two styles, blocks first.
    InspectorView inspector(disc, defaultTheme(), desktop);
    EXPECT_EQ(inspector.copyButton()->toolTip(), "Copy TOC as ASCII text");
    EXPECT_EQ(inspector.positionStyle(), Style::block);
    auto& picker = *inspector.positionStylePicker();
    ASSERT_EQ(picker.options().size(), 2u);
    EXPECT_EQ(picker.options()[0].label, "Blocks (i.e. Sectors)");
    EXPECT_EQ(picker.options()[1].label, "Frames");

    // One copy in blocks; then the second segment selects frames, which also relabels the table's
    // group row; then a second copy.
    clickButton(*inspector.copyButton());
    clickSegment(picker, 1);
    EXPECT_EQ(inspector.positionStyle(), Style::frame);
    EXPECT_EQ(inspector.tableWidget()->table().auxiliaryRows().at(0).cells.at(0).value, "Frame");
    clickButton(*inspector.copyButton());

    // Two copies give two texts, each equal to the core's own text for its style, joined line by
    // line.
    ASSERT_EQ(desktop.clipboardTexts.size(), 2u);
    EXPECT_EQ(desktop.clipboardTexts[0], joined(disc->tableOfContentsText(Style::block, false)));
    EXPECT_EQ(desktop.clipboardTexts[1], joined(disc->tableOfContentsText(Style::frame, false)));
    for (const QString& text : desktop.clipboardTexts) {
        EXPECT_FALSE(text.endsWith('\n'));
        // Three heading lines and five cue lines, no separators between tracks.
        EXPECT_EQ(text.count('\n'), 7);
    }
    // The headings name the unit, which tells the two copies apart.
    EXPECT_TRUE(desktop.clipboardTexts[0].contains("Block"));
    EXPECT_TRUE(desktop.clipboardTexts[1].contains("Frame"));
}

TEST(Inspector, DiscThatCannotBeCDDACopiesFrames)
{
    TempDir other;
    // A folder written at 48000 Hz cannot be CD-DA.
    const auto disc = folderDisc(writeAudioFolder(other, 48000));
    RecordingDesktopServices desktop;
    InspectorView inspector(disc, defaultTheme(), desktop);
    // The style stays "blocks" (no picker to change it); table and copy are in frames.
    EXPECT_EQ(inspector.positionStyle(), Style::block);
    EXPECT_EQ(inspector.tableWidget()->table().auxiliaryRows().at(0).cells.at(0).value, "Frame");
    // Copies through the method instead of a button click; the result must be the core's frame
    // text even though the stored style is blocks.
    inspector.copyTableOfContents();
    ASSERT_EQ(desktop.clipboardTexts.size(), 1u);
    EXPECT_EQ(desktop.clipboardTexts[0], joined(disc->tableOfContentsText(Style::frame, false)));
}

TEST(Inspector, PositionStyleSurvivesAChangeOfDisc)
{
    TempDir folder;
    const auto first = cueSheetDisc(writePregapCueSheet(folder));
    TempDir folders;
    const auto second = folderDisc(writeAudioFolder(folders));
    RecordingDesktopServices desktop;
    InspectorView inspector(first, defaultTheme(), desktop);
    // Frames are set on a cue-sheet disc before a folder disc is swapped in; the style and the
    // picker's selection must carry over while the disc's own sections update.
    inspector.setPositionStyle(Style::frame);
    inspector.setDisc(second);
    EXPECT_EQ(inspector.positionStyle(), Style::frame);
    EXPECT_EQ(inspector.positionStylePicker()->selection(), Style::frame);
    EXPECT_EQ(inspector.sourceKindText()->text(), "Folder");
    // Two rows for the new folder disc, not the cue sheet's five.
    EXPECT_EQ(inspector.tableWidget()->table().data().size(), 2u);
    // The new folder's own listing still runs after the swap, so its warning appears later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.ripWarning()->isHidden(); }, 30000));
}

TEST(Inspector, AFolderWhoseListingHangsHoldsUpNothing)
{
    // The warning counts the cue sheets in the disc's folder; on a share that stopped answering the listing waits
    // for as long as a read does. The panel shows at once, the warning once the listing is back, and a listing that
    // comes back after another disc went in is not that disc's.
    TempDir folders;
    // The held disc's folder holds one cue sheet and the other disc's folder none, so the
    // warning's words show whose listing set them.
    const auto path = writeAudioFolder(folders);
    folders.write("Album/Album.cue", "FILE \"01 First.wav\" WAVE\n");
    const auto disc = folderDisc(path);
    TempDir other;
    const auto otherDisc = folderDisc(writeAudioFolder(other));
    RecordingDesktopServices desktop;
    // Runs once keeping the disc and once swapping it while the listing is held; each pass arms a
    // new hold, because a hold covers only the next listing of that folder name.
    for (const bool changeDisc : {false, true}) {
        SCOPED_TRACE(changeDisc ? "another disc meanwhile" : "the same disc");
        plivonTestHoldNextListing(path.filename().c_str());
        InspectorView inspector(disc, defaultTheme(), desktop);
        // Waits until the listing is actually stopped inside opendir(), so the checks below run
        // while it hangs.
        ASSERT_TRUE(plivonTestWaitUntilListingHeld(30));
        EXPECT_EQ(inspector.sourceKindText()->text(), "Folder");
        EXPECT_TRUE(inspector.ripWarning()->isHidden()) << "not before its words are known";
        if (changeDisc) {
            // The hold was spent on the first disc's listing, so the other disc's listing runs
            // freely.
            inspector.setDisc(otherDisc);
            // The new disc's listing comes back while the old one still hangs, so the old one's result comes last.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.ripWarning()->isHidden(); }, 30000));
        }
        // A zero return means the listing was still waiting when it was released, so everything
        // above happened while it hung.
        EXPECT_FALSE(plivonTestReleaseListing()) << "the panel waited for the listing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !inspector.ripWarning()->isHidden(); }, 30000));
        // After the swap the words are those for the other folder's count of zero; the held
        // listing's count of one must not replace them.
        EXPECT_EQ(inspector.ripWarningLabel()->text(), InspectorView::ripWarningMessage(changeDisc ? 0 : 1));
        QThreadPool::globalInstance()->waitForDone(30000); // every listing back, its result on its way
        // A short wait gives any result still on its way time to arrive before the recheck.
        QTest::qWait(20);
        // Once every result has arrived, the words must be unchanged.
        EXPECT_EQ(inspector.ripWarningLabel()->text(), InspectorView::ripWarningMessage(changeDisc ? 0 : 1));
    }
}

} // namespace
