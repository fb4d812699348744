/*
 * Finds a disc's cover by trying its candidate files in order on the calling thread. Each file is
 * checked for being a regular file under the size cap, then read by QImageReader under Qt's
 * allocation limit, and the first non-null image wins.
 */
#include "Plivon/ViewModel/ArtworkDecoder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QString>

#include <mutex>
#include <string>

#include "PlivonKit/Platform/Logger.h"

namespace Plivon::ArtworkDecoder {

namespace {

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger logger("com.zobrant.Plivon", "PlayerViewModel");
    return logger;
}

std::optional<QImage> decode(const PlivonKit::Url& url)
{
    const std::string path = url.path();
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    // Missing paths and directories stop here, before anything is read.
    if (!info.isFile()) {
        logger().log(PlivonKit::LogLevel::defaultLevel, [&] { return "Artwork skipped, not a file: " + path; });
        return std::nullopt;
    }
    if (info.size() > maximumFileSize) {
        logger().log(PlivonKit::LogLevel::defaultLevel, [&] {
            return "Artwork skipped, larger than 50 MB (" + std::to_string(info.size()) + " bytes): " + path;
        });
        return std::nullopt;
    }
    QImageReader reader(file);
    // Applies the orientation stored in the image's metadata, so the cover comes out upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A format Qt cannot read, a corrupt file and an image over the allocation limit all give a
    // null image.
    if (image.isNull()) {
        logger().log(PlivonKit::LogLevel::defaultLevel, [&] {
            return "Artwork skipped, cannot be decoded (" + reader.errorString().toStdString() + "): " + path;
        });
        return std::nullopt;
    }
    return image;
}

} // namespace

void limitAllocation()
{
    static std::once_flag once;
    // call_once makes concurrent first calls wait for the one write.
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
}

std::vector<PlivonKit::Url> candidates(const PlivonKit::AudioDisc& disc)
{
    return disc.artworkURLs();
}

std::optional<QImage> decodeFirst(const std::vector<PlivonKit::Url>& candidates)
{
    limitAllocation();
    for (const auto& url : candidates) {
        if (auto image = decode(url)) {
            return image;
        }
    }
    return std::nullopt;
}

} // namespace Plivon::ArtworkDecoder
