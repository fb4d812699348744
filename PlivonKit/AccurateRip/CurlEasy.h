#pragma once
// A move-only owner of one libcurl easy handle. Creation and every option that fails to set throw, so a transfer is
// never started half-configured.

#include <curl/curl.h>

namespace PlivonKit::AccurateRip {

class CurlEasy {
public:
    /// Initialises libcurl once per process and makes a handle; throws DatabaseError.transportError on failure.
    CurlEasy();
    ~CurlEasy();
    CurlEasy(CurlEasy&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }

    /// Sets an option; throws DatabaseError.transportError when libcurl refuses it.
    template <typename Value>
    void set(CURLoption option, Value value)
    {
        check(curl_easy_setopt(handle_, option, value));
    }

private:
    static void check(CURLcode code);
    CURL* handle_;
};

} // namespace PlivonKit::AccurateRip
