/*
 * Builds what the front of the disc card shows and draws it. contentOf gathers the texts from the
 * disc, and from the view model when the disc is the loaded one; layout turns a size into
 * rectangles; paint draws from those rectangles and caches the scaled artwork. The widget keeps
 * one Content, rebuilt by refresh when the view model's release data, artwork or loaded disc
 * changes or when the disc is replaced, and paints it at its current size. layout and paint are
 * static and read no widget state, so anything that holds a Content can draw a front.
 */
#include "Plivon/DiscPanels/DiscInfoFrontView.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Controls/ContinuousRoundedRect.h"
#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/ViewModel/PlayerViewModel.h"

namespace Plivon {

namespace {

/// The room the texts keep beside the artwork, which shrinks towards its smallest size first.
constexpr double minimumTextColumnWidth = 256;
constexpr double artworkCornerRadius = 8;
constexpr double dateLineBottomPadding = 16;
constexpr double summaryTopPadding = 16;

QFont dateLineFont()
{
    return systemFont(16, QFont::Light);
}

QFont performersFont(bool special)
{
    // `special` goes in the same fourth argument that the title and summary fonts always set to
    // true.
    return systemFont(22, QFont::Normal, false, special);
}

QFont titleFont()
{
    return systemFont(32, QFont::DemiBold, false, true);
}

QFont summaryFont()
{
    return systemFont(16, QFont::Light, false, true);
}

// The length is passed explicitly because a string_view need not end with a null byte.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString DiscInfoFrontView::dateLineText(const PlivonKit::AudioDisc& disc)
{
    const auto& release = disc.releaseMetadata();
    if (!release || !release->initialDate) {
        return QStringLiteral(" ");
    }
    // The release type is added only after a date, joined by a spaced bullet (U+2022).
    QString text = QString::fromStdString(release->initialDate->description());
    if (release->releaseType) {
        text += QStringLiteral(" \u2022 ") + fromUtf8(PlivonKit::rawValue(*release->releaseType));
    }
    return text;
}

DiscInfoFrontView::Content DiscInfoFrontView::contentOf(const PlivonKit::AudioDisc& disc,
                                                        const PlayerViewModel& playerVM)
{
    Content content;
    content.dateLine = dateLineText(disc);
    // The view model speaks of the loaded disc; a card shown for another disc takes the disc's own texts.
    const bool loaded = playerVM.loadedDiscID() == disc.id();
    const PlayerViewModel::ReleaseData release = loaded ? playerVM.releaseData() : PlayerViewModel::releaseDataOf(disc);
    content.performers = release.performers.value;
    content.performersSpecial = release.performers.special;
    content.title = release.title;
    content.summary = QString::fromStdString(disc.summaryText());
    // Only the loaded disc has a cover here; any other disc keeps an empty artwork and so gets the
    // placeholder.
    if (loaded) {
        content.artwork = playerVM.artworkImage();
    }
    return content;
}

DiscInfoFrontView::Layout DiscInfoFrontView::layout(QSizeF size, const Content& content)
{
    Layout result;
    // The card inset by padding on every side: a 720×480 card gives an area at (32, 32) of
    // 656×416.
    const QRectF area = QRectF(QPointF(0, 0), size).adjusted(padding, padding, -padding, -padding);
    const double summaryHeight = PanelTextLines::lineHeight(summaryFont());
    // The artwork may take the height left above the summary line, but the text column must keep
    // at least 256 points beside it. With a 720×480 card and a 20-point summary line: 416 − 16 −
    // 20 = 380 high, 656 − 32 − 256 = 368 wide, so the side is 368, already inside 256…512.
    const double topRowHeight = area.height() - summaryTopPadding - summaryHeight;
    const double side = std::clamp(std::min(topRowHeight, area.width() - padding - minimumTextColumnWidth),
                                   minArtworkSize, maxArtworkSize);
    result.artworkBox = QRectF(area.topLeft(), QSizeF(side, side));
    result.artworkRect = result.artworkBox;
    // A 600×300 cover in a 368 box fits to 368×184, centred, so its top sits 92 points below the
    // box's top.
    if (content.artwork && !content.artwork->isNull()) {
        const QSizeF fitted = QSizeF(content.artwork->size()).scaled(result.artworkBox.size(), Qt::KeepAspectRatio);
        result.artworkRect =
            QRectF(result.artworkBox.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }

    const double textLeft = result.artworkBox.right() + padding;
    // Clamped at zero because the artwork never shrinks below 256, so a card narrower than that
    // box plus padding leaves no text column.
    const double textWidth = std::max(0.0, area.right() - textLeft);
    // The date starts one padding below the area's top, 64 points below the card's top edge.
    const double dateTop = area.top() + padding;
    const double dateHeight = PanelTextLines::lineHeight(dateLineFont());
    result.dateLineRect = QRectF(textLeft, dateTop, textWidth, dateHeight);
    // The performers and title boxes have fixed heights, so the title stays in the same place
    // whether the performers take one line or two.
    result.performersRect = QRectF(textLeft, result.dateLineRect.bottom() + dateLineBottomPadding, textWidth,
                                   performersBoxHeight);
    // Flush with the date and the performers: an indent would read as a fault of alignment, not as a design.
    result.titleRect = QRectF(textLeft, result.performersRect.bottom(), textWidth, titleBoxHeight);
    // A card too short for the smallest artwork box keeps the summary below it, cut off at the card's bottom edge
    // rather than drawn over the artwork.
    const double summaryTop =
        std::max(area.bottom() - summaryHeight, result.artworkBox.bottom() + summaryTopPadding);
    // The summary spans the whole area's width, under both the artwork and the text column.
    result.summaryRect = QRectF(area.left(), summaryTop, area.width(), summaryHeight);

    // Half the smallest artwork side (128 points), whatever the box's size, centred in the box.
    const double photoWidth = minArtworkSize * 0.5;
    result.photoSymbolRect = QRectF(result.artworkBox.center().x() - photoWidth / 2,
                                    result.artworkBox.center().y() - photoWidth / 2, photoWidth, photoWidth);
    return result;
}

void DiscInfoFrontView::paint(QPainter& painter, QSizeF size, const Content& content, const Theme& theme,
                              const SymbolImage& photo)
{
    // The layout is worked out again at each paint from the size alone.
    const Layout parts = layout(size, content);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    // The same test that layout uses, so with an image artworkRect is the fitted rectangle and not
    // the whole box.
    const bool hasArtwork = content.artwork && !content.artwork->isNull();
    if (hasArtwork) {
        const QImage& image = *content.artwork;
        const QSizeF fitted = parts.artworkRect.size();
        // Scaled once per size and ratio, not at every repaint.
        EffectKey key("DiscArtwork");
        // The image's cache key makes a replaced cover a new cache entry.
        key.add(static_cast<int64_t>(image.cacheKey()));
        paintCached(painter, parts.artworkRect, 0, key, [&](QImage blank, QPointF origin) {
            const double ratio = blank.devicePixelRatio();
            const QRectF target(origin, fitted);
            // Device pixels, rounded and at least 1 in each direction so the scale never targets
            // an empty size: 368×184 at ratio 2 gives 736×368.
            const QSize pixels(std::max(1, static_cast<int>(std::round(fitted.width() * ratio))),
                               std::max(1, static_cast<int>(std::round(fitted.height() * ratio))));
            // Ignoring the aspect ratio is harmless here because `fitted` already has the image's
            // ratio.
            QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            QPainter imagePainter(&blank);
            imagePainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // The clip rounds the image's own corners, whose rectangle can be narrower than the
            // box.
            imagePainter.setClipPath(continuousRoundedRect(target, CornerRadii::all(artworkCornerRadius)));
            imagePainter.drawImage(target, scaled);
            return blank;
        });
    } else {
        // The placeholder fills the whole box with a vertical gradient between two opacities of
        // the primary colour, stop 0 at the box's bottom and stop 1 at its top.
        QLinearGradient gradient(QPointF(parts.artworkBox.center().x(), parts.artworkBox.bottom()),
                                 QPointF(parts.artworkBox.center().x(), parts.artworkBox.top()));
        const Color top = Color::Platform::primary.withOpacity(0.081);
        gradient.setColorAt(0, top.withOpacity(0.31).toQColor());
        gradient.setColorAt(1, top.toQColor());
        painter.fillPath(continuousRoundedRect(parts.artworkBox, CornerRadii::all(artworkCornerRadius)), gradient);
        photo.paint(painter, parts.photoSymbolRect, Color::Platform::primary.withOpacity(0.5));
    }

    const auto draw = [&](const QRectF& rect, const QString& text, const QFont& font, const Color& color,
                          int maxLines, Qt::Alignment alignment) {
        // Each text is wrapped to its rectangle's width and cut to maxLines before it is drawn.
        PanelTextLines::paint(painter, rect, PanelTextLines::wrap(text, font, rect.width(), maxLines), font, color,
                              alignment);
    };
    draw(parts.dateLineRect, content.dateLine, dateLineFont(), Color::Platform::primary, 1, Qt::AlignLeft);
    draw(parts.performersRect, content.performers, performersFont(content.performersSpecial), theme.accentColor,
         performersMaxLines, Qt::AlignLeft);
    draw(parts.titleRect, content.title, titleFont(), Color::Platform::primary, titleMaxLines, Qt::AlignLeft);
    draw(parts.summaryRect, content.summary, summaryFont(), theme.accentColor, 1, Qt::AlignHCenter);
    // Pairs with the save above, so the caller gets its painter back unchanged.
    painter.restore();
}

DiscInfoFrontView::DiscInfoFrontView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme,
                                     const PlayerViewModel& playerVM, QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme)), playerVM_(playerVM),
      photo_("photo")
{
    setObjectName("DiscInfoFront");
    setFocusPolicy(Qt::NoFocus);
    connect(&playerVM_, &PlayerViewModel::releaseDataChanged, this, &DiscInfoFrontView::refresh);
    connect(&playerVM_, &PlayerViewModel::artworkImageChanged, this, &DiscInfoFrontView::refresh);
    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, &DiscInfoFrontView::refresh);
    // Fills content_ before the first paint.
    refresh();
}

