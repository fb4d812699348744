#pragma once
// The player's last error. Nothing in the library sets anything but `noError`; the field exists for the
// application, which may set it and have it logged.

#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioDiscPlayerError : public LocalizedError {
public:
    enum Value {
        noError, ///< "No Error"
        dummy,   ///< "Dummy"
    };

    AudioDiscPlayerError(Value value = noError) : value_(value) {}
    AudioDiscPlayerError(const AudioDiscPlayerError& other) : LocalizedError(other), value_(other.value_) {}
    AudioDiscPlayerError& operator=(const AudioDiscPlayerError& other)
    {
        value_ = other.value_;
        return *this;
    }

    Value value() const { return value_; }
    bool operator==(const AudioDiscPlayerError& other) const { return value_ == other.value_; }
    bool operator==(Value value) const { return value_ == value; }

    std::optional<std::string> errorDescription() const override;
    std::string typeName() const override;

private:
    Value value_;
};

} // namespace PlivonKit
