/*
 * Covers small platform helpers: LocalizedError's generic and own descriptions, the Logger's
 * deferred text and level checks, Unicode comparison and decoding, checked and saturating
 * arithmetic, printf-style formatting and UUIDs. The logger tests route output through a capture,
 * or replace the sink with setLogSink and put the previous one back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <latch>
#include <limits>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Unicode.h"
#include "PlivonKit/Platform/Uuid.h"

using namespace PlivonKit;

namespace {

// Supplies only a type name and line number, so its description falls back to the generic text.
struct PlainError : LocalizedError {
    std::string typeName() const override { return "CueSheet.IndexError.invalidFormat"; }
    std::optional<int64_t> lineNumber() const override { return 12; }
};

// Supplies its own description, which replaces the generic text; genericDescription still builds
// it.
struct TextError : LocalizedError {
    std::string typeName() const override { return "AudioDiscError.dummy"; }
    std::optional<std::string> errorDescription() const override { return "Something went wrong."; }
};

} // namespace

TEST(LocalizedError, GenericAndOwnTexts)
{
    PlainError plain;
    EXPECT_EQ(plain.localizedDescription(),
              "The operation couldn't be completed. (CueSheet.IndexError.invalidFormat, line 12)");
    // what() gives the same text as localizedDescription.
    EXPECT_STREQ(plain.what(), plain.localizedDescription().c_str());
    TextError text;
    EXPECT_EQ(text.localizedDescription(), "Something went wrong.");
    EXPECT_EQ(text.genericDescription(), "The operation couldn't be completed. (AudioDiscError.dummy)");
}

TEST(Logger, DeferredTextIsBuiltOnlyWhenEnabled)
{
    ScopedLogCapture capture(LogLevel::info);
    auto logger = Logger::kit("CueSheet");
    int built = 0;
    // The capture starts at info, so this lambda is never called and built counts only the info
    // text.
    logger.log(LogLevel::debug, [&] { ++built; return std::string("hidden"); });
    logger.log(LogLevel::info, [&] { ++built; return std::string("shown"); });
    EXPECT_EQ(built, 1);
    auto entries = capture.sink().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "com.zobrant.PlivonKit");
    EXPECT_EQ(entries[0].category, "CueSheet");
    EXPECT_EQ(entries[0].text, "shown");
    // lines filters by category; nothing was logged under "Other".
    EXPECT_EQ(capture.lines("Other").size(), 0u);
}

TEST(Logger, LevelChecksNeverWaitForTheSink)
{
    // A sink that would hold up anyone asking it; the render thread and the device's thread ask levels too.
    class SlowSink final : public LogSink {
    public:
        explicit SlowSink(std::latch& release) : release_(release) {}
        bool isEnabled(const std::string&, const std::string&, LogLevel level) const override
        {
            release_.wait();
            return level >= LogLevel::info;
        }
        void write(const LogEntry&) override {}
        std::optional<LogLevel> minimumLevel() const override { return LogLevel::info; }

    private:
        std::latch& release_;
    };
    std::latch release(1);
    auto previous = setLogSink(std::make_shared<SlowSink>(release));
    // The checks run on another thread; a check that called isEnabled on the sink would block on
    // the latch and miss the 10 s wait. With minimumLevel info, debug is off and error is on.
    auto levels = std::async(std::launch::async, [] {
        Logger logger("test", "render");
        return std::pair(logger.isEnabled(LogLevel::debug), logger.isEnabled(LogLevel::error));
    });
    bool answered = levels.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released after the wait either way, so a blocked check can still finish.
    release.count_down();
    EXPECT_TRUE(answered) << "a level check waited for the sink";
    EXPECT_EQ(levels.get(), std::pair(false, true));
    setLogSink(previous);

    // Without a sink level nothing is written, and the check says so.
    previous = setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
    EXPECT_FALSE(Logger("test", "render").isEnabled(LogLevel::fault));
    setLogSink(previous);
}

TEST(Unicode, CanonicalEqualityOrderAndGraphemes)
{
    const std::string precomposed = "Caf\u00E9";
    const std::string decomposed = "Cafe\u0301";
    EXPECT_TRUE(Unicode::canonicallyEqual(precomposed, decomposed));
    EXPECT_FALSE(Unicode::canonicallyEqual("cafe", "Cafe"));
    EXPECT_EQ(Unicode::canonicalCompare(precomposed, decomposed), 0);
    // 'B' is U+0042, below 'a' at U+0061; '1' is below '9', so "10" sorts first.
    EXPECT_TRUE(Unicode::canonicallyLess("B", "a")); // code point order, case-sensitive
    EXPECT_TRUE(Unicode::canonicallyLess("10", "9"));
    EXPECT_EQ(Unicode::canonicalHash(precomposed), Unicode::canonicalHash(decomposed));
    // Broken UTF-8 still orders by its bytes instead of comparing equal to the empty text.
    EXPECT_TRUE(Unicode::canonicallyLess("", "\xFF"));
    EXPECT_NE(Unicode::canonicalCompare("\xFE", "\xFF"), 0);
    // C, a, f and e with its combining accent make four graphemes.
    EXPECT_EQ(Unicode::graphemeCount(decomposed), 4u);
    EXPECT_EQ(Unicode::graphemeCount("\U0001F1E9\U0001F1EA"), 1u); // one flag
    EXPECT_FALSE(Unicode::isValidUtf8("\xC3"));
    // Each invalid sequence becomes U+FFFD: the lone C3 before z gives one, and the four-byte tail
    // gives one per byte.
    EXPECT_EQ(Unicode::codePointsReplacingInvalid("a\xC3\xA9\xC3z\xF4\x90\x80\x80"),
              (std::vector<char32_t>{U'a', U'\u00E9', U'\uFFFD', U'z', U'\uFFFD', U'\uFFFD', U'\uFFFD', U'\uFFFD'}));
    // A no-break space is whitespace but a newline is not; line breaks are told apart by
    // isNewline.
    EXPECT_TRUE(Unicode::isWhitespace(U'\u00A0'));
    EXPECT_FALSE(Unicode::isWhitespace(U'\n'));
    EXPECT_TRUE(Unicode::isNewline(U'\u2028'));
    EXPECT_EQ(Unicode::trimmed(" \t x y \r\n"), "x y");
}

TEST(CheckedMath, RefusesOverflowAndNonFiniteDoubles)
{
    EXPECT_FALSE(checkedAdd<int64_t>(std::numeric_limits<int64_t>::max(), 1));
    // 588 * 75 = 44100, well within range, so a value comes back.
    EXPECT_EQ(checkedMul<int64_t>(588, 75), 44100);
    EXPECT_FALSE(checkedCast<int32_t>(NAN));
    EXPECT_FALSE(checkedCast<int32_t>(INFINITY));
    // 2147483648.0 is one past the int32 maximum, while -2147483648.0 is exactly the minimum.
    EXPECT_FALSE(checkedCast<int32_t>(2147483648.0));
    EXPECT_EQ(checkedCast<int32_t>(-2147483648.0), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(checkedCast<uint32_t>(-1.0));
    // The fraction is dropped toward zero: 44100.9 gives 44100.
    EXPECT_EQ(checkedCast<uint32_t>(44100.9), 44100u);
    EXPECT_FALSE((checkedCast<uint8_t, int>(256)));
    EXPECT_EQ(saturatingAdd(std::numeric_limits<int64_t>::max(), 5), std::numeric_limits<int64_t>::max());
    // Doubling the minimum clamps to the minimum instead of wrapping.
    EXPECT_EQ(saturatingMul(std::numeric_limits<int64_t>::min(), 2), std::numeric_limits<int64_t>::min());
}

TEST(Format, PrintfStyleAndUuid)
{
    // %08X pads ABC to eight hex digits and %02d pads 7 to 07.
    EXPECT_EQ(stringPrintf("%08X-%02d", 0xABCu, 7), "00000ABC-07");
    // A 600-character argument comes out whole.
    EXPECT_EQ(stringPrintf("%s", std::string(600, 'x').c_str()).size(), 600u);
    Uuid a, b;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.uuidString().size(), 36u);
    // Index 14 is the version digit of the 8-4-4-4-12 layout; 4 marks a random UUID.
    EXPECT_EQ(a.uuidString()[14], '4');
}
