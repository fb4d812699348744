#pragma once
// How a Timecode is printed: which unit leads the text, how that leading number is capped and padded, how fine the
// fraction of a second is, and whether a plus sign and a zero leading unit are shown. Build one with designated
// initializers, or take a preset with `timecodeFormat(style)`. The printing itself is `Timecode::formatted`.

#include <cstdint>
#include <optional>

namespace PlivonKit {

struct TimecodeFormat {
    /// The leading unit of the text; all larger units are folded into it.
    enum class Unit {
        day,    ///< "D hh:mm:ss"
        hour,   ///< "H:mm:ss"
        minute, ///< "M:ss"
        second, ///< "S"
    };

    /// The fraction of a second shown after the seconds.
    enum class Granularity {
        second,           ///< no fraction
        decisecond,       ///< ".d"
        centisecond,      ///< ".cc"
        milisecond,       ///< ".mmm"
        cdda75thOfSecond, ///< ":bb", the CD block within the second (00...74)
        frame,            ///< "'fffff", the frames within the second, as many digits as the rate has
    };

    /// The named presets.
    enum class Style {
        all,                    ///< +D hh:mm:ss'fffff
        standard,               ///< H:mm:ss.cc
        discPlayer,             ///< M:ss
        discPlayerCentiseconds, ///< M:ss.cc, the minutes left out while 0
        cddaPlayer,             ///< M:ss, minutes capped at 99
        cdda,                   ///< +M:ss:bb
        cddaCueSheet,           ///< MM:ss:bb
        toc,                    ///< MM:ss.cc
        frames,                 ///< H:mm:ss'fffff
    };

    Unit unit = Unit::minute;
    /// When present, the leading number is shown as at most this value.
    std::optional<uint32_t> unitCapValue = std::nullopt;
    /// When present, the leading number is zero-padded to at least this many digits.
    std::optional<int64_t> unitFieldWidth = std::nullopt;
    Granularity granularity = Granularity::second;
    /// A non-negative value gets a leading "+".
    bool showPositiveSign = false;
    /// The leading unit is shown even when its value is 0.
    bool fullDisplay = true;

    bool operator==(const TimecodeFormat&) const = default;
};

/// The format of a preset.
TimecodeFormat timecodeFormat(TimecodeFormat::Style style);

} // namespace PlivonKit
