#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a certificate authority made for it alone: a fresh CA and server key
// are generated in memory, the CA certificate is written to a temporary file, and the settings the server hands out
// trust only that file.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

class LoopbackHTTPSServer {
public:
    /// `routes` registers the handlers before the server starts accepting.
    explicit LoopbackHTTPSServer(const std::function<void(httplib::Server&)>& routes);
    ~LoopbackHTTPSServer();
    LoopbackHTTPSServer(const LoopbackHTTPSServer&) = delete;
    LoopbackHTTPSServer& operator=(const LoopbackHTTPSServer&) = delete;

    /// "https://127.0.0.1:PORT"
    std::string baseURL() const;
    int port() const { return port_; }
    /// The PEM file of the throw-away certificate authority.
    std::string certificateAuthorityFile() const { return caFile_; }
    /// Settings that reach this server and trust its authority alone, with short time-outs.
    PlivonKit::AccurateRip::DatabaseSettings settings() const;

private:
    TempDir folder_;
    std::string caFile_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::atomic<bool> listenEnded_ = false;
    std::thread thread_;
    int port_ = 0;
};

} // namespace PlivonTest
