#pragma once
// Counts the mutex locks that threads of one name (a render thread) take while a piece of code runs. This test program
// puts pthread_mutex_lock and pthread_mutex_trylock of its own in front of the C library's (LockCounter.cpp), which
// count and hand on. Not in a ThreadSanitizer build, whose own interceptors of them must see every lock: there
// `available()` is false and the tests that count skip it.

#include <cstdint>

namespace PlivonTest {

class LockCounter {
public:
    static bool available();

    /// Counts the locks of threads named `threadName` (at most 15 bytes) from now until destruction.
    explicit LockCounter(const char* threadName);
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    /// Locks taken (or tried) since construction.
    int64_t count() const;

private:
    int64_t start_;
};

} // namespace PlivonTest
