/*
 * Tests Timecode as a value: a signed 64-bit frame position paired with a frame rate. Its day,
 * hour, minute, second and frame fields are read from the magnitude, and isNegative() carries the
 * sign. The tests cover building from fields, unit sizes, rate conversion, and the only-positive
 * and only-negative flags that clamp the mutating arithmetic at zero. Every overflow saturates at
 * an int64 limit, and such a limit reads as overflown and as an infinity. Combining two timecodes
 * converts the right one to the left's rate and throws TimecodeError when that conversion is not
 * exact.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <unordered_set>

#include "PlivonKit/ValueTypes/Timecode.h"

using namespace PlivonKit;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Frames per second at the default rate; most rows here use it.
constexpr int64_t second = 44100;

// Expected readings for one timecode: the five fields as magnitudes, plus the overflown and
// negative flags.
struct Split {
    int64_t days, hours, minutes, seconds, frames;
    bool overflown, negative;
};

// Compares all seven readings at once; the label names the failing row.
void expectSplit(const Timecode& t, const Split& e, const std::string& label)
{
    EXPECT_EQ(t.dayField(), e.days) << label;
    EXPECT_EQ(t.hourField(), e.hours) << label;
    EXPECT_EQ(t.minuteField(), e.minutes) << label;
    EXPECT_EQ(t.secondField(), e.seconds) << label;
    EXPECT_EQ(t.frameField(), e.frames) << label;
    EXPECT_EQ(t.isOverflown(), e.overflown) << label;
    EXPECT_EQ(t.isNegative(), e.negative) << label;
}

// The flag is set after construction, which also clamps the position (a negative start becomes 0,
// as tested further down).
Timecode onlyPositive(int64_t position)
{
    Timecode t(position, second);
    t.setIsOnlyPositive(true);
    return t;
}

Timecode onlyNegative(int64_t position)
{
    Timecode t(position, second);
    t.setIsOnlyNegative(true);
    return t;
}

} // namespace

// A default timecode is position 0 at 44100 with neither flag set.
TEST(Timecode, DefaultValue)
{
    Timecode t;
    EXPECT_EQ(t.position(), 0);
    EXPECT_EQ(t.frameRate(), 44100);
    expectSplit(t, {0, 0, 0, 0, 0, false, false}, "init()");
    EXPECT_FALSE(t.isOnlyPositive());
    EXPECT_FALSE(t.isOnlyNegative());
}

// Rows are split by magnitude: -44101 is 44100 + 1 frames, so 1 s and 1 frame with negative set.
TEST(Timecode, FieldSplit)
{
    struct Row {
        int64_t position, rate;
        Split expected;
    } rows[] = {
        {-44101, second, {0, 0, 0, 1, 1, false, true}},
        {86400 * second, second, {1, 0, 0, 0, 0, false, false}},
        {86400 * second - 1, second, {0, 23, 59, 59, 44099, false, false}},
        {(3723) * second + 22050, second, {0, 1, 2, 3, 22050, false, false}},
        {-(3723 * second + 22050), second, {0, 1, 2, 3, 22050, false, true}},
        {50 * 86400 * second + 3 * 3600 * second, second, {50, 3, 0, 0, 0, false, false}},
        {7, 1, {0, 0, 0, 7, 0, false, false}},
        // The limits read as overflown; the smallest computes its fields from the magnitude 2^63.
        {kMax, second, {2420680071, 19, 42, 3, 31507, true, false}},
        {kMin, second, {2420680071, 19, 42, 3, 31508, true, true}},
        {kMin, 1, {106751991167300, 15, 30, 8, 0, true, true}},
        {kMin + 1, second, {2420680071, 19, 42, 3, 31507, false, true}},
        // A rate below 1 is outside the model: the value keeps its position and shows no fields.
        {12345, 0, {0, 0, 0, 0, 0, false, false}},
        {-5, -3, {0, 0, 0, 0, 0, false, true}},
    };
    for (const auto& row : rows) {
        Timecode t(row.position, row.rate);
        EXPECT_EQ(t.position(), row.position);
        expectSplit(t, row.expected, std::to_string(row.position) + " @ " + std::to_string(row.rate));
    }

    // The infinities are simply the two limit positions.
    auto negative = Timecode::negativeInfinity(second);
    auto positive = Timecode::positiveInfinity(second);
    EXPECT_TRUE(negative.isNegativeInfinity());
    EXPECT_FALSE(negative.isPositiveInfinity());
    EXPECT_TRUE(positive.isPositiveInfinity());
    EXPECT_FALSE(positive.isNegativeInfinity());
    EXPECT_EQ(positive.position(), kMax);
    EXPECT_EQ(negative.position(), kMin);

    Timecode t(5, second);
    // setPosition re-splits the fields, and reset() brings the position back to 0 at the same
    // rate.
    t.setPosition(-44101);
    expectSplit(t, {0, 0, 0, 1, 1, false, true}, "setPosition");
    t.reset();
    EXPECT_EQ(t, Timecode(0, second));
}

// The position is the frames plus the rate times the total seconds. The total is summed exactly
// and saturates only when the final result leaves the int64 range.
TEST(Timecode, ConstructionFromFields)
{
    struct Row {
        Timecode::Fields fields;
        int64_t rate;
        int64_t expected;
    } rows[] = {
        {{.frames = 22050, .seconds = 3, .minutes = 2, .hours = 1}, second, 3723 * second + 22050},
        {{.days = 1}, second, 86400 * second},
        // Counts are not clamped: they may exceed their ranges or be negative.
        {{.frames = 44100, .seconds = 61}, second, 62 * second},
        {{.frames = -1, .seconds = 1}, second, second - 1},
        {{.seconds = -2}, second, -2 * second},
        // Beyond 64 bits the position stops at a limit.
        {{.days = kMax}, second, kMax},
        {{.days = kMin}, second, kMin},
        {{.frames = kMax, .seconds = 1}, second, kMax},
        // Mixed signs: the exact total is in range although a single term is not.
        {{.seconds = kMax, .minutes = -(kMax / 60)}, 1, kMax % 60},
        {{.frames = kMin, .seconds = 1}, 1, kMin + 1},
    };
    for (const auto& row : rows) {
        Timecode t(row.fields, row.rate);
        EXPECT_EQ(t.position(), row.expected) << row.fields.frames << " " << row.fields.seconds;
        EXPECT_EQ(t.frameRate(), row.rate);
    }
}

// Equality and hashing take in the rate and the only-flags as well as the position. plainCopy
// drops the flags, while an ordinary copy keeps them.
TEST(Timecode, EqualityCopiesAndHashing)
{
    Timecode plain(100, second);
    Timecode flagged = onlyPositive(100);
    EXPECT_NE(plain, flagged);
    EXPECT_EQ(Timecode::plainCopy(flagged), plain);
    EXPECT_FALSE(Timecode::plainCopy(flagged).isOnlyPositive());
    Timecode copy = flagged;
    EXPECT_EQ(copy, flagged);
    EXPECT_TRUE(copy.isOnlyPositive());
    // Equal times at different rates are different values.
    EXPECT_NE(Timecode(44100, 44100), Timecode(48000, 48000));

    std::hash<Timecode> hash;
    EXPECT_EQ(hash(plain), hash(Timecode(100, second)));
    // Four inserts give three entries: plain and the second Timecode(100, second) are equal, while
    // flagged and the 48000 value each differ.
    std::unordered_set<Timecode> set{plain, flagged, Timecode(100, second), Timecode(100, 48000)};
    EXPECT_EQ(set.size(), 3u);

    // description() uses the same layout as Style::all: 5 s plus 100 frames.
    EXPECT_EQ(Timecode(5 * second + 100, second).description(), "+0 00:00:05'00100");
}

// framesPerUnit is the rate divided by the unit's share of a second, and it is 0 when that does
// not divide evenly. At 44100 a millisecond would be 44.1 frames, so it is 0, and at 22050 a
// centisecond would be 220.5. A day at rate kMax saturates to kMax.
TEST(Timecode, FramesPerUnitAndValues)
{
    using U = Timecode::Unit;
    struct Row {
        int64_t rate;
        U unit;
        int64_t frames;
    } rows[] = {
        {44100, U::day, int64_t{44100} * 86400}, {44100, U::hour, 44100 * 3600}, {44100, U::minute, 44100 * 60},
        {44100, U::second, 44100},      {44100, U::decisecond, 4410},   {44100, U::cddaBlock, 588},
        {44100, U::centisecond, 441},   {44100, U::millisecond, 0},     {44100, U::frame, 1},
        {48000, U::millisecond, 48},    {48000, U::cddaBlock, 640},     {22050, U::centisecond, 0},
        {kMax, U::day, kMax},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Timecode(0, row.rate).framesPerUnit(row.unit), row.frames)
            << row.rate << " unit " << static_cast<int>(row.unit);
    }

    Timecode t(-2 * second, second);
    EXPECT_DOUBLE_EQ(t.value(U::second), -2.0);
    EXPECT_DOUBLE_EQ(t.value(U::minute), -2.0 / 60);
    // value() is a floating division of the position by the unit's frames: -88200 frames over 588
    // per block is -150.
    EXPECT_DOUBLE_EQ(t.value(U::cddaBlock), -150.0);
    EXPECT_DOUBLE_EQ(t.value(U::millisecond), -2000.0);
    EXPECT_DOUBLE_EQ(t.value(U::frame), -88200.0);
    EXPECT_DOUBLE_EQ(Timecode(86400 * second, second).value(U::day), 1.0);

    // A unit worth 0 frames adds nothing.
    Timecode ms(10, second);
    ms.add(5, U::millisecond);
    EXPECT_EQ(ms.position(), 10);
    Timecode ms48(0, 48000);
    // At 48000 five milliseconds are 5 * 48 = 240 frames; subtracting two 640-frame blocks then
    // takes off 1280.
    ms48.add(5, U::millisecond);
    EXPECT_EQ(ms48.position(), 240);
    ms48.subtract(2, U::cddaBlock);
    EXPECT_EQ(ms48.position(), 240 - 1280);
}

// Conversion succeeds only if the rescaled position is a whole number and both rates are at least
// 1. For example, 44101 at 44100 becomes 88202 at 88200, but 22050.5 at 22050 is refused. The pair
// 44100 and 48000 is refused even at position 0. converting() returns a plain value,
// changeFrameRate() keeps the flags, and a refused change leaves the value untouched.
TEST(Timecode, FrameRateConversion)
{
    struct Row {
        int64_t position, rate, newRate;
        std::optional<int64_t> converted;
    } rows[] = {
        {44100, 44100, 44100, 44100},
        {44100, 44100, 88200, 88200},
        {44101, 44100, 88200, 88202},
        {-3, 44100, 176400, -12},
        {44102, 44100, 22050, 22051},
        {44101, 44100, 22050, std::nullopt}, // odd frames within the second
        {-44102, 44100, 22050, -22051},
        {5 * 44100, 44100, 1, 5},
        {5 * 44100 + 1, 44100, 1, std::nullopt},
        {0, 44100, 48000, std::nullopt},
        {0, 48000, 44100, std::nullopt},
        {0, 44100, 0, std::nullopt},
        {0, 44100, -44100, std::nullopt},
        {0, 0, 44100, std::nullopt},
        // Beyond 64 bits the rescaled position stays at the limit.
        {kMax / 2 + 7, 1, 4, kMax},
        {kMax, 44100, 88200, kMax},
    };
    for (const auto& row : rows) {
        const std::string label = std::to_string(row.position) + " @ " + std::to_string(row.rate) + " -> " +
                                  std::to_string(row.newRate);
        Timecode t(row.position, row.rate);
        // Flagging every non-negative start lets the checks below tell which route keeps the flag.
        t.setIsOnlyPositive(row.position >= 0);
        EXPECT_EQ(t.canConvertFrameRate(row.newRate), row.converted.has_value()) << label;
        auto converted = t.converting(row.newRate);
        ASSERT_EQ(converted.has_value(), row.converted.has_value()) << label;
        Timecode changed = t;
        EXPECT_EQ(changed.changeFrameRate(row.newRate), row.converted.has_value()) << label;
        if (row.converted) {
            EXPECT_EQ(converted->position(), *row.converted) << label;
            EXPECT_EQ(converted->frameRate(), row.newRate) << label;
            EXPECT_FALSE(converted->isOnlyPositive()) << label;
            EXPECT_EQ(changed.position(), *row.converted) << label;
            EXPECT_EQ(changed.frameRate(), row.newRate) << label;
            EXPECT_EQ(changed.isOnlyPositive(), t.isOnlyPositive()) << label;
            // Fields are compared only when neither side sits at a limit, since a saturated
            // position no longer stands for the same time.
            if (!t.isOverflown() && !changed.isOverflown()) {
                EXPECT_EQ(changed.secondField(), t.secondField()) << label;
                EXPECT_EQ(changed.dayField(), t.dayField()) << label;
            }
        } else {
            EXPECT_EQ(changed, t) << label;
        }
    }
}

// An only-positive value clamps subtraction-like steps (decrement, subtract, -=) at 0, and an
// only-negative value clamps increment, += and subtracting negative fields at 0. Adding a negative
// amount through += and negate() are not clamped, and each operation leaves the flags as they
// were.
TEST(Timecode, OnlyFlagsClampTheArithmetic)
{
    using U = Timecode::Unit;
    struct Row {
        const char* label;
        Timecode start;
        std::function<void(Timecode&)> operation;
        int64_t expected;
    } rows[] = {
        {"only-positive 1, decrement", onlyPositive(1), [](Timecode& t) { t.decrement(); }, 0},
        {"only-positive 1, decrement twice", onlyPositive(1), [](Timecode& t) { t.decrement(), t.decrement(); }, 0},
        {"only-positive 100, minus a second", onlyPositive(100), [](Timecode& t) { t.subtract(1, U::second); }, 0},
        {"only-positive 100, -= 100", onlyPositive(100), [](Timecode& t) { t -= 100; }, 0},
        {"only-positive 100, -= 99", onlyPositive(100), [](Timecode& t) { t -= 99; }, 1},
        {"only-positive 5, adding -10 is not clamped", onlyPositive(5), [](Timecode& t) { t += -10; }, -5},
        {"only-positive 5, negate", onlyPositive(5), [](Timecode& t) { t.negate(); }, -5},
        {"only-negative -1, increment", onlyNegative(-1), [](Timecode& t) { t.increment(); }, 0},
        {"only-negative -1, increment twice", onlyNegative(-1), [](Timecode& t) { t.increment(), t.increment(); },
         0},
        {"only-negative -5, += 10", onlyNegative(-5), [](Timecode& t) { t += 10; }, 0},
        {"only-negative -5, += 4", onlyNegative(-5), [](Timecode& t) { t += 4; }, -1},
        {"only-negative -5, subtract -10 frames", onlyNegative(-5),
         [](Timecode& t) { t.subtract({.frames = -10}); }, 0},
        {"only-negative -5, decrement", onlyNegative(-5), [](Timecode& t) { t.decrement(); }, -6},
        {"plain -5, += 10", Timecode(-5, second), [](Timecode& t) { t += 10; }, 5},
        {"plain 0, add fields", Timecode(0, second),
         [](Timecode& t) { t.add({.frames = 1, .seconds = 1, .minutes = 1, .hours = 1, .days = 1}); },
         (86400 + 3600 + 60 + 1) * second + 1},
        {"plain 0, subtract fields", Timecode(0, second), [](Timecode& t) { t.subtract({.minutes = 2}); },
         -120 * second},
        {"plain 0, add a CD block", Timecode(0, second), [](Timecode& t) { t.add(3, U::cddaBlock); }, 3 * 588},
        {"plain 0, subtract an hour", Timecode(0, second), [](Timecode& t) { t.subtract(1, U::hour); },
         -3600 * second},
    };
    for (auto& row : rows) {
        Timecode t = row.start;
        row.operation(t);
        EXPECT_EQ(t.position(), row.expected) << row.label;
        EXPECT_EQ(t.isOnlyPositive(), row.start.isOnlyPositive()) << row.label;
        EXPECT_EQ(t.isOnlyNegative(), row.start.isOnlyNegative()) << row.label;
    }

    // Turning a flag on clamps a position already on the wrong side of zero: -7 becomes 0.
    Timecode t(-7, second);
    t.setIsOnlyPositive(true);
    EXPECT_EQ(t.position(), 0);
    t.setPosition(9);
    // The flags exclude each other: setting only-negative clears only-positive and clamps 9 to 0.
    t.setIsOnlyNegative(true);
    EXPECT_FALSE(t.isOnlyPositive());
    EXPECT_EQ(t.position(), 0);
    t.setIsOnlyNegative(false);
    EXPECT_FALSE(t.isOnlyPositive());
    EXPECT_FALSE(t.isOnlyNegative());
}

// setFields keeps the current sign and clamps each count to its own range without carrying: 99 s
// becomes 59 and 30 h becomes 23, instead of rolling into minutes or days.
TEST(Timecode, SetFields)
{
    Timecode t(0, second);
    t.setFields({.frames = 0, .seconds = 99, .minutes = 0, .hours = 30, .days = 0});
    EXPECT_EQ(t.position(), (23 * 3600 + 59) * second);
    EXPECT_EQ(t.hourField(), 23);
    EXPECT_EQ(t.secondField(), 59);

    Timecode negative(-2 * second, second);
    negative.setFields({.frames = 0, .seconds = 99, .minutes = 0, .hours = 30, .days = 0});
    EXPECT_EQ(negative.position(), -(23 * 3600 + 59) * second);
    EXPECT_EQ(negative.formatted(TimecodeFormat::Style::standard), "-23:00:59.00");

    // Frames clamp to the rate, negative counts to 0, and a zero magnitude loses the sign.
    Timecode clamped(-1, second);
    // Frames 100000 become 44099, minutes 60 become 59, and the negative counts become 0. The sign
    // of -1 gives -(59 * 60 * 44100 + 44099).
    clamped.setFields({.frames = 100000, .seconds = -4, .minutes = 60, .hours = -1, .days = -3});
    EXPECT_EQ(clamped.position(), -(59 * 60 * second + 44099));
    clamped.setFields({});
    EXPECT_EQ(clamped.position(), 0);
    EXPECT_FALSE(clamped.isNegative());

    // Only-flags are not consulted.
    Timecode flagged = onlyNegative(-5);
    flagged.setFields({.seconds = 1});
    EXPECT_EQ(flagged.position(), -second);

    // A magnitude beyond 64 bits stays at the limit of the value's sign.
    Timecode huge(-1, 1);
    // One day at rate 1 is 86400 frames, so kMax days overflow and stick at the negative limit.
    huge.setFields({.days = kMax});
    EXPECT_TRUE(huge.isNegativeInfinity());
    huge.negate();
    EXPECT_TRUE(huge.isPositiveInfinity());
}

// Combining timecodes of different rates throws when the right side cannot be rescaled exactly.
// The error's code is 51, and the left value is left unchanged.
TEST(Timecode, CombiningTimecodes)
{
    Timecode left(1000, 44100);
    try {
        left += Timecode(10, 48000);
        FAIL() << "expected TimecodeError";
    } catch (const TimecodeError& error) {
        EXPECT_EQ(error.rawValue(), 51);
        EXPECT_EQ(error.errorCode(), 51);
        EXPECT_EQ(error, TimecodeError::incompatibleFrameRates());
        EXPECT_EQ(error.typeName(), "TimecodeError.incompatibleFrameRates");
        EXPECT_STREQ(error.what(), "The operation couldn't be completed. (TimecodeError.incompatibleFrameRates)");
    }
    EXPECT_EQ(left, Timecode(1000, 44100));
    EXPECT_THROW(left -= Timecode(10, 48000), TimecodeError);
    EXPECT_THROW((void)(Timecode(0, 48000) + Timecode(0, 44100)), TimecodeError);
    // The right rate is twice the left, and one frame at 88200 would be half a frame at 44100.
    EXPECT_THROW((void)(left - Timecode(1, 44100 * 2)), TimecodeError); // odd frame cannot halve
    EXPECT_EQ(left, Timecode(1000, 44100));

    // The right side is rescaled to the left's rate first: 7 frames at 22050 are 14 at 44100, so
    // 1014 and 986. The results saturate, so 0 - kMin gives kMax.
    struct Row {
        Timecode lhs, rhs;
        int64_t sum, difference;
    } rows[] = {
        {Timecode(1000, 44100), Timecode(7, 22050), 1014, 986},
        {Timecode(1000, 44100), Timecode(2, 88200), 1001, 999},
        {Timecode(-5, 44100), Timecode(-5, 44100), -10, 0},
        {Timecode(kMax - 1, 1), Timecode(5, 1), kMax, kMax - 6},
        {Timecode(kMin + 1, 1), Timecode(kMin, 1), kMin, 1},
        {Timecode(0, 1), Timecode(kMin, 1), kMin, kMax},
    };
    for (const auto& row : rows) {
        EXPECT_EQ((row.lhs + row.rhs).position(), row.sum);
        EXPECT_EQ((row.lhs - row.rhs).position(), row.difference);
        EXPECT_EQ((row.lhs + row.rhs).frameRate(), row.lhs.frameRate());
    }

    // The mutating forms keep the left value's flags and ignore them; the operators give plain values.
    Timecode flagged = onlyPositive(10);
    flagged -= Timecode(20, 44100);
    EXPECT_EQ(flagged.position(), -10);
    EXPECT_TRUE(flagged.isOnlyPositive());
    Timecode sum = onlyPositive(10) + Timecode(1, 44100);
    EXPECT_FALSE(sum.isOnlyPositive());
}

// The non-mutating operators return plain values and ignore the flags, so onlyPositive(5) - 10 is
// -5.
TEST(Timecode, PlainOperatorsAndSaturation)
{
    Timecode flagged = onlyPositive(5);
    EXPECT_EQ((flagged - 10), Timecode(-5, second));
    EXPECT_EQ((flagged + 10), Timecode(15, second));
    EXPECT_EQ((flagged * -3), Timecode(-15, second));
    EXPECT_EQ(-flagged, Timecode(-5, second));
    EXPECT_EQ(Timecode(-9, second).magnitude(), Timecode(9, second));

    // Every overflow sticks at a limit, which then reads as an infinity.
    struct Row {
        const char* label;
        Timecode value;
        int64_t expected;
    } rows[] = {
        {"max + 1", Timecode(kMax, 1) + 1, kMax},
        {"min - 1", Timecode(kMin, 1) - 1, kMin},
        {"max * 2", Timecode(kMax / 2 + 1, 1) * 2, kMax},
        {"-max * 2", Timecode(-(kMax / 2) - 2, 1) * 2, kMin},
        {"min * -1", Timecode(kMin, 1) * -1, kMax},
        {"-min", -Timecode(kMin, 1), kMax},
        {"-max", -Timecode(kMax, 1), kMin},
        {"|min|", Timecode(kMin, 1).magnitude(), kMax},
        {"0 - min", Timecode(0, 1) - kMin, kMax},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value.position(), row.expected) << row.label;
        EXPECT_TRUE(row.value.isOverflown()) << row.label;
    }

    Timecode t(kMax - 1, second);
    t += 5;
    EXPECT_TRUE(t.isPositiveInfinity());
    // The addition saturates at kMax. Subtracting kMax days then saturates the amount to kMax
    // frames, which leaves kMax - kMax = 0.
    t.add(kMax, Timecode::Unit::day);
    EXPECT_TRUE(t.isPositiveInfinity());
    t.subtract(kMax, Timecode::Unit::day);
    EXPECT_EQ(t.position(), 0); // max - max
    t.subtract(kMax, Timecode::Unit::day);
    // -kMax is kMin + 1, which is still in range; one more day pushes it to kMin.
    EXPECT_EQ(t.position(), -kMax);
    EXPECT_FALSE(t.isOverflown());
    t.subtract(1, Timecode::Unit::day);
    EXPECT_TRUE(t.isNegativeInfinity());
    // kMin - kMin is exactly 0. The decrement then gives -1 before the field subtraction saturates
    // to kMin.
    t -= kMin;
    EXPECT_EQ(t.position(), 0);
    t.decrement();
    t.subtract({.days = kMax});
    EXPECT_TRUE(t.isNegativeInfinity());
    t.negate();
    EXPECT_TRUE(t.isPositiveInfinity());
    t.negate();
    EXPECT_TRUE(t.isNegativeInfinity());

    // Clamping tests at the limits do not overflow.
    Timecode positive = onlyPositive(3);
    positive -= kMin;
    EXPECT_EQ(positive.position(), kMax);
    Timecode negative = onlyNegative(-3);
    negative += kMin;
    EXPECT_EQ(negative.position(), kMin);
    negative += kMax;
    EXPECT_EQ(negative.position(), -1);
}
