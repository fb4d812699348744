#pragma once
// The LCD digit font of the display's timecodes and numbers: DSEG7 Classic from Debian's fonts-dseg (digits, ":",
// ".", "-", blank), and DSEG14 Classic for a text that holds a character the seven-segment face lacks, such as the
// "+" of a signed timecode. The font files are registered with the application's font database by load(), which
// the display calls before it first paints (painting never reads files); a missing file logs one error line naming
// it and the package, and its face answers absent.
//
// Sizes are points, which are Qt logical pixels; a font's pixel size is the size rounded to a whole
// pixel.

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Plivon {

class LcdDigitFont {
public:
    enum class Face : uint8_t {
        sevenSegment,    ///< DSEG7 Classic Regular
        fourteenSegment, ///< DSEG14 Classic Regular
    };

    /// Where fonts-dseg installs its files.
    static constexpr const char* systemDirectory = "/usr/share/fonts/truetype/dseg";
    static constexpr const char* package = "fonts-dseg";

    explicit LcdDigitFont(QString directory);
    LcdDigitFont(const LcdDigitFont&) = delete;
    LcdDigitFont& operator=(const LcdDigitFont&) = delete;

    /// The font of the system folder, kept until the application object goes (see ApplicationScoped). Needs a
    /// QGuiApplication.
    static LcdDigitFont& shared();

    /// The file of a face, without folder.
    static QString fileName(Face face);

    /// Registers both faces' files, once; later calls do nothing. Answers whether the seven-segment face is usable.
    bool load();

    /// The face that draws every character of `text`: the seven-segment face when it has them all (or cannot be
    /// loaded), else the fourteen-segment face.
    Face faceFor(QStringView text);

    /// The face at `pointSize`; absent when its file could not be registered. Loads first if needed.
    std::optional<QFont> font(Face face, double pointSize);
    /// font(faceFor(text), pointSize).
    std::optional<QFont> fontFor(QStringView text, double pointSize);

private:
    struct LoadedFace {
        QString family;   // empty: the file could not be registered
        QRawFont rawFont; // answers which characters the face has
    };

    void loadLocked();

    const QString directory_;
    std::mutex mutex_; // protects loaded_ and faces_
    bool loaded_ = false;
    std::array<LoadedFace, 2> faces_;
};

} // namespace Plivon
