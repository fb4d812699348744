#pragma once
// The panel of the "MusicBrainz" tab on the back of the disc card: the MusicBrainz logo over the disc's MusicBrainz
// disc identifier, shown as a link that opens the disc's page on the MusicBrainz web site in the default browser.
// A disc without identification (a folder disc) shows an empty panel with nothing to click.
//
// The identifier is put into the page's address only when it is what the disc model makes: 28 characters of the
// web-safe Base64 alphabet (letters, digits, ".", "_" and "-"). Anything else opens nothing, so no text of a disc
// can change where the address leads.

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Plivon/DiscPanels/HoverClickArea.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

class DesktopServices;
class PanelImageView;

/// The identifier as a link: the link colour, the hover colour and a pointing hand under the pointer, and a click
/// that calls `onClick`.
class MusicBrainzLink final : public HoverClickArea {
    Q_OBJECT

public:
    explicit MusicBrainzLink(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    /// The link colour, or the hover colour while the pointer is over the link.
    Color color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class MusicBrainzView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* siteHost = "musicbrainz.org";

    /// "https://musicbrainz.org/cdtoc/" followed by the identifier; absent unless the identifier is 28 characters of
    /// [A-Za-z0-9._-].
    static std::optional<QUrl> pageURL(const std::string& musicBrainzID);

    /// `desktop` must outlive the panel.
    MusicBrainzView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, DesktopServices& desktop,
                    QWidget* parent = nullptr);

    const PlivonKit::AudioDisc& disc() const { return *disc_; }
    /// Shows another disc's identifier. A null disc is ignored.
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    /// The panel's look does not depend on the theme; it is kept like the other panels'.
    void setTheme(const Theme& theme) { theme_ = theme; }

    /// Opens the disc's page; nothing without identification or for an identifier that is not well formed.
    void openMusicBrainzPage();

    /// Hidden for a disc without identification.
    MusicBrainzLink* link() const { return link_; }
    PanelImageView* logo() const { return logo_; }

private:
    void refresh();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    DesktopServices& desktop_;
    PanelImageView* logo_ = nullptr;
    MusicBrainzLink* link_ = nullptr;
};

} // namespace Plivon
