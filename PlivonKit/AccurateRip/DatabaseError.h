#pragma once
// Failures of the database side of a verification: building the address, the HTTPS transfer, and a body that is not
// a dBAR file. `discNotInDatabase` is an ordinary outcome that the verification run turns into a result.

#include <cstdint>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit::AccurateRip {

class DatabaseError final : public LocalizedError {
public:
    enum class Case : uint8_t {
        httpError,           ///< a status outside 200...299 other than 404; the description names the code
        invalidDatabaseURL,  ///< no https address could be built from the server setting
        noOnlineID,          ///< the disc has no identifiers to look up
        invalidHTTPResponse, ///< the answer carried no HTTP status
        discNotInDatabase,   ///< status 404: nobody has submitted this disc
        truncatedHeader,     ///< kept for completeness; nothing raises it
        invalidDBARData,     ///< a 2xx body that is not a dBAR file for this disc (HTML, garbage, cut short)
        timedOut,            ///< the connect or total time limit passed
        tooManyRedirects,    ///< the server redirected more often than allowed
        responseTooLarge,    ///< the body passed the size cap
        transportError,      ///< any other transfer failure; the description ends in the transfer library's text
    };

    static DatabaseError httpError(int statusCode) { return DatabaseError(Case::httpError, statusCode, {}); }
    static DatabaseError transportError(std::string message) { return DatabaseError(Case::transportError, 0, std::move(message)); }
    explicit DatabaseError(Case kind) : DatabaseError(kind, 0, {}) {}

    Case kind() const { return kind_; }
    /// The status of `httpError`; 0 for every other case.
    int statusCode() const { return statusCode_; }
    /// The transfer library's text of `transportError`; empty for every other case.
    const std::string& message() const { return message_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::optional<std::string> recoverySuggestion() const override;
    std::string typeName() const override;

    bool operator==(const DatabaseError& other) const
    {
        return kind_ == other.kind_ && statusCode_ == other.statusCode_ && message_ == other.message_;
    }

private:
    DatabaseError(Case kind, int statusCode, std::string message)
        : kind_(kind), statusCode_(statusCode), message_(std::move(message))
    {
    }

    Case kind_;
    int statusCode_;
    std::string message_;
};

} // namespace PlivonKit::AccurateRip
