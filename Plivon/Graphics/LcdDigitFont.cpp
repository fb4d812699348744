/*
 * Finds two LCD-style digit font files in one folder, checks each by building a raw font from its
 * bytes, and registers the valid ones with the application's font database. Every public query
 * takes the mutex and runs the one-time loading first, so the first caller pays for the file reads
 * and later calls only read faces_. faceFor picks the face whose raw font covers every character
 * of a text, and font turns a face and size into a QFont, or nothing when that face's file was
 * unusable.
 */
#include "Plivon/Graphics/LcdDigitFont.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Plivon/Platform/ApplicationScoped.h"
#include "PlivonKit/Platform/Logger.h"

namespace Plivon {

LcdDigitFont::LcdDigitFont(QString directory) : directory_(std::move(directory)) {}

LcdDigitFont& LcdDigitFont::shared()
{
    // Its raw fonts hold font engines, and its families were registered with this application's font database.
    return applicationScoped([] { return std::make_unique<LcdDigitFont>(QString::fromUtf8(systemDirectory)); });
}

QString LcdDigitFont::fileName(Face face)
{
    switch (face) {
    case Face::sevenSegment: return QStringLiteral("DSEG7Classic-Regular.ttf");
    case Face::fourteenSegment: return QStringLiteral("DSEG14Classic-Regular.ttf");
    }
    // Reached only for a value outside the enum.
    return {};
}

bool LcdDigitFont::load()
{
    std::lock_guard lock(mutex_);
    loadLocked();
    return !faces_[size_t(Face::sevenSegment)].family.isEmpty();
}

void LcdDigitFont::loadLocked()
{
    if (loaded_) {
        return;
    }
    // Set before any file is tried, so a missing or invalid file is logged once and never retried.
    loaded_ = true;
    static const PlivonKit::Logger logger("com.zobrant.Plivon", "Fonts");
    for (Face face : {Face::sevenSegment, Face::fourteenSegment}) {
        const QString path = directory_ + QLatin1Char('/') + fileName(face);
        LoadedFace& loaded = faces_[size_t(face)];
        // The font database takes any file; the raw font checks it is a font before it is registered.
        QFile file(path);
        QByteArray data;
        // A file that cannot be opened or is larger than 4 MiB leaves data empty, so the raw font
        // below is invalid and it ends in the same logged error as a missing file.
        if (file.open(QIODevice::ReadOnly) && file.size() <= 4 * 1024 * 1024) {
            data = file.readAll();
        }
        QRawFont rawFont(data, 16);
        const int id = rawFont.isValid() ? QFontDatabase::addApplicationFontFromData(data) : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            logger.error("Cannot use the LCD font " + path.toStdString() + " (Debian package " + package +
                         "): it is missing or not a font");
            continue;
        }
        loaded.family = families.first();
        loaded.rawFont = rawFont;
    }
}

LcdDigitFont::Face LcdDigitFont::faceFor(QStringView text)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    const QRawFont& seven = faces_[size_t(Face::sevenSegment)].rawFont;
    // Without the seven-segment coverage data or a usable alternative face there is nothing to
    // choose between.
    if (!seven.isValid() || faces_[size_t(Face::fourteenSegment)].family.isEmpty()) {
        return Face::sevenSegment;
    }
    for (char32_t character : text.toUcs4()) {
        if (!seven.supportsCharacter(uint(character))) {
            return Face::fourteenSegment;
        }
    }
    return Face::sevenSegment;
}

std::optional<QFont> LcdDigitFont::font(Face face, double pointSize)
{
    std::lock_guard lock(mutex_);
    loadLocked();
    const QString& family = faces_[size_t(face)].family;
    if (family.isEmpty()) {
        return std::nullopt;
    }
    QFont font(family);
    font.setStyleName(QStringLiteral("Regular"));
    // E.g. 12.4 gives 12 pixels, 0.3 rounds to 0 and is clamped to 1, NaN or infinity becomes 1,
    // and 5000 is clamped to 1000.
    const double pixels = std::isfinite(pointSize) ? std::round(pointSize) : 1;
    font.setPixelSize(int(std::clamp(pixels, 1.0, 1000.0)));
    return font;
}

std::optional<QFont> LcdDigitFont::fontFor(QStringView text, double pointSize)
{
    return font(faceFor(text), pointSize);
}

} // namespace Plivon
