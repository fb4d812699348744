#pragma once
// A forward cursor over a byte buffer that reads unsigned integers in a given byte order and fixed-length strings.
// A read that would pass the end answers absent and leaves the cursor where it was; the caller decides the error.
// The cursor views the bytes, it does not copy them: the buffer must outlive the cursor (one parse).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "PlivonKit/AudioFiles/Endian.h"

namespace PlivonKit {

class DataCursor {
public:
    enum class StringEncoding : uint8_t {
        ascii, ///< bytes 0...127 only
        utf8,  ///< valid UTF-8 only
    };

    DataCursor(std::span<const uint8_t> data, Endian endian) : data_(data), endian_(endian) {}

    std::span<const uint8_t> data() const { return data_; }
    Endian endian() const { return endian_; }
    /// The index of the next byte to read; never beyond the size of the data.
    int64_t offset() const { return static_cast<int64_t>(offset_); }

    std::optional<uint8_t> readUInt8();
    std::optional<uint16_t> readUInt16();
    std::optional<uint32_t> readUInt32();
    std::optional<uint64_t> readUInt64();

    /// `length` bytes decoded as text. Absent with the offset unchanged when they pass the end; absent with the
    /// offset advanced when the bytes are not text in `encoding`. A length of 0 gives "".
    std::optional<std::string> readFixedString(int64_t length, StringEncoding encoding = StringEncoding::ascii);

    /// Moves on by `count` bytes; false, with the offset unchanged, when that passes the end.
    bool skip(int64_t count);

private:
    bool hasBytes(int64_t count) const;
    template <typename T>
    std::optional<T> readUnsigned();

    std::span<const uint8_t> data_;
    Endian endian_;
    size_t offset_ = 0;
};

} // namespace PlivonKit
