// The disc card over real discs written to a temporary folder: a cue sheet with a pregap and an INDEX 02 (front, the
// back's three tabs, and two frames of the turn), and a folder of files with a cover (front, the back's tabs) beside
// a folder at 48 kHz, whose back has no tabs. The cards lie on the details area's dark gradient.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/DiscPanels/DiscCardFlip.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/DiscPanels/DiscInfoFrontView.h"
#include "Plivon/DiscPanels/DiscInfoView.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Shell/DarkAppearance.h"
#include "Plivon/Themes/ColorMap.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDesktopServices.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::Color;
using Plivon::DiscInfoView;
using Tab = Plivon::DiscInfoBackView::CustomTab;

// Builds two disc card pages from real files written into temporary folders: silent WAVE files, a
// cue sheet and a cover image, opened as discs. A Bench shows each disc; it owns a player wired to
// manual executors and queues, that player's view model and one DiscInfoView. The Bench drains the
// thread pool and posted events before building the card. Every capture is taken with the card at
// rest, because showBack and showFront jump the flip animation to its end. composePage lays the
// captured frames out two per row over the details gradient, and turnFrame paints in-between
// frames of the turn from two rested faces.
const QSize cardSize(800, 520);

// Appends the low size bytes of value, least significant first: 44100 with size 4 appends 0x44,
// 0xAC, 0x00, 0x00.
void putLittleEndian(QByteArray& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

/// A 16-bit stereo WAVE file of `frames` silent frames, stored sparse.
void writeSilentWave(const QString& path, uint32_t frames, uint32_t rate = 44100)
{
    // Four bytes per frame for two 16-bit channels: three seconds at 44.1 kHz is 132300 frames and
    // 529200 bytes.
    const uint32_t dataSize = frames * 4;
    QByteArray header("RIFF");
    // The RIFF size counts everything after its own eight bytes: "WAVE", the 24-byte format chunk
    // and the 8-byte data header make 36, plus the data.
    putLittleEndian(header, 36 + dataSize, 4);
    header.append("WAVEfmt ");
    // A 16-byte PCM format chunk: format 1, two channels, the rate, rate × 4 bytes per second,
    // 4-byte blocks and 16 bits per sample.
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2);
    putLittleEndian(header, 2, 2);
    putLittleEndian(header, rate, 4);
    putLittleEndian(header, rate * 4, 4);
    putLittleEndian(header, 4, 2);
    putLittleEndian(header, 16, 2);
    header.append("data");
    putLittleEndian(header, dataSize, 4);
    QFile file(path);
    // If the file cannot be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(header);
        // Growing the file past the header supplies the samples without writing them;
        // QFile::resize fills the added bytes with zeros, which is silence in 16-bit PCM.
        file.resize(header.size() + static_cast<qint64>(dataSize));
    }
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
    }
}

/// A cover of our own: a dusk gradient with a low sun over stripes.
void writeCover(const QString& path)
{
    // A 600 × 600 image: a sky from the top colour to the bottom colour, and a sun of radius 150
    // centred at (300, 360). Six stripes in the sky's top colour, starting at y = 380 and 6 to 21
    // pixels high, cut across the sun's lower part.
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(32, 24, 72));
    sky.setColorAt(1, QColor(236, 110, 76));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 120));
    painter.drawEllipse(QPointF(300, 360), 150, 150);
    painter.setBrush(QColor(32, 24, 72));
    for (int i = 0; i < 6; ++i) {
        painter.drawRect(QRectF(0, 380 + i * 30, 600, 6 + i * 3));
    }
    painter.end();
    image.save(path, "PNG");
}

/// One player with its view model and one card over a disc, shown offscreen at the card's size.
struct Bench {
    // Members are built in declaration order, so the settings store and the player exist before
    // the view model that takes them; the card is created last, in the constructor.
    Plivon::SettingsStore settingsStore;
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"), std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    std::unique_ptr<Plivon::PlayerViewModel> playerVM =
        std::make_unique<Plivon::PlayerViewModel>(*player, settingsStore);
    Gallery::NoDesktopServices desktop;
    std::unique_ptr<DiscInfoView> card;

    Bench(std::shared_ptr<const PlivonKit::AudioDisc> disc, const Plivon::Theme& theme)
    {
        Gallery::insertDiscWithoutAudio(*player, std::move(disc));
        // The cover is decoded on a worker and posted back.
        QThreadPool::globalInstance()->waitForDone();
        // Three rounds of delivering posted events let events posted in response to earlier ones
        // be handled before the card reads the player's disc.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        // The card is built only after the disc is inserted and its posted work is handled, so it
        // starts from the loaded disc.
        card = std::make_unique<DiscInfoView>(player->disc(), theme, *playerVM, desktop);
        card->setPalette(Plivon::darkPalette());
        card->resize(cardSize);
        card->show();
        // Handles the show and resize events so the card is laid out at its size before any
        // capture.
        QCoreApplication::processEvents();
    }

