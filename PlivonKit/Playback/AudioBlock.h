#pragma once
// How many buffers make one second of audio, and so how long one read-ahead buffer is.
// Stored in the settings as its raw value, the number of buffers per second.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace PlivonKit {

class AudioBlock {
public:
    enum Value : int {
        fivePerSecond = 5,         ///< 8820 frames at 44100 Hz
        twentyFivePerSecond = 25,  ///< 1764 frames at 44100 Hz
        fiftyPerSecond = 50,       ///< 882 frames at 44100 Hz
        seventyFivePerSecond = 75, ///< 588 frames at 44100 Hz (one CD sector)
    };

    constexpr AudioBlock(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    /// Exactly 5, 25, 50 or 75; absent for any other number.
    static std::optional<AudioBlock> fromRawValue(int rawValue);
    static constexpr std::array<Value, 4> allCases{fivePerSecond, twentyFivePerSecond, fiftyPerSecond,
                                                    seventyFivePerSecond};

    /// Buffers per second.
    constexpr int rawValue() const { return value_; }
    constexpr int id() const { return value_; }
    /// "75⁻¹ s".
    std::string description() const;
    /// The sample rate divided by the buffers per second when that leaves no remainder; absent otherwise.
    std::optional<int> exactFramesPerBuffer(int sampleRate) const;

private:
    Value value_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::AudioBlock> {
    size_t operator()(PlivonKit::AudioBlock block) const noexcept { return std::hash<int>()(block.rawValue()); }
};
