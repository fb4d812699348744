#pragma once
// A point or a span of time on a disc: a signed count of sample frames at a frame rate, with the day, hour, minute,
// second and frame fields derived from it. The fields hold the magnitude; the sign lives in `isNegative()`. Every
// change of the position recomputes the fields, so a value read anywhere is consistent.
//
// Arithmetic saturates at the two 64-bit limits, and a position at either limit reads as overflown (printed as an
// infinity). The only-positive and only-negative flags make the mutating arithmetic stop at 0.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace PlivonKit {

/// Raised when two timecodes are combined whose frame rates cannot be converted exactly.
class TimecodeError : public LocalizedError {
public:
    explicit TimecodeError(int64_t rawValue) : rawValue_(rawValue) {}

    /// Raw value 51.
    static TimecodeError incompatibleFrameRates() { return TimecodeError(51); }

    int64_t rawValue() const { return rawValue_; }
    int64_t errorCode() const { return rawValue_; }

    std::string typeName() const override;

    bool operator==(const TimecodeError& other) const { return rawValue_ == other.rawValue_; }

private:
    int64_t rawValue_;
};

class Timecode {
public:
    /// Units in which amounts are added, subtracted or read out. `cddaBlock` is 1/75 s.
    enum class Unit { day, hour, minute, second, decisecond, cddaBlock, centisecond, millisecond, frame };
    /// The sign cell of a blank display.
    enum class Sign { none, positive, negative };
    /// How a blank display draws its digits: "8" for `full`, "-" for `hyphen`.
    enum class BlankType { full, hyphen };

    /// An amount given as calendar-like counts. The counts are not clamped by the constructor and the arithmetic
    /// (they may exceed their field ranges or be negative); `setFields` clamps them.
    struct Fields {
        int64_t frames = 0;
        int64_t seconds = 0;
        int64_t minutes = 0;
        int64_t hours = 0;
        int64_t days = 0;
    };

    /// Position 0 at 44100 frames per second.
    Timecode();
    /// A rate below 1 is outside the model; such a value keeps its position and has all fields 0.
    Timecode(int64_t position, int64_t frameRate);
    /// Position frames + (seconds + minutes x 60 + hours x 3600 + days x 86400) x frameRate.
    Timecode(const Fields& fields, int64_t frameRate);

    /// The other's position and rate only: both only-flags false. (The copy constructor copies everything.)
    static Timecode plainCopy(const Timecode& other);
    /// The smallest 64-bit position: overflown and negative.
    static Timecode negativeInfinity(int64_t frameRate);
    /// The largest 64-bit position: overflown.
    static Timecode positiveInfinity(int64_t frameRate);

    int64_t position() const { return position_; }
    void setPosition(int64_t position);
    int64_t frameRate() const { return frameRate_; }

    /// Whole days of the magnitude (no upper bound).
    int64_t dayField() const { return dayField_; }
    /// 0...23
    int64_t hourField() const { return hourField_; }
    /// 0...59
    int64_t minuteField() const { return minuteField_; }
    /// 0...59
    int64_t secondField() const { return secondField_; }
    /// 0...frameRate - 1
    int64_t frameField() const { return frameField_; }

    /// The position is the smallest or the largest 64-bit value.
    bool isOverflown() const { return isOverflown_; }
    bool isNegative() const { return isNegative_; }
    bool isNegativeInfinity() const { return isOverflown_ && isNegative_; }
    bool isPositiveInfinity() const { return isOverflown_ && !isNegative_; }

    bool isOnlyPositive() const { return isOnlyPositive_; }
    bool isOnlyNegative() const { return isOnlyNegative_; }
    /// Setting true clears `isOnlyNegative` and moves a negative position to 0.
    void setIsOnlyPositive(bool value);
    /// Setting true clears `isOnlyPositive` and moves a positive position to 0.
    void setIsOnlyNegative(bool value);

    /// The position expressed in a unit.
    double value(Unit unit) const;
    /// Frames in one unit at this rate; 0 when a sub-second unit is not a whole number of frames.
    int64_t framesPerUnit(Unit unit) const;

    bool canConvertFrameRate(int64_t newRate) const;
    /// Rescales the position exactly to the new rate; false (and nothing changes) when that is not exact.
    bool changeFrameRate(int64_t newRate);
    /// A plain timecode at the new rate; absent when the conversion is not exact.
    std::optional<Timecode> converting(int64_t newRate) const;

    /// Position 0, rate kept.
    void reset();

    // Mutating arithmetic, clamped by the only-flags: additions stop at 0 for an only-negative value,
    // subtractions at 0 for an only-positive or only-negative one.
    Timecode& operator+=(int64_t frames);
    Timecode& operator-=(int64_t frames);
    /// Adds count x `framesPerUnit(unit)`.
    void add(int64_t count, Unit unit);
    void subtract(int64_t count, Unit unit);
    void add(const Fields& fields);
    void subtract(const Fields& fields);
    void increment();
    void decrement();
    /// The position becomes its negation (the infinities swap); the only-flags are not consulted.
    void negate();
    /// Replaces the magnitude with the clamped fields; the sign stays unless the new magnitude is 0.
    void setFields(const Fields& fields);

    /// Adds another timecode converted to this rate; throws TimecodeError (and changes nothing) when that
    /// conversion is not exact. The only-flags are not consulted.
    Timecode& operator+=(const Timecode& other);
    Timecode& operator-=(const Timecode& other);

    /// The absolute value, as a plain timecode.
    Timecode magnitude() const;

    /// The text in a format; an overflown value prints "+∞" or "-∞".
    std::string formatted(const TimecodeFormat& format) const;
    std::string formatted(TimecodeFormat::Style style) const;
    /// The unlit background of a display of this layout: every digit drawn as "8" (or "-"). Only the frame rate of
    /// this value is used.
    std::string blankDisplay(Sign sign, TimecodeFormat::Unit unit, TimecodeFormat::Granularity granularity,
                             int64_t unitDigitCount, BlankType blankType) const;

    /// The text in the `all` style, as in "+0 00:00:05'00100".
    std::string description() const;

    bool operator==(const Timecode&) const = default;

private:
    void recomputeFields();
    void addClamped(int64_t amount);
    void subtractClamped(int64_t amount);
    int64_t framesOf(const Fields& fields) const;
    /// The position rescaled to `newRate`, which must be convertible.
    int64_t rescaledPosition(int64_t newRate) const;

    int64_t position_ = 0;
    int64_t frameRate_ = 44100;
    int64_t dayField_ = 0;
    int64_t hourField_ = 0;
    int64_t minuteField_ = 0;
    int64_t secondField_ = 0;
    int64_t frameField_ = 0;
    bool isOverflown_ = false;
    bool isNegative_ = false;
    bool isOnlyPositive_ = false;
    bool isOnlyNegative_ = false;
};

// Two timecodes: the right one is converted to the left one's rate; throws TimecodeError when that is not exact.
// The result is a plain timecode at the left rate.
Timecode operator+(const Timecode& lhs, const Timecode& rhs);
Timecode operator-(const Timecode& lhs, const Timecode& rhs);

// Plain timecodes (only-flags false, so nothing is clamped) at the left operand's rate.
Timecode operator+(const Timecode& lhs, int64_t frames);
Timecode operator-(const Timecode& lhs, int64_t frames);
Timecode operator*(const Timecode& lhs, int64_t factor);
Timecode operator-(const Timecode& value);

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::Timecode> {
    size_t operator()(const PlivonKit::Timecode& value) const noexcept;
};
