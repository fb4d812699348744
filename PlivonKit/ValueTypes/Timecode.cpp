/*
 * Implements the frame-count timecode: every change of the position goes through setPosition or a
 * constructor, and both call recomputeFields so the split fields and the overflow and sign flags
 * always follow the position. Mutating arithmetic funnels into addClamped and subtractClamped,
 * where the only-flags stop the result at 0, while the free operators build fresh values and so
 * skip that clamping. Rate changes first test exactness with canConvertFrameRate, then scale with
 * rescaledPosition. Results that leave 64 bits are held at the limits, which then read as
 * infinities.
 */
#include "PlivonKit/ValueTypes/Timecode.h"

#include <algorithm>
#include <limits>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"

namespace PlivonKit {

namespace {

// The two limits stand for the infinities; recomputeFields marks a position at either one as
// overflown.
constexpr int64_t minPosition = std::numeric_limits<int64_t>::min();
constexpr int64_t maxPosition = std::numeric_limits<int64_t>::max();
constexpr int64_t secondsPerDay = 86400;
constexpr int64_t secondsPerHour = 3600;
constexpr int64_t secondsPerMinute = 60;

/// Negation that keeps the infinities infinite: the two limits swap.
int64_t negated(int64_t position)
{
    // Plain negation of minPosition would overflow int64; mapping each limit to the other keeps an
    // infinity infinite, only with the opposite sign.
    if (position == minPosition) {
        return maxPosition;
    }
    if (position == maxPosition) {
        return minPosition;
    }
    return -position;
}

} // namespace

std::string TimecodeError::typeName() const
{
    // 51 is the raw value that incompatibleFrameRates() builds; any other raw value prints in the
    // generic form.
    if (rawValue_ == 51) {
        return "TimecodeError.incompatibleFrameRates";
    }
    return "TimecodeError(rawValue: " + std::to_string(rawValue_) + ")";
}

Timecode::Timecode()
{
    recomputeFields();
}

Timecode::Timecode(int64_t position, int64_t frameRate) : position_(position), frameRate_(frameRate)
{
    recomputeFields();
}

Timecode::Timecode(const Fields& fields, int64_t frameRate) : frameRate_(frameRate)
{
    // framesOf multiplies by frameRate_, so the rate must already be set by the initializer list
    // before this call.
    position_ = framesOf(fields);
    recomputeFields();
}

Timecode Timecode::plainCopy(const Timecode& other)
{
    // Built through the constructor rather than copied, so both only-flags start false and later
    // arithmetic on the copy is not clamped.
    return Timecode(other.position_, other.frameRate_);
}

Timecode Timecode::negativeInfinity(int64_t frameRate)
{
    return Timecode(minPosition, frameRate);
}

Timecode Timecode::positiveInfinity(int64_t frameRate)
{
    return Timecode(maxPosition, frameRate);
}

void Timecode::recomputeFields()
{
    isOverflown_ = position_ == minPosition || position_ == maxPosition;
    isNegative_ = position_ < 0;
    // A rate below 1 would divide by zero, so every field reads 0 while the position itself is
    // kept.
    if (frameRate_ < 1) {
        dayField_ = hourField_ = minuteField_ = secondField_ = frameField_ = 0;
        return;
    }
    // The magnitude of the smallest position is 2^63, which only the unsigned type holds. Dividing by the rate
    // first keeps every step inside 64 bits whatever the rate.
    const uint64_t magnitude = unsignedMagnitude(position_);
    const auto rate = static_cast<uint64_t>(frameRate_);
    // Example: position -4410049 at 44100 gives magnitude 4410049, 100 whole seconds and 49 frames
    // left, so fields 0 days 00:01:40 frame 49 with isNegative_ set.
    const uint64_t totalSeconds = magnitude / rate;
    dayField_ = static_cast<int64_t>(totalSeconds / secondsPerDay);
    hourField_ = static_cast<int64_t>(totalSeconds % secondsPerDay / secondsPerHour);
    minuteField_ = static_cast<int64_t>(totalSeconds % secondsPerHour / secondsPerMinute);
    secondField_ = static_cast<int64_t>(totalSeconds % secondsPerMinute);
    frameField_ = static_cast<int64_t>(magnitude % rate);
}

void Timecode::setPosition(int64_t position)
{
    position_ = position;
    recomputeFields();
}

void Timecode::setIsOnlyPositive(bool value)
{
    isOnlyPositive_ = value;
    // Only setting true touches the other flag and the position; setting false just lifts the
    // limit.
    if (value) {
        isOnlyNegative_ = false;
        if (position_ < 0) {
            setPosition(0);
        }
    }
}

void Timecode::setIsOnlyNegative(bool value)
{
    isOnlyNegative_ = value;
    if (value) {
        isOnlyPositive_ = false;
        if (position_ > 0) {
            setPosition(0);
        }
    }
}

double Timecode::value(Unit unit) const
{
    // Computed in double, so a rate of 0 yields an infinity or NaN instead of failing.
    const auto p = static_cast<double>(position_);
    const auto r = static_cast<double>(frameRate_);
    switch (unit) {
    case Unit::day:
        return p / r / 86400;
    case Unit::hour:
        return p / r / 3600;
    case Unit::minute:
        return p / r / 60;
    case Unit::second:
        return p / r;
    case Unit::decisecond:
        return p * 10 / r;
    case Unit::cddaBlock:
        return p * 75 / r;
    case Unit::centisecond:
        return p * 100 / r;
    case Unit::millisecond:
        return p * 1000 / r;
    case Unit::frame:
        return p;
    }
    return p;
}

int64_t Timecode::framesPerUnit(Unit unit) const
{
    const int64_t r = frameRate_;
    // The frame unit is answered before the rate is checked, so it gives 1 even for a rate below
    // 1.
    if (unit == Unit::frame) {
        return 1;
    }
    if (r < 1) {
        return 0;
    }
    // A sub-second unit counts only when it divides the rate: at 44100, 44100 / 75 gives 588
    // frames per block, but 44100 % 1000 is not 0, so a millisecond is 0 frames and adding
    // milliseconds adds nothing.
    auto fraction = [r](int64_t divisor) { return r % divisor == 0 ? r / divisor : 0; };
    switch (unit) {
    case Unit::day:
        return saturatingMul(r, secondsPerDay);
    case Unit::hour:
        return saturatingMul(r, secondsPerHour);
    case Unit::minute:
        return saturatingMul(r, secondsPerMinute);
    case Unit::second:
        return r;
    case Unit::decisecond:
        return fraction(10);
    case Unit::cddaBlock:
        return fraction(CDDA::blocksPerSecond);
    case Unit::centisecond:
        return fraction(100);
    case Unit::millisecond:
        return fraction(1000);
    case Unit::frame:
        break;
    }
    // Reached only through Unit::frame, which the early return has already answered.
    return 1;
}

bool Timecode::canConvertFrameRate(int64_t newRate) const
{
    const int64_t r = frameRate_;
    if (newRate < 1 || r < 1) {
        return false;
    }
    if (newRate == r) {
        return true;
    }
    // Upward the new rate must be a whole multiple, e.g. 44100 to 88200 simply doubles each
    // position.
    if (newRate > r) {
        return newRate % r == 0;
    }
    // Downward, e.g. 88200 to 44100, the old rate must be a multiple and frameField_ must be even;
    // frame 3 would fall between two frames and is refused.
    if (r % newRate != 0) {
        return false;
    }
    // Whole seconds convert at any rate; only the frames within the second decide.
    return frameField_ % (r / newRate) == 0;
}

int64_t Timecode::rescaledPosition(int64_t newRate) const
{
    // Infinities keep their limit value at any rate instead of being scaled, so they stay
    // infinite.
    if (newRate == frameRate_ || isOverflown_) {
        return position_;
    }
    if (newRate > frameRate_) {
        // Example: 100 frames at 44100 become 200 at 88200.
        return saturatingMul(position_, newRate / frameRate_);
    }
    // Exact for convertible values, since canConvertFrameRate has checked that the frames divide
    // by the ratio.
    return position_ / (frameRate_ / newRate);
}

bool Timecode::changeFrameRate(int64_t newRate)
{
    // Returning before canConvertFrameRate lets an unchanged rate succeed even below 1, where
    // canConvertFrameRate would refuse.
    if (newRate == frameRate_) {
        return true;
    }
    if (!canConvertFrameRate(newRate)) {
        return false;
    }
    // Rescaled while frameRate_ still holds the old rate; setting the rate first would make
    // rescaledPosition see equal rates and skip the scaling.
    position_ = rescaledPosition(newRate);
    frameRate_ = newRate;
    recomputeFields();
    return true;
}

std::optional<Timecode> Timecode::converting(int64_t newRate) const
{
    if (!canConvertFrameRate(newRate)) {
        return std::nullopt;
    }
    // Built fresh, so the result carries neither only-flag.
    return Timecode(rescaledPosition(newRate), newRate);
}

void Timecode::reset()
{
    setPosition(0);
}

int64_t Timecode::framesOf(const Fields& fields) const
{
    // Exact in 128 bits, then held at the 64-bit limits: the counts may have mixed signs, so saturating each step
    // on its own could stick at a limit that the exact total does not reach.
    using Wide = __int128;
    // Each count times at most 86400 stays far inside 128 bits, so this sum cannot overflow.
    const Wide seconds = Wide(fields.seconds) + Wide(fields.minutes) * secondsPerMinute +
                         Wide(fields.hours) * secondsPerHour + Wide(fields.days) * secondsPerDay;
    Wide total;
    if (__builtin_mul_overflow(seconds, Wide(frameRate_), &total) ||
        __builtin_add_overflow(total, Wide(fields.frames), &total)) {
        // Only products far beyond 64 bits overflow 128 bits, and there the frames cannot change the sign.
        return (seconds < 0) != (frameRate_ < 0) ? minPosition : maxPosition;
    }
    // Example: days = 2^50 at 44100 is about 4e24 frames, past int64 but inside int128, so it is
    // held at maxPosition and reads as positive infinity.
    return static_cast<int64_t>(std::clamp<Wide>(total, minPosition, maxPosition));
}

void Timecode::addClamped(int64_t amount)
{
    // Saturation keeps the sign of the exact sum, so the test equals "position >= -amount".
    const int64_t sum = saturatingAdd(position_, amount);
    // Example: an only-negative position -5 plus 8 lands at 0, not 3.
    setPosition(isOnlyNegative_ && sum >= 0 ? 0 : sum);
}

void Timecode::subtractClamped(int64_t amount)
{
    // amount >= position_ means the difference would be 0 or less, e.g. 5 minus 8 gives 0; the
    // only-negative test below mirrors it, e.g. -5 minus -8 gives 0, not 3.
    if (isOnlyPositive_ && amount >= position_) {
        setPosition(0);
    } else if (isOnlyNegative_ && position_ >= amount) {
        setPosition(0);
    } else {
        setPosition(saturatingSub(position_, amount));
    }
}

Timecode& Timecode::operator+=(int64_t frames)
{
    addClamped(frames);
    return *this;
}

Timecode& Timecode::operator-=(int64_t frames)
{
    subtractClamped(frames);
    return *this;
}

void Timecode::add(int64_t count, Unit unit)
{
    // When framesPerUnit is 0 the product is 0, so the position stays as it was.
    addClamped(saturatingMul(count, framesPerUnit(unit)));
}

void Timecode::subtract(int64_t count, Unit unit)
{
    subtractClamped(saturatingMul(count, framesPerUnit(unit)));
}

void Timecode::add(const Fields& fields)
{
    addClamped(framesOf(fields));
}

void Timecode::subtract(const Fields& fields)
{
    subtractClamped(framesOf(fields));
}

void Timecode::increment()
{
    addClamped(1);
}

void Timecode::decrement()
{
    subtractClamped(1);
}

void Timecode::negate()
{
    setPosition(negated(position_));
}

void Timecode::setFields(const Fields& fields)
{
    // Each count is held to its field range, e.g. 75 seconds becomes 59 and frames at most
    // frameRate_ - 1; negative counts become 0, so this gives only a magnitude.
    const Fields clamped{
        .frames = std::max<int64_t>(0, std::min(fields.frames, saturatingSub(frameRate_, 1))),
        .seconds = std::clamp<int64_t>(fields.seconds, 0, 59),
        .minutes = std::clamp<int64_t>(fields.minutes, 0, 59),
        .hours = std::clamp<int64_t>(fields.hours, 0, 23),
        .days = std::max<int64_t>(fields.days, 0),
    };
    const int64_t magnitude = framesOf(clamped);
    // The sign comes from the current position; a zero magnitude stays 0 because negated(0) is 0.
    setPosition(isNegative_ ? negated(magnitude) : magnitude);
}

Timecode& Timecode::operator+=(const Timecode& other)
{
    // The test runs before any change, so a refused conversion, e.g. 48000 into 44100, throws with
    // this value untouched.
    if (!other.canConvertFrameRate(frameRate_)) {
        throw TimecodeError::incompatibleFrameRates();
    }
    setPosition(saturatingAdd(position_, other.rescaledPosition(frameRate_)));
    return *this;
}

Timecode& Timecode::operator-=(const Timecode& other)
{
    if (!other.canConvertFrameRate(frameRate_)) {
        throw TimecodeError::incompatibleFrameRates();
    }
    setPosition(saturatingSub(position_, other.rescaledPosition(frameRate_)));
    return *this;
}

Timecode Timecode::magnitude() const
{
    // Negative infinity maps through negated to positive infinity rather than overflowing.
    return Timecode(position_ < 0 ? negated(position_) : position_, frameRate_);
}

std::string Timecode::description() const
{
    return formatted(TimecodeFormat::Style::all);
}

Timecode operator+(const Timecode& lhs, const Timecode& rhs)
{
    // plainCopy drops the left operand's only-flags, so this += is never clamped; a refused
    // conversion throws out of the operator.
    Timecode result = Timecode::plainCopy(lhs);
    result += rhs;
    return result;
}

Timecode operator-(const Timecode& lhs, const Timecode& rhs)
{
    Timecode result = Timecode::plainCopy(lhs);
    result -= rhs;
    return result;
}

Timecode operator+(const Timecode& lhs, int64_t frames)
{
    return Timecode(saturatingAdd(lhs.position(), frames), lhs.frameRate());
}

Timecode operator-(const Timecode& lhs, int64_t frames)
{
    return Timecode(saturatingSub(lhs.position(), frames), lhs.frameRate());
}

Timecode operator*(const Timecode& lhs, int64_t factor)
{
    return Timecode(saturatingMul(lhs.position(), factor), lhs.frameRate());
}

Timecode operator-(const Timecode& value)
{
    return Timecode(negated(value.position()), value.frameRate());
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::Timecode>::operator()(const PlivonKit::Timecode& value) const noexcept
{
    // Every member is hashed, derived fields and flags included, matching the defaulted operator==
    // that compares them all, so equal values hash alike.
    size_t seed = 0;
    for (int64_t part : {value.position(), value.frameRate(), value.dayField(), value.hourField(),
                         value.minuteField(), value.secondField(), value.frameField()}) {
        PlivonKit::hashCombine(seed, part);
    }
    for (bool flag : {value.isOverflown(), value.isNegative(), value.isOnlyPositive(), value.isOnlyNegative()}) {
        PlivonKit::hashCombine(seed, flag);
    }
    return seed;
}
