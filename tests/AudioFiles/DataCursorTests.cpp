/*
 * Tests DataCursor, which reads unsigned integers in a chosen byte order, fixed-length strings and
 * skips from a byte buffer while keeping an offset. The file also covers equality, hashing and
 * names for AudioFileDescription and AudioFileError. The cursor rule checked throughout is that a
 * read or skip longer than the remaining bytes returns empty or false and leaves the offset alone.
 * A string that fits but fails its encoding check, by contrast, still consumes its bytes.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "PlivonKit/AudioFiles/AudioFileDescription.h"
#include "PlivonKit/AudioFiles/AudioFileError.h"
#include "PlivonKit/AudioFiles/DataCursor.h"

using namespace PlivonKit;

namespace {

// Narrows each int to a byte so that literals such as 0xFF and 'R' can share one list.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> result;
    for (int v : values) {
        result.push_back(static_cast<uint8_t>(v));
    }
    return result;
}

} // namespace

TEST(DataCursor, ReadsStopAtTheEndWithoutMoving)
{
    auto data = bytes({1, 2, 3});
    // The same three bytes are read under both orders; only the multi-byte value changes.
    for (auto endian : {Endian::big, Endian::little}) {
        DataCursor cursor(data, endian);
        // Four bytes are wanted and three are present, so nothing is read and the offset stays 0.
        EXPECT_FALSE(cursor.readUInt32());
        EXPECT_EQ(cursor.offset(), 0);
        EXPECT_EQ(cursor.readUInt16(), endian == Endian::big ? 0x0102 : 0x0201);
        EXPECT_EQ(cursor.offset(), 2);
        EXPECT_FALSE(cursor.readUInt16());
        EXPECT_EQ(cursor.offset(), 2);
        EXPECT_EQ(cursor.readUInt8(), 3);
        EXPECT_FALSE(cursor.readUInt8());
        EXPECT_FALSE(cursor.skip(1));
        // A zero-length skip succeeds even at the end.
        EXPECT_TRUE(cursor.skip(0));
        EXPECT_EQ(cursor.offset(), 3);
    }
}

TEST(DataCursor, SixtyFourAndThirtyTwoBitOrders)
{
    // Read big-endian, the bytes end in 0x01 0x02, giving 256 + 2 = 258. Read little-endian, 1
    // sits at byte 6 and 2 at byte 7, giving (1 << 48) + (2 << 56).
    auto data = bytes({0, 0, 0, 0, 0, 0, 1, 2});
    EXPECT_EQ(DataCursor(data, Endian::big).readUInt64(), 258u);
    EXPECT_EQ(DataCursor(data, Endian::little).readUInt64(), (uint64_t{1} << 57) + (uint64_t{1} << 48));
    DataCursor big(data, Endian::big);
    EXPECT_EQ(big.readUInt32(), 0u);
    EXPECT_EQ(big.readUInt32(), 258u);
    DataCursor little(data, Endian::little);
    EXPECT_EQ(little.readUInt32(), 0u);
    // The second four bytes, 0, 0, 1, 2, read little-endian become 0x02010000.
    EXPECT_EQ(little.readUInt32(), 0x02010000u);
    EXPECT_EQ(DataCursor(bytes({0xFF, 0xFE, 0xFD, 0xFC}), Endian::little).readUInt32(), 0xFCFDFEFFu);
}

TEST(DataCursor, FixedStringsAndSkips)
{
    auto riff = bytes({'R', 'I', 'F', 'F', 'x'});
    DataCursor cursor(riff, Endian::little);
    // A zero length yields an empty string, not absence.
    EXPECT_EQ(cursor.readFixedString(0), "");
    EXPECT_EQ(cursor.readFixedString(4), "RIFF");
    EXPECT_FALSE(cursor.readFixedString(2));
    EXPECT_EQ(cursor.offset(), 4);

    auto shortData = bytes({'R', 'I', 'F'});
    DataCursor tooShort(shortData, Endian::big);
    EXPECT_FALSE(tooShort.readFixedString(4));
    EXPECT_EQ(tooShort.offset(), 0);

    // Not ASCII: absent, but the bytes are consumed.
    auto highByte = bytes({0x52, 0x49, 0x46, 0xC6});
    DataCursor notAscii(highByte, Endian::big);
    // 0xC6 is outside ASCII, so the result is absent, yet the offset still advances by four.
    EXPECT_FALSE(notAscii.readFixedString(4));
    EXPECT_EQ(notAscii.offset(), 4);

    auto utf8 = bytes({0xC3, 0xA9, 0xC3});
    DataCursor text(utf8, Endian::big);
    EXPECT_EQ(text.readFixedString(2, DataCursor::StringEncoding::utf8), "\u00E9");
    // A lone lead byte is not valid UTF-8, so this read fails.
    EXPECT_FALSE(text.readFixedString(1, DataCursor::StringEncoding::utf8));

    DataCursor skipping(riff, Endian::big);
    EXPECT_FALSE(skipping.skip(6));
    // Negative counts are refused and the offset stays 0.
    EXPECT_FALSE(skipping.skip(-1));
    EXPECT_FALSE(skipping.readFixedString(-1));
    EXPECT_EQ(skipping.offset(), 0);
    EXPECT_TRUE(skipping.skip(5));
    EXPECT_EQ(skipping.offset(), 5);
}

TEST(AudioFileDescription, EqualityAndHash)
{
    AudioFileDescription a{AudioFileType::wave, 16, 2, 44100.0};
    AudioFileDescription b = a;
    EXPECT_EQ(a, b);
    b.fileType = AudioFileType::aiff;
    EXPECT_NE(a, b);
    // Zero and negative-zero sample rates compare equal and also hash alike, as equal keys must
    // for unordered containers.
    AudioFileDescription zero{AudioFileType::raw, 16, 2, 0.0};
    AudioFileDescription negativeZero{AudioFileType::raw, 16, 2, -0.0};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<AudioFileDescription>()(zero), std::hash<AudioFileDescription>()(negativeZero));
    EXPECT_EQ(longName(AudioFileType::flac), "FLAC (Free Lossless Audio Codec)");
    EXPECT_EQ(longName(AudioFileType::raw), "Raw File (Unformatted Raw PCM data)");
}

TEST(AudioFileError, DescriptionsAndTypeNames)
{
    EXPECT_EQ(AudioFileError(AudioFileError::Case::WAVE_IEEE754floatNotSupported).localizedDescription(),
              "IEEE 754 Float WAVE are not supported");
    EXPECT_EQ(AudioFileError(AudioFileError::Case::incorrect).localizedDescription(), "Incorrect File");
    EXPECT_EQ(AudioFileError(AudioFileError::Case::notPCM).typeName(), "AudioFileError.notPCM");
    AudioFileError error(AudioFileError::Case::AIFCNotSupported);
    EXPECT_STREQ(error.what(), "AIFC Not Supported");
    EXPECT_FALSE(error.failureReason());
    EXPECT_FALSE(error.recoverySuggestion());
    // Two errors with the same case hash and compare equal, so the set keeps only one.
    std::unordered_set<AudioFileError> set{error, AudioFileError(AudioFileError::Case::AIFCNotSupported)};
    EXPECT_EQ(set.size(), 1u);
}
