#pragma once
// The disc's dBAR file on the AccurateRip server: its name, its https address, the download and the combined fetch.
// The transfer blocks the calling thread (never call it on the main thread); certificates are always checked, and
// time-outs, a redirect limit and a body-size cap bound every transfer.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "PlivonKit/AccurateRip/Response.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit::AccurateRip {

/// "dBAR-%03d-%08x-%08x-%08x.bin" of the track count, disc ID 1, disc ID 2 and the CDDB ID.
std::string databaseFileName(const DiscIdentification& identification);

/// The file's address on the configured server, below "/accuraterip/" and three directories named after the last,
/// second-last and third-last hexadecimal digit of disc ID 1. Absent when the server setting is not a plain https
/// address.
std::optional<Url> databaseURL(const DiscIdentification& identification, const DatabaseSettings& settings = {});

/// GETs the address and answers the body of a 2xx response. Throws DatabaseError: `discNotInDatabase` for 404,
/// `httpError` for any other status, `invalidHTTPResponse` when no status came, `timedOut`, `tooManyRedirects`,
/// `responseTooLarge` and `transportError` when the transfer fails; VerificationCancelled as soon as `stopToken` asks
/// to stop (the wait for the server is woken at once).
std::vector<uint8_t> downloadDatabaseFile(const Url& url, const DatabaseSettings& settings = {},
                                          std::stop_token stopToken = {});

/// Downloads and parses the disc's file. Besides the download's failures, throws `invalidDatabaseURL` when no address
/// can be built and `invalidDBARData` when a non-empty body is cut inside a chunk or holds no submission for this disc
/// (an HTML page or garbage served with a 2xx status), so that such a body never reads as "no matches".
Response fetchDatabase(const DiscIdentification& identification, const DatabaseSettings& settings = {},
                       std::stop_token stopToken = {});

} // namespace PlivonKit::AccurateRip
