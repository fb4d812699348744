#include <gtest/gtest.h>

#include "PlivonKit/Platform/Logger.h"

// ThreadSanitizer suppressions for system libraries built without it. libpulse (reached by PortAudio through ALSA's
// pulse plugin, and by the sound-server output) hands its mutexes between its own threads with atomics that
// ThreadSanitizer cannot see, so it reports a lock of a mutex another libpulse thread created as a race. Only stacks
// inside libpulse's mutex lock are named: our callbacks run on libpulse's thread too, and naming the library would
// hide their races.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() { return "race:pa_mutex_lock\n"; }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests that look at log lines install their own capture; the rest stay quiet unless PLIVON_LOG says otherwise.
    if (std::getenv("PLIVON_LOG") == nullptr) {
        PlivonKit::setLogSink(std::make_shared<PlivonKit::StderrLogSink>(std::nullopt));
    }
    return RUN_ALL_TESTS();
}
