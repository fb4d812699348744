#pragma once
// What the AccurateRip panel tests share: a generated CD-DA disc of four WAVE tracks of noise with its own checksums, dBAR
// files built from those checksums for each verdict, a loopback HTTPS database serving one of them, a gate that
// holds a request, and colour probes of rendered panels.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Plivon/DiscPanels/AccurateRipView.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Platform/QtMainExecutor.h"
#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "tests/support/DBARBuilder.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/LoopbackHTTPSServer.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

/// A cue-sheet disc of four tracks, 20, 12, 16 and 14 sectors long, each in a WAVE file of its own, with the
/// checksums a verification computes for it.
struct GeneratedDisc {
    static constexpr int64_t trackCount = 4;

    TempDir folder;
    std::shared_ptr<const PlivonKit::AudioDisc> disc;
    std::vector<PlivonKit::AccurateRip::Checksum> checksums;

    explicit GeneratedDisc(uint32_t seed = 1)
    {
        const std::vector<int64_t> sectors = {20, 12, 16, 14};
        std::vector<PlivonKit::Url> urls;
        std::vector<CueSpec> cues;
        int64_t start = 0;
        // Uniform noise, so that no track's sum at one offset equals its sum at another.
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int32_t> sample(-32768, 32767);
        for (size_t t = 0; t < sectors.size(); ++t) {
            const int64_t frames = sectors[t] * 588;
            Channels samples(2, std::vector<int32_t>(size_t(frames)));
            for (auto& channel : samples) {
                for (auto& value : channel) {
                    value = sample(generator);
                }
            }
            const auto path = folder.write("track" + std::to_string(t + 1) + ".wav",
                                           waveFile({}, encodeSamples(samples, 2, false)));
            urls.push_back(PlivonKit::Url::fileURL(path.string(), false));
            cues.push_back({start, int64_t(t), 1});
            start += frames;
        }
        disc = std::make_shared<const PlivonKit::AudioDisc>(
            urls, 0, makeCues(cues),
            PlivonKit::AudioDisc::Source::cueSheet(PlivonKit::Url::fileURL((folder / "Disc.cue").string(), false)),
            std::nullopt);
        checksums = PlivonKit::AccurateRip::computeChecksums(disc, Plivon::AccurateRipVerification::offsetRadius);
    }

    const PlivonKit::DiscIdentification& ids() const { return *disc->identification(); }

    /// The track's V1 read `offset` frames late.
    uint32_t v1(int64_t track, int64_t offset) const
    {
        for (const auto& entry : checksums[size_t(track)].entries) {
            if (entry.offset == offset) {
                return entry.signature.v1;
            }
        }
        throw std::out_of_range("offset outside the radius");
    }
    uint32_t v2(int64_t track) const { return checksums[size_t(track)].entries[size_t(Plivon::AccurateRipVerification::offsetRadius)].signature.v2; }

    /// The path of the disc's file below any server.
    std::string databasePath() const
    {
        PlivonKit::AccurateRip::DatabaseSettings settings;
        settings.serverURL = "https://127.0.0.1";
        return PlivonKit::AccurateRip::databaseURL(ids(), settings)->path();
    }

    /// A chunk (one pressing) of this disc with the given records, one per track.
    DBARChunk chunk(std::vector<DBARRecord> records) const
    {
        return {uint8_t(trackCount), ids().arV1, ids().arV2, ids().cddb, std::move(records)};
    }
};

/// A CRC that no track of the generated disc has at any offset (the disc is noise).
inline constexpr uint32_t foreignCRC = 0x0badc0de;

/// Holds a request handler until released (bounded, so that a broken client cannot hang the suite).
class Gate {
public:
    void waitForRelease()
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        condition_.notify_all();
        condition_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        condition_.notify_all();
    }
    bool entered()
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool entered_ = false;
    bool released_ = false;
};

/// A database that answers the disc's path with `body` (after the gate, when there is one) and everything else
/// with 404; a null body answers 404 for the disc too.
inline std::unique_ptr<LoopbackHTTPSServer> serveDatabase(const std::string& path, std::optional<std::string> body,
                                                          Gate* gate = nullptr)
{
    return std::make_unique<LoopbackHTTPSServer>([path, body, gate](httplib::Server& routes) {
        routes.Get(".*", [path, body, gate](const httplib::Request& request, httplib::Response& response) {
            if (gate != nullptr) {
                gate->waitForRelease();
            }
            if (request.path != path || !body) {
                response.status = 404;
                return;
            }
            response.set_content(*body, "application/octet-stream");
        });
    });
}

/// The environment of a panel on the GUI thread's executor, reaching `server`.
inline Plivon::AccurateRipView::Environment panelEnvironment(const LoopbackHTTPSServer& server)
{
    Plivon::AccurateRipView::Environment environment;
    environment.mainExecutor = std::make_shared<Plivon::QtMainExecutor>();
    environment.database = server.settings();
    environment.threadCount = 2;
    return environment;
}

/// Lays the panel out at its test size, as the event loop would (scroll areas place their content on a posted
/// layout request).
inline void layOut(QWidget& widget, QSize size = QSize(640, 720))
{
    widget.resize(size);
    if (!widget.isVisible()) {
        // Shown off screen: a hidden scroll area never learns its size, nor decides on its scroll bars.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
    }
    widget.ensurePolished();
    for (int pass = 0; pass < 4; ++pass) {
        if (QLayout* layout = widget.layout()) {
            layout->activate();
        }
        for (QLayout* layout : widget.findChildren<QLayout*>()) {
            layout->activate();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

/// The panel drawn over the window background, as it looks in the window (for looking at it).
inline QImage onWindowBackground(const QImage& panel)
{
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(panel.devicePixelRatio());
    image.fill(Plivon::Color::Platform::windowBackground.toQColor());
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), panel);
    return image;
}

/// Runs the event loop until the panel's run is over; false after 30 s.
inline bool waitUntilIdle(const Plivon::AccurateRipView& panel)
{
    return QTest::qWaitFor([&] { return !panel.isLoading(); }, 30000);
}

inline bool near(const QColor& pixel, const Plivon::Color& color, int tolerance = 10)
{
    const QColor expected = color.toQColor();
    return pixel.alpha() == 255 && std::abs(pixel.red() - expected.red()) <= tolerance &&
           std::abs(pixel.green() - expected.green()) <= tolerance &&
           std::abs(pixel.blue() - expected.blue()) <= tolerance;
}

/// The number of opaque pixels of about `color` inside `logicalRect` of an image with a device pixel ratio.
inline int pixelsNear(const QImage& image, QRect logicalRect, const Plivon::Color& color)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect rect(QPoint(int(logicalRect.left() * ratio), int(logicalRect.top() * ratio)),
                     QSize(int(logicalRect.width() * ratio), int(logicalRect.height() * ratio)));
    int count = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y) {
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x) {
            count += near(image.pixelColor(x, y), color) ? 1 : 0;
        }
    }
    return count;
}

/// `widget`'s rectangle in `ancestor`'s coordinates.
inline QRect rectIn(const QWidget& widget, const QWidget& ancestor)
{
    return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

} // namespace PlivonTest
