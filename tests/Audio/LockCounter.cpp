/*
 * Stands in front of the C library's pthread_mutex_lock and trylock: while a LockCounter exists,
 * each call on a thread whose name matches the filter adds one to a process-wide count, and
 * count() is the rise since construction.
 */
#include "tests/Audio/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> counting{false};
// Sixteen bytes, the kernel's thread-name length with its terminating zero; the constructor copies
// at most fifteen, so the last byte stays zero.
char threadFilter[16] = {};
std::atomic<int64_t> locks{0};

#if !defined(__SANITIZE_THREAD__)
bool onFilteredThread()
{
    char name[16] = {};
    return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strncmp(name, threadFilter, sizeof name) == 0;
}

void note()
{
    // The flag is read first, so outside a count each lock costs one relaxed load and no prctl.
    if (counting.load(std::memory_order_relaxed) && onFilteredThread()) {
        locks.fetch_add(1, std::memory_order_relaxed);
    }
}

using MutexCall = int (*)(pthread_mutex_t*);
// Found while the program starts, before any thread; the loader takes no pthread lock to find them.
const MutexCall realLock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
const MutexCall realTryLock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
#endif

} // namespace

#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    note();
    return realLock(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    note();
    return realTryLock(mutex);
}
#endif

namespace PlivonTest {

bool LockCounter::available()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return realLock != nullptr && realTryLock != nullptr;
#endif
}

LockCounter::LockCounter(const char* threadName) : start_(locks.load())
{
    std::strncpy(threadFilter, threadName, sizeof threadFilter - 1);
    counting.store(true);
}

LockCounter::~LockCounter() { counting.store(false); }

int64_t LockCounter::count() const { return locks.load() - start_; }

} // namespace PlivonTest
