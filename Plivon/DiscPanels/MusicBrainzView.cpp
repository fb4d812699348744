/*
 * Shows a disc's MusicBrainz identifier under the logo as a clickable link and opens its page
 * through the desktop services. The link widget sizes itself to one line of its text in the body
 * font and paints in the link or hover colour, read from HoverClickArea's hover state. The view
 * fills the logo and link from the disc in refresh(), at construction and for each new disc, and
 * builds the page address only on a click, after checking the identifier.
 */
#include "Plivon/DiscPanels/MusicBrainzView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Plivon/DiscPanels/PanelImageView.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/Platform/DesktopServices.h"

namespace Plivon {

MusicBrainzLink::MusicBrainzLink(QWidget* parent) : HoverClickArea(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void MusicBrainzLink::setText(const QString& text)
{
    // An unchanged text skips both the layout pass and the repaint; a new one needs updateGeometry
    // because sizeHint follows the text.
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

Color MusicBrainzLink::color() const
{
    // HoverClickArea repaints when hover changes, and paintEvent reads this colour each time.
    return isHovered() ? Color::Link::hovered : Color::Link::normal;
}

QSize MusicBrainzLink::sizeHint() const
{
    const QFont font = PanelFonts::body();
    // The width is rounded up so integer sizing does not cut off the last glyph.
    return QSize(static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text_))),
                 static_cast<int>(PanelTextLines::lineHeight(font)));
}

void MusicBrainzLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PanelTextLines::paint(painter, QRectF(rect()), {text_}, PanelFonts::body(), color(), Qt::AlignHCenter);
}

std::optional<QUrl> MusicBrainzView::pageURL(const std::string& musicBrainzID)
{
    const auto webSafe = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    // Checked before anything is built: exactly 28 characters, each a letter, digit, ".", "_" or
    // "-"; a 27-character identifier or one holding "/" returns nothing.
    if (musicBrainzID.size() != 28 || !std::all_of(musicBrainzID.begin(), musicBrainzID.end(), webSafe)) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(siteHost));
    url.setPath(QStringLiteral("/cdtoc/") + QString::fromLatin1(musicBrainzID.data(),
                                                                static_cast<qsizetype>(musicBrainzID.size())));
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

MusicBrainzView::MusicBrainzView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme,
                                 DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme)), desktop_(desktop)
{
    setObjectName("MusicBrainz");
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    logo_ = new PanelImageView(DiscPanelImage::musicBrainz, QSizeF(0, 32));
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(32);
    link_ = new MusicBrainzLink;
    // A click goes through openMusicBrainzPage, which checks the identifier against the current
    // disc at click time.
    link_->onClick = [this] { openMusicBrainzPage(); };
    column->addWidget(link_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    refresh();
}

void MusicBrainzView::setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    if (!disc || disc == disc_) {
        return;
    }
    disc_ = std::move(disc);
    refresh();
}

void MusicBrainzView::refresh()
{
    const auto& identification = disc_->identification();
    // Logo and link are hidden together when the disc has no identification, leaving the panel
    // empty.
    logo_->setVisible(identification.has_value());
    link_->setVisible(identification.has_value());
    link_->setText(identification ? QString::fromStdString(identification->musicBrainz) : QString());
}

void MusicBrainzView::openMusicBrainzPage()
{
    const auto& identification = disc_->identification();
    if (!identification) {
        return;
    }
    // A malformed identifier opens nothing and shows no error.
    if (const auto url = pageURL(identification->musicBrainz)) {
        desktop_.openURL(*url);
    }
}

} // namespace Plivon
