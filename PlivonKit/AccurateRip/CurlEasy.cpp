/*
 * Creates and releases the one libcurl easy handle that CurlEasy owns. Every libcurl failure,
 * whether in global set-up, handle creation or option setting, is turned into
 * DatabaseError.transportError with libcurl's own text.
 */
#include "PlivonKit/AccurateRip/CurlEasy.h"

#include <mutex>

#include "PlivonKit/AccurateRip/DatabaseError.h"

namespace PlivonKit::AccurateRip {

CurlEasy::CurlEasy()
{
    // Global initialisation is not safe to race; the process never cleans up, as other users may share libcurl.
    static std::once_flag once;
    static CURLcode initResult = CURLE_OK;
    // call_once keeps the first result for the whole process, so a failed global initialisation is
    // not retried: every later construction throws the same error again.
    std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK) {
        throw DatabaseError::transportError(curl_easy_strerror(initResult));
    }
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        throw DatabaseError::transportError("The HTTPS transfer could not be set up.");
    }
}

CurlEasy::~CurlEasy()
{
    if (handle_ != nullptr) {
        curl_easy_cleanup(handle_);
    }
}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept
{
    // Self-assignment is skipped, because cleaning up first would free the very handle being
    // taken.
    if (this != &other) {
        if (handle_ != nullptr) {
            curl_easy_cleanup(handle_);
        }
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void CurlEasy::check(CURLcode code)
{
    if (code != CURLE_OK) {
        throw DatabaseError::transportError(curl_easy_strerror(code));
    }
}

} // namespace PlivonKit::AccurateRip
