/*
 * Supplies DatabaseError's text: a description for each case, the HTTP status as failure reason
 * and recovery suggestion of httpError only, and a type name made of a fixed prefix and the case's
 * own name.
 */
#include "PlivonKit/AccurateRip/DatabaseError.h"

namespace PlivonKit::AccurateRip {

namespace {

const char* caseName(DatabaseError::Case kind)
{
    // Each enumerator maps to its own spelling. "unknown" is reached only by a value outside the
    // enumeration, for which the switch has no case.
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
    // Only httpError and transportError carry data into the text, namely the status code and
    // libcurl's message; every other case has fixed wording.
    switch (kind_) {
    case Case::httpError:
        return "The AccurateRip database answered with the HTTP status " + std::to_string(statusCode_) + ".";
    case Case::invalidDatabaseURL: return "No address of the AccurateRip database can be made from the server setting.";
    case Case::noOnlineID:
        return "The disc has no AccurateRip identifiers: only a disc opened from a cue sheet over CD audio has them.";
    case Case::invalidHTTPResponse: return "The AccurateRip database's answer was not an HTTP response.";
    case Case::discNotInDatabase: return "The disc is not in the AccurateRip database.";
    case Case::truncatedHeader: return "The AccurateRip database's answer was cut short.";
    case Case::invalidDBARData: return "The AccurateRip database's answer is not a checksum file of this disc.";
    case Case::timedOut: return "The AccurateRip database didn't answer in time.";
    case Case::tooManyRedirects: return "The AccurateRip database redirected the request too many times.";
    case Case::responseTooLarge: return "The AccurateRip database's answer was larger than any checksum file.";
    case Case::transportError: return "The AccurateRip database couldn't be reached: " + message_;
    }
    // Reached only for a value outside the enumeration, which then has no description.
    return std::nullopt;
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
    // Gives the same answer as failureReason: the status digits for httpError, and nothing
    // otherwise.
    return failureReason();
}

std::string DatabaseError::typeName() const
{
    // For example, discNotInDatabase gives "AccurateRip.DatabaseError.discNotInDatabase".
    return std::string("AccurateRip.DatabaseError.") + caseName(kind_);
}

} // namespace PlivonKit::AccurateRip
