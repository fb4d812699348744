#pragma once
// A move-only owner of one libcurl multi handle running one easy transfer, so that a waiting transfer can be woken
// from another thread (a cancelled verification ends its download at once instead of at libcurl's next idle tick).

#include <curl/curl.h>

#include "PlivonKit/AccurateRip/CurlEasy.h"

namespace PlivonKit::AccurateRip {

class CurlMulti {
public:
    /// Makes the handle and adds `transfer` to it; throws DatabaseError.transportError on failure. The transfer
    /// must outlive this owner, which removes it again when it goes.
    explicit CurlMulti(CurlEasy& transfer);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    /// Does what can be done without waiting; false once the transfer has ended. Throws DatabaseError.
    bool perform();
    /// Waits up to `milliseconds` for the transfer's sockets or for wake(). Throws DatabaseError.
    void poll(int milliseconds);
    /// Ends a poll() now; callable from any thread.
    void wake() noexcept;
    /// How the ended transfer finished.
    CURLcode result();

private:
    CURLM* handle_;
    CurlEasy& transfer_;
};

} // namespace PlivonKit::AccurateRip
