#pragma once
// Counts heap allocations while a piece of code runs, through the sanitizers' malloc hooks: the test builds run under
// AddressSanitizer or ThreadSanitizer, which call them for every malloc and operator new. A build without a
// sanitizer has no such hook; `available()` is then false and the tests that count skip themselves.

#include <sys/prctl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace PlivonTest {

class AllocationCounter {
public:
    static bool available() { return hooksInstalled; }

    /// Counts from now until destruction; every thread's allocations count.
    AllocationCounter() { counting.store(true); }
    /// Counts only the allocations of threads named `threadName` (at most 15 bytes), such as a render thread.
    explicit AllocationCounter(const char* threadName)
    {
        std::strncpy(threadFilter, threadName, sizeof threadFilter - 1);
        filtered.store(true);
        counting.store(true);
    }
    ~AllocationCounter()
    {
        counting.store(false);
        filtered.store(false);
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /// Allocations made since construction.
    int64_t count() const { return allocations.load() - start_; }

private:
    static void onMalloc(const volatile void*, size_t)
    {
        if (counting.load(std::memory_order_relaxed) && (!filtered.load(std::memory_order_relaxed) || onFilteredThread())) {
            allocations.fetch_add(1, std::memory_order_relaxed);
        }
    }
    static bool onFilteredThread()
    {
        char name[16] = {};
        return prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strncmp(name, threadFilter, sizeof name) == 0;
    }
    static void onFree(const volatile void*) {}

    static bool install()
    {
        return __sanitizer_install_malloc_and_free_hooks != nullptr &&
               __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) > 0;
    }

    static inline std::atomic<bool> counting = false;
    static inline std::atomic<bool> filtered = false;
    static inline char threadFilter[16] = {};
    static inline std::atomic<int64_t> allocations = 0;
    // Installed while the program starts, before any thread: the hooks cannot be installed safely later.
    static inline const bool hooksInstalled = install();

    int64_t start_ = allocations.load();
};

} // namespace PlivonTest
