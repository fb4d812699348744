#pragma once
// The fixture of every test that plays through a real sound server: a private PulseAudio server of the test's own
// (see PulseAudioTestServer), started before the test body and ready, that is answering a client, when it runs.
// Without PulseAudio installed the test is skipped with the reason; scripts/install-deps installs it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "tests/support/PulseAudioTestServer.h"

namespace PlivonTest {

class SoundServerTest : public ::testing::Test {
protected:
    /// The sink's rate; a test of another rate overrides it.
    virtual uint32_t serverSampleRate() const { return 44100; }

    void SetUp() override
    {
        if (!PulseAudioTestServer::program()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
        }
        server_.emplace(serverSampleRate());
    }
    void TearDown() override { server_.reset(); }

    PulseAudioTestServer& server() { return *server_; }

private:
    std::optional<PulseAudioTestServer> server_;
};

} // namespace PlivonTest