void DiscInfoFrontView::setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    // A null disc or the same pointer leaves the content as it is; the view model's signals still
    // refresh it.
    if (!disc || disc == disc_) {
        return;
    }
    disc_ = std::move(disc);
    refresh();
}

void DiscInfoFrontView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    // Only a repaint: the content does not depend on the theme.
    theme_ = theme;
    update();
}

void DiscInfoFrontView::refresh()
{
    // Dereferences disc_, so the disc given to the constructor must not be null.
    content_ = contentOf(*disc_, playerVM_);
    update();
}

QSize DiscInfoFrontView::sizeHint() const
{
    // The largest artwork box plus paddings and the summary line: with a 20-point line, 64 + 512 +
    // 16 + 20 = 612 points.
    return QSize(720, static_cast<int>(std::ceil(2 * padding + maxArtworkSize + summaryTopPadding +
                                                 PanelTextLines::lineHeight(summaryFont()))));
}

QSize DiscInfoFrontView::minimumSizeHint() const
{
    // The same sum with the smallest box (356 points with a 20-point line); the width is 0 because
    // the text column can shrink to nothing.
    return QSize(0, static_cast<int>(std::ceil(2 * padding + minArtworkSize + summaryTopPadding +
                                               PanelTextLines::lineHeight(summaryFont()))));
}

void DiscInfoFrontView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()), content_, theme_, photo_);
}

} // namespace Plivon
