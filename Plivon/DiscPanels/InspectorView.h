#pragma once
// The panel of the "Inspector" tab on the back of the disc card: a scrolling column of sections saying where the
// disc comes from (with a button that shows its files in the file manager), the audio format its files share (with
// the CD audio mark for a disc whose audio can be CD-DA), a warning for a folder of files in CD format (a cue sheet
// would have kept pregaps and chapters; when the folder holds cue sheets, the warning points to them), and the table
// of contents, with a picker for block or frame positions and a button that copies it as plain text.
//
// The panel keeps one state of its own, the position style of the picker (blocks at first); it survives a change of
// disc. Everything else is read again from the disc it is given (and, for a folder disc in CD format, from a listing
// of its folder when the disc is set, never while painting). Its only effects outside are the file manager and
// the clipboard, both through the desktop services.

#include <QScrollArea>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

class QGridLayout;

namespace Plivon {

class DesktopServices;
class PanelImageView;
class PanelText;
class TabularViewWidget;
class ThemedButton;

class InspectorView final : public QScrollArea {
    Q_OBJECT

public:
    using PositionStyle = PlivonKit::AudioDisc::PositionStyle;

    // What the panel shows, as pure functions of the disc.
    /// "1 audio file", "12 audio files" (0 and 1 take the singular).
    static QString fileCountText(size_t count);
    /// The format grid: ("File Format:", the type's long name), ("Sample Rate:", "44100 Hz"), ("Bit Depth:",
    /// "16 bits"), ("Channels:", "2").
    static std::vector<std::pair<QString, QString>> formatRows(const PlivonKit::AudioFileDescription& description);
    /// Whether the warning about a CD rip without a cue sheet is shown: a folder disc whose audio can be CD-DA.
    static bool showsRipWarning(const PlivonKit::AudioDisc& disc);
    /// The files "Show in File Manager" selects: a cue-sheet disc's sheet, then every audio file in disc order.
    static std::vector<PlivonKit::Url> revealedFiles(const PlivonKit::AudioDisc& disc);
    /// The text the copy button puts on the clipboard: the disc's table-of-contents lines in the style (frames for a
    /// disc that cannot be CD-DA), without separator lines, joined by line feeds, none after the last.
    static QString tableOfContentsCopyText(const PlivonKit::AudioDisc& disc, PositionStyle style);

    static constexpr const char* ripWarningText =
        "The audio files in this directory look like a CD rip, but they're missing a Cue Sheet file. As a result, "
        "pregaps and chapters information couldn't be preserved.";
    /// The warning for a folder that holds `cueSheets` cue sheets: ripWarningText for none; otherwise it points to
    /// the sheets the folder does hold rather than calling them missing.
    static QString ripWarningMessage(size_t cueSheets);
    /// The amber of the warning: HSB(43°, 0.6, 0.9).
    static Color ripWarningColor();

    /// `desktop` must outlive the panel.
    InspectorView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, DesktopServices& desktop,
                  PositionStyle positionStyle = PositionStyle::block, QWidget* parent = nullptr);
    ~InspectorView() override;

    const PlivonKit::AudioDisc& disc() const { return *disc_; }
    /// Shows another disc; the position style is kept. A null disc is ignored.
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);

    PositionStyle positionStyle() const { return positionStyle_; }
    /// What the picker does: the table and the copied text follow.
    void setPositionStyle(PositionStyle style);

    /// Shows the disc's files in the file manager.
    void revealInFileManager();
    /// Copies the table of contents in the current style.
    void copyTableOfContents();

    // The parts, for tests.
    ThemedButton* revealButton() const { return revealButton_; }
    ThemedButton* copyButton() const { return copyButton_; }
    /// Hidden for a disc that cannot be CD-DA.
    ThemedSegmentedPicker<PositionStyle>* positionStylePicker() const { return picker_; }
    TabularViewWidget* tableWidget() const { return table_; }
    PanelImageView* sourceIcon() const { return sourceIcon_; }
    PanelText* sourceKindText() const { return sourceKind_; }
    PanelText* fileCountLabel() const { return fileCount_; }
    /// The value texts of the format grid, top to bottom.
    std::vector<QString> formatValues() const;
    /// Hidden for a disc that cannot be CD-DA.
    PanelImageView* cddaMark() const { return cddaMark_; }
    /// Hidden unless showsRipWarning, and until the disc's folder has been listed for its cue sheets (on a worker).
    QWidget* ripWarning() const { return ripWarning_; }
    /// The warning's text: ripWarningMessage for the cue sheets the disc's folder holds.
    PanelText* ripWarningLabel() const { return ripWarningLabel_; }

private:
    void build();
    void refresh();
    void showRipWarning();
    void refreshTable();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    DesktopServices& desktop_;
    PositionStyle positionStyle_;
    uint64_t ripWarningRequest_ = 0; // the listing whose result the warning waits for

    std::vector<PanelText*> titles_;
    ThemedButton* revealButton_ = nullptr;
    ThemedButton* copyButton_ = nullptr;
    ThemedSegmentedPicker<PositionStyle>* picker_ = nullptr;
    QWidget* pickerBox_ = nullptr;
    TabularViewWidget* table_ = nullptr;
    PanelImageView* sourceIcon_ = nullptr;
    PanelText* sourceKind_ = nullptr;
    PanelText* fileCount_ = nullptr;
    std::vector<PanelText*> formatValues_;
    PanelImageView* cddaMark_ = nullptr;
    QWidget* cddaBox_ = nullptr;
    QWidget* ripWarning_ = nullptr;
    PanelText* ripWarningLabel_ = nullptr;
};

} // namespace Plivon
