#include "PlivonKit/AccurateRip/DatabaseError.h"

namespace PlivonKit::AccurateRip {

namespace {

const char* caseName(DatabaseError::Case kind)
{
    switch (kind) {
    case DatabaseError::Case::httpError: return "httpError";
    case DatabaseError::Case::invalidDatabaseURL: return "invalidDatabaseURL";
    case DatabaseError::Case::noOnlineID: return "noOnlineID";
    case DatabaseError::Case::invalidHTTPResponse: return "invalidHTTPResponse";
    case DatabaseError::Case::discNotInDatabase: return "discNotInDatabase";
    case DatabaseError::Case::truncatedHeader: return "truncatedHeader";
    case DatabaseError::Case::invalidDBARData: return "invalidDBARData";
    case DatabaseError::Case::timedOut: return "timedOut";
    case DatabaseError::Case::tooManyRedirects: return "tooManyRedirects";
    case DatabaseError::Case::responseTooLarge: return "responseTooLarge";
    case DatabaseError::Case::transportError: return "transportError";
    }
    return "unknown";
}

} // namespace

std::optional<std::string> DatabaseError::errorDescription() const
{
    switch (kind_) {
    case Case::httpError: return "httpError: " + std::to_string(statusCode_);
    case Case::invalidHTTPResponse: return "invalidResponse";
    case Case::transportError: return message_;
    default: return caseName(kind_);
    }
}

std::optional<std::string> DatabaseError::failureReason() const
{
    if (kind_ == Case::httpError) {
        return std::to_string(statusCode_);
    }
    return std::nullopt;
}

std::optional<std::string> DatabaseError::recoverySuggestion() const
{
    return failureReason();
}

std::string DatabaseError::typeName() const
{
    return std::string("AccurateRip.DatabaseError.") + caseName(kind_);
}

} // namespace PlivonKit::AccurateRip
