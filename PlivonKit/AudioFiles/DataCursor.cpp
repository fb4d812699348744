/*
 * Implements the cursor's reads. Each read first asks hasBytes whether that many bytes remain, and
 * only then copies them out and advances offset_, so a short buffer leaves the offset where it
 * was.
 */
#include "PlivonKit/AudioFiles/DataCursor.h"

#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

bool DataCursor::hasBytes(int64_t count) const
{
    // Negative counts are refused. The offset never exceeds the size, so the subtraction cannot
    // wrap.
    return count >= 0 && static_cast<uint64_t>(count) <= data_.size() - offset_;
}

template <typename T>
std::optional<T> DataCursor::readUnsigned()
{
    constexpr size_t width = sizeof(T);
    if (!hasBytes(static_cast<int64_t>(width))) {
        return std::nullopt;
    }
    T value = 0;
    for (size_t i = 0; i < width; ++i) {
        // Bytes are shifted in most significant first: big endian walks forward and little endian
        // walks back from the last byte. For example, bytes 01 02 give 0x0102 big endian and
        // 0x0201 little endian.
        size_t index = endian_ == Endian::big ? i : width - 1 - i;
        value = static_cast<T>((value << 8) | data_[offset_ + index]);
    }
    offset_ += width;
    return value;
}

std::optional<uint8_t> DataCursor::readUInt8()
{
    if (!hasBytes(1)) {
        return std::nullopt;
    }
    return data_[offset_++];
}

std::optional<uint16_t> DataCursor::readUInt16()
{
    return readUnsigned<uint16_t>();
}

std::optional<uint32_t> DataCursor::readUInt32()
{
    return readUnsigned<uint32_t>();
}

std::optional<uint64_t> DataCursor::readUInt64()
{
    return readUnsigned<uint64_t>();
}

std::optional<std::string> DataCursor::readFixedString(int64_t length, StringEncoding encoding)
{
    if (!hasBytes(length)) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(data_.data() + offset_), static_cast<size_t>(length));
    // The offset moves before the encoding check, so bytes that fail the check are still consumed.
    offset_ += static_cast<size_t>(length);
    switch (encoding) {
    case StringEncoding::ascii:
        for (unsigned char c : text) {
            if (c > 127) {
                return std::nullopt;
            }
        }
        break;
    case StringEncoding::utf8:
        if (!Unicode::isValidUtf8(text)) {
            return std::nullopt;
        }
        break;
    }
    return text;
}

bool DataCursor::skip(int64_t count)
{
    if (!hasBytes(count)) {
        return false;
    }
    offset_ += static_cast<size_t>(count);
    return true;
}

} // namespace PlivonKit
