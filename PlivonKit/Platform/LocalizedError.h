#pragma once
// Errors with user-facing texts. Every error the core throws derives from LocalizedError; an error that has no
// description of its own answers the generic "The operation couldn't be completed. (Type.case, line N)" form.

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace PlivonKit {

class LocalizedError : public std::exception {
public:
    ~LocalizedError() override = default;

    /// The error's own description; absent for errors without texts, which then use `genericDescription()`.
    virtual std::optional<std::string> errorDescription() const { return std::nullopt; }
    virtual std::optional<std::string> failureReason() const { return std::nullopt; }
    virtual std::optional<std::string> recoverySuggestion() const { return std::nullopt; }

    /// Dotted type and case, as in "CueSheet.IndexError.invalidFormat".
    virtual std::string typeName() const = 0;
    /// The cue sheet line an error refers to, where it has one.
    virtual std::optional<int64_t> lineNumber() const { return std::nullopt; }

    /// "The operation couldn't be completed. (Type.case)" or "(Type.case, line N)".
    std::string genericDescription() const;
    /// `errorDescription()` when present, else the generic form.
    std::string localizedDescription() const;

    const char* what() const noexcept override;

protected:
    LocalizedError() = default;
    LocalizedError(const LocalizedError&) {}
    LocalizedError& operator=(const LocalizedError&) { return *this; }

private:
    mutable std::once_flag whatOnce_;
    mutable std::string what_;
};

} // namespace PlivonKit