    ~Bench()
    {
        // Destroys the card and then the view model before the other members are destroyed in
        // reverse declaration order: desktop, player, settings store.
        card.reset();
        playerVM.reset();
    }

    void showBack(Tab tab)
    {
        // Turns only when the front is showing, so a second call stays on the back; setting the
        // animation to its duration finishes the turn at once.
        if (!card->showDetailedInfo()) {
            card->toggleDetailedInfo();
            QVariantAnimation& animation = *card->flipAnimation();
            animation.setCurrentTime(animation.duration());
        }
        // The tab is selected after the turn, on the back that is now showing.
        card->back()->setSelectedTab(tab);
        QCoreApplication::processEvents();
    }

    void showFront()
    {
        // Mirrors showBack and turns only if the back is showing.
        if (card->showDetailedInfo()) {
            card->toggleDetailedInfo();
            QVariantAnimation& animation = *card->flipAnimation();
            animation.setCurrentTime(animation.duration());
        }
        QCoreApplication::processEvents();
    }
};

/// A labelled frame of the page.
struct Frame {
    QString caption;
    QImage image;
};

QImage composePage(const std::vector<Frame>& frames, int columns, double ratio)
{
    // Each cell is the card plus 16 pixels across and a 28-pixel band down for the caption.
    const double cellWidth = cardSize.width() + 16;
    const double cellHeight = cardSize.height() + 28;
    // Rows round up: six frames in two columns give 3 rows, so the page is 16 + 2 × 816 = 1648 by
    // 8 + 3 × 548 = 1652.
    const int rows = static_cast<int>((frames.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
    const QSizeF size(16 + columns * cellWidth, 8 + rows * cellHeight);
    return Gallery::renderPainting(size, ratio, Color::Platform::windowBackground.toQColor(), [&](QPainter& painter) {
        for (size_t index = 0; index < frames.size(); ++index) {
            const double x = 16 + static_cast<double>(index % static_cast<size_t>(columns)) * cellWidth;
            // Frame index 3 lands in column 1, row 1, at (832, 556).
            const double y = 8 + static_cast<double>(index / static_cast<size_t>(columns)) * cellHeight;
            Gallery::drawLabel(painter, QPointF(x, y + 14), frames[index].caption, Color::Platform::secondaryLabel, 11);
            const QRectF area(x, y + 22, cardSize.width(), cardSize.height());
            // The details area's background: grey 5 % at the top to 9 % at the bottom.
            QLinearGradient gradient(area.topLeft(), area.bottomLeft());
            gradient.setColorAt(0, Plivon::ColorMap::grayscale().colorAt(0.05).toQColor());
            gradient.setColorAt(1, Plivon::ColorMap::grayscale().colorAt(0.09).toQColor());
            painter.fillRect(area, gradient);
            // The capture is drawn into the logical card area, so frames at any pixel ratio line
            // up with the gradient under them, and their transparent parts let it show.
            painter.drawImage(area, frames[index].image);
        }
    });
}

/// The turn at `progress` drawn from the two faces at rest, as the card draws it from its snapshots.
QImage turnFrame(const QImage& front, const QImage& back, double progress, double ratio)
{
    // Allocated in device pixels (1600 × 1040 at ratio 2), with the ratio set so DiscCardFlip
    // paints in the card's logical 800 × 520 coordinates; the transparent fill lets the page's
    // gradient show around the turning faces.
    QImage image(cardSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Plivon::DiscCardFlip::paint(painter, QSizeF(cardSize), front, back, progress);
    return image;
}

QImage renderCueSheetDisc(const Gallery::Context& context)
{
    // The folder is removed when the function returns; the Bench, declared later, is destroyed
    // before it.
    QTemporaryDir folder;
    writeSilentWave(folder.filePath("one.wav"), 3 * 44100);
    writeSilentWave(folder.filePath("two.wav"), 3 * 44100);
    // Tracks 1 and 2 share one.wav, and track 2's INDEX 00 at 2 s and INDEX 01 at 00:02:37 leave a
    // pregap of 37 CD frames, 37/75 ≈ 0.49 s. Track 3 fills two.wav with an INDEX 02 one second
    // in.
    writeText(folder.filePath("Album.cue"), "PERFORMER \"The Gallery Ensemble\"\n"
                                            "TITLE \"Pregaps, Chapters and Other Matters of Time\"\n"
                                            "REM DATE 1986-09-24\n"
                                            "REM COMPILATION TRUE\n"
                                            "FILE \"one.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 00:02:37\n"
                                            "FILE \"two.wav\" WAVE\n"
                                            "  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n    INDEX 02 00:01:00\n");
    auto disc = std::make_shared<const PlivonKit::AudioDisc>(PlivonKit::AudioDisc::initFromCueSheetURL(
        PlivonKit::Url::fileURL(folder.filePath("Album.cue").toStdString(), false)));
    Bench bench(disc, context.theme);
    std::vector<Frame> frames;
    // The front and the Inspector back are kept as the two rested faces for the turn frames.
    const QImage front = Gallery::renderWidget(*bench.card, context.ratio);
    frames.push_back({"front", front});
    bench.showBack(Tab::inspector);
    const QImage back = Gallery::renderWidget(*bench.card, context.ratio);
    frames.push_back({"back: Inspector (blocks)", back});
    bench.showBack(Tab::musicBrainz);
    frames.push_back({"back: MusicBrainz", Gallery::renderWidget(*bench.card, context.ratio)});
    bench.showBack(Tab::accurateRip);
    frames.push_back({"back: AccurateRip", Gallery::renderWidget(*bench.card, context.ratio)});
    // The turn frames are painted from those captures, not from the live card.
    frames.push_back({"turning: eased 0.3", turnFrame(front, back, 0.3, context.ratio)});
    frames.push_back({"turning: midpoint (both faces edge-on)", turnFrame(front, back, 0.5, context.ratio)});
    return composePage(frames, 2, context.ratio);
}

QImage renderFolderDisc(const Gallery::Context& context)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir("Album");
    // The Album folder holds three 44.1 kHz files of 2, 1 and 3 s and a cover.
    writeSilentWave(folder.filePath("Album/01 Overture.wav"), 2 * 44100);
    writeSilentWave(folder.filePath("Album/02 Interlude.wav"), 44100);
    writeSilentWave(folder.filePath("Album/03 Finale.wav"), 3 * 44100);
    writeCover(folder.filePath("Album/cover.png"));
    QDir(folder.path()).mkdir("Studio");
    // The Studio folder holds two 48 kHz files, 96000 and 48000 frames, that is 2 s and 1 s.
    writeSilentWave(folder.filePath("Studio/take 1.wav"), 96000, 48000);
    writeSilentWave(folder.filePath("Studio/take 2.wav"), 48000, 48000);

    const auto folderDisc = [&](const char* name) {
        return std::make_shared<const PlivonKit::AudioDisc>(PlivonKit::AudioDiscFromFolder::build(
            PlivonKit::Url::fileURL(folder.filePath(name).toStdString(), true)));
    };
    std::vector<Frame> frames;
    {
        // Each Bench lives in its own block, so the first card and player are destroyed before the
        // second ones are built.
        Bench bench(folderDisc("Album"), context.theme);
        frames.push_back({"front (cover found beside the files)", Gallery::renderWidget(*bench.card, context.ratio)});
        bench.showBack(Tab::inspector);
        frames.push_back({"back: Inspector, the CD rip warning", Gallery::renderWidget(*bench.card, context.ratio)});
        bench.showBack(Tab::musicBrainz);
        frames.push_back({"back: MusicBrainz (no identification: empty)",
                          Gallery::renderWidget(*bench.card, context.ratio)});
        bench.showBack(Tab::accurateRip);
        frames.push_back({"back: AccurateRip", Gallery::renderWidget(*bench.card, context.ratio)});
    }
    {
        Bench bench(folderDisc("Studio"), context.theme);
        frames.push_back({"48 kHz folder: front", Gallery::renderWidget(*bench.card, context.ratio)});
        bench.showBack(Tab::inspector);
        frames.push_back({"48 kHz folder: back without tabs, frames only", Gallery::renderWidget(*bench.card, context.ratio)});
    }
    return composePage(frames, 2, context.ratio);
}

const Gallery::Registration cueSheetRegistration{{
    .name = "disc-card-cue-sheet",
    .description = "the disc card of a cue sheet: front, the back's three tabs, the turn at 0.3 and at its midpoint",
    .themed = false,
    .render = renderCueSheetDisc,
}};

const Gallery::Registration folderRegistration{{
    .name = "disc-card-folder",
    .description = "the disc card of a folder with a cover (front, the back's tabs) and of a 48 kHz folder",
    .themed = false,
    .render = renderFolderDisc,
}};

} // namespace
