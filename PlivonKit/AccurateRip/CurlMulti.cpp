/*
 * Wraps a libcurl multi handle around exactly one easy transfer. perform() advances it without
 * blocking, poll() waits for socket activity or a wake() from another thread, and result() reads
 * how the transfer finished. Multi-level failures become DatabaseError.transportError.
 */
#include "PlivonKit/AccurateRip/CurlMulti.h"

#include "PlivonKit/AccurateRip/DatabaseError.h"

namespace PlivonKit::AccurateRip {

namespace {

void check(CURLMcode code)
{
    if (code != CURLM_OK) {
        throw DatabaseError::transportError(curl_multi_strerror(code));
    }
}

} // namespace

CurlMulti::CurlMulti(CurlEasy& transfer) : handle_(curl_multi_init()), transfer_(transfer)
{
    if (handle_ == nullptr) {
        throw DatabaseError::transportError("The HTTPS transfer could not be set up.");
    }
    const CURLMcode added = curl_multi_add_handle(handle_, transfer_.get());
    if (added != CURLM_OK) {
        // The multi handle is freed here because the destructor does not run when the constructor
        // throws.
        curl_multi_cleanup(handle_);
        throw DatabaseError::transportError(curl_multi_strerror(added));
    }
}

CurlMulti::~CurlMulti()
{
    curl_multi_remove_handle(handle_, transfer_.get());
    curl_multi_cleanup(handle_);
}

bool CurlMulti::perform()
{
    int running = 0;
    check(curl_multi_perform(handle_, &running));
    return running > 0;
}

void CurlMulti::poll(int milliseconds)
{
    check(curl_multi_poll(handle_, nullptr, 0, milliseconds, nullptr));
}

void CurlMulti::wake() noexcept
{
    curl_multi_wakeup(handle_);
}

CURLcode CurlMulti::result()
{
    int left = 0;
    // Messages that are not a completion of this transfer are skipped. If the queue empties
    // without one, CURLE_GOT_NOTHING is returned.
    while (CURLMsg* message = curl_multi_info_read(handle_, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == transfer_.get()) {
            return message->data.result;
        }
    }
    return CURLE_GOT_NOTHING;
}

} // namespace PlivonKit::AccurateRip
