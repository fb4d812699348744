/*
 * Builds the dBAR file's name and https address from the disc identifiers and downloads it through
 * one easy transfer driven by a multi handle, so that a stop request can interrupt the wait. It
 * then checks that the parsed body is a whole file for this disc. libcurl codes are mapped to
 * DatabaseError cases before HTTP statuses are.
 */
#include "PlivonKit/AccurateRip/Database.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <stop_token>

#include "PlivonKit/AccurateRip/CurlEasy.h"
#include "PlivonKit/AccurateRip/CurlMulti.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/AccurateRip/DatabaseLog.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Platform/Format.h"

namespace PlivonKit::AccurateRip {

namespace {

// Receives the body for appendToBody. tooLarge records that the callback refused data because of
// the cap, which tells that refusal apart from other write errors.
struct BodySink {
    std::vector<uint8_t> bytes;
    size_t limit = 0;
    bool tooLarge = false;
};

// Chunked answers carry no length up front, so the cap is enforced here as well as through the announced length.
extern "C" size_t appendToBody(char* data, size_t size, size_t count, void* context) noexcept
{
    auto* sink = static_cast<BodySink*>(context);
    const size_t length = size * count; // libcurl guarantees size == 1
    // Written as a subtraction so it cannot overflow. bytes.size() never passes limit, because
    // each accepted chunk fits the room left. Example: with limit 100 and 90 bytes held, a 20-byte
    // chunk is refused.
    if (length > sink->limit - sink->bytes.size()) {
        sink->tooLarge = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + length);
    } catch (...) {
        // An allocation failure also answers 0, ending the transfer, because no exception may
        // leave this noexcept callback.
        return 0;
    }
    return length;
}

bool isPlainHost(const std::string& host)
{
    // Allows only letters, digits and '.', '-', ':', '[' and ']'; an empty host or any other
    // character is rejected.
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

std::string databaseFileName(const DiscIdentification& identification)
{
    return stringPrintf("dBAR-%03lld-%08x-%08x-%08x.bin", static_cast<long long>(identification.trackCount), identification.arV1,
                        identification.arV2, identification.cddb);
}

std::optional<Url> databaseURL(const DiscIdentification& identification, const DatabaseSettings& settings)
{
    auto server = Url::parse(settings.serverURL);
    // The address is rebuilt from the host alone, so the setting must be a bare https server with
    // path "/".
    if (!server || server->scheme() != "https" || !isPlainHost(server->host()) || server->path() != "/") {
        return std::nullopt;
    }
    const std::string digits = stringPrintf("%08x", identification.arV1);
    std::string text = "https://" + server->host() + "/accuraterip/";
    // The directories are the last three hex digits in reverse order. For example, arV1 0x0012abcd
    // gives "0012abcd" and the directories d/c/b/.
    text += {digits[7], '/', digits[6], '/', digits[5], '/'};
    text += databaseFileName(identification);
    return Url::parse(text);
}

std::vector<uint8_t> downloadDatabaseFile(const Url& url, const DatabaseSettings& settings, std::stop_token stopToken)
{
    const std::string address = url.absoluteString();
    databaseLog().log(LogLevel::info, [&] { return "Accessing AccurateRip database: " + address; });

    CurlEasy curl;
    BodySink body;
    body.limit = settings.maximumBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    curl.set(CURLOPT_ERRORBUFFER, errorText);
    curl.set(CURLOPT_URL, address.c_str());
    curl.set(CURLOPT_PROTOCOLS_STR, "https");
    curl.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl.set(CURLOPT_FOLLOWLOCATION, 1L);
    curl.set(CURLOPT_MAXREDIRS, settings.maximumRedirects);
    curl.set(CURLOPT_SSL_VERIFYPEER, 1L);
    curl.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.certificateAuthorityFile) {
        curl.set(CURLOPT_CAINFO, settings.certificateAuthorityFile->c_str());
        // Clearing CAPATH makes certificates be checked against the given file alone.
        curl.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    curl.set(CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout.count()));
    curl.set(CURLOPT_TIMEOUT_MS, long(settings.totalTimeout.count()));
    curl.set(CURLOPT_NOSIGNAL, 1L); // time-outs must not use signals in a threaded process
    curl.set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.maximumBodyBytes));
    curl.set(CURLOPT_WRITEFUNCTION, appendToBody);
    curl.set(CURLOPT_WRITEDATA, &body);

    CURLcode result = CURLE_OK;
    {
        // Scoped so the easy handle is removed from the multi handle before its status is queried
        // below.
        CurlMulti transfer(curl);
        // A stop request wakes the wait below at once; the loop then leaves the transfer unfinished.
        std::stop_callback wakeOnStop(stopToken, [&transfer] { transfer.wake(); });
        while (transfer.perform()) {
            // Tested after each perform and before waiting, so a stop that wakes the poll is seen
            // on the next pass. Throwing detaches and frees the transfer through the destructors.
            if (stopToken.stop_requested()) {
                throw VerificationCancelled();
            }
            transfer.poll(1000);
        }
        result = transfer.result();
    }
    // Checked before the switch, so a cap refusal reported as CURLE_WRITE_ERROR becomes
    // responseTooLarge.
    if (body.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        throw DatabaseError(DatabaseError::Case::responseTooLarge);
    }
    switch (result) {
    case CURLE_OK: break;
    case CURLE_OPERATION_TIMEDOUT: throw DatabaseError(DatabaseError::Case::timedOut);
    case CURLE_TOO_MANY_REDIRECTS: throw DatabaseError(DatabaseError::Case::tooManyRedirects);
    default: throw DatabaseError::transportError(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
    }

    long status = 0;
    // A status outside 100...999, including 0 when no status line arrived, counts as no HTTP
    // answer.
    if (curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 100 || status > 999) {
        throw DatabaseError(DatabaseError::Case::invalidHTTPResponse);
    }
    if (status == 404) {
        throw DatabaseError(DatabaseError::Case::discNotInDatabase);
    }
    if (status < 200 || status > 299) {
        throw DatabaseError::httpError(int(status));
    }
    return std::move(body.bytes);
}

Response fetchDatabase(const DiscIdentification& identification, const DatabaseSettings& settings,
                       std::stop_token stopToken)
{
    auto url = databaseURL(identification, settings);
    if (!url) {
        throw DatabaseError(DatabaseError::Case::invalidDatabaseURL);
    }
    const auto bytes = downloadDatabaseFile(*url, settings, std::move(stopToken));
    Response response = parseResponse(bytes, identification);
    // A real file for this disc ends after a whole chunk and holds at least one submission with its identifiers;
    // anything else is a page or garbage served in its place.
    if (response.truncationPosition || (!bytes.empty() && response.validSubmissions().empty())) {
        throw DatabaseError(DatabaseError::Case::invalidDBARData);
    }
    return response;
}

} // namespace PlivonKit::AccurateRip
