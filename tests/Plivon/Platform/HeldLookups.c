// The lookups of every path under a folder held inside the system call, as a hard-mounted share that lost its server
// holds them, for the tests of what Qt looks up by itself (a file dialog's remembered folders), which no seam of ours
// sees. Linked into the platform test program, whose own stat(), statx(), access(), realpath(), readlink(), open()
// and opendir() (and their variants) come before the C library's (and a sanitizer's), so that every lookup of the
// process passes through here. A lookup is told by its path, with runs of slashes taken as one (Qt's file system
// model asks for "//folder/..."). A lookup on the main thread is recorded and let through; one on any other thread
// waits until the test lets it go, or for 30 s at most.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "tests/Plivon/Platform/HeldLookups.h"

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static atomic_int watching; // a folder is watched: the lookups below look at their path
static char watchedFolder[4096];
static int holding;  // lookups held now
static int released; // held lookups go on
static int mainLookups;
static char mainPaths[16384];

/// Whether `path` is `folder` or lies under it, runs of slashes in `path` taken as one.
static int liesUnder(const char* path, const char* folder)
{
    const char* p = path;
    const char* f = folder;
    while (*f != '\0') {
        if (*p != *f) {
            return 0;
        }
        if (*p == '/') {
            while (p[1] == '/') {
                ++p;
            }
        }
        ++p;
        ++f;
    }
    return *p == '\0' || *p == '/' || f[-1] == '/';
}

static void lookUp(const char* path)
{
    if (path == NULL || !atomic_load(&watching)) {
        return;
    }
    pthread_mutex_lock(&mutex);
    if (!atomic_load(&watching) || !liesUnder(path, watchedFolder)) {
        pthread_mutex_unlock(&mutex);
        return;
    }
    if (syscall(SYS_gettid) == getpid()) {
        ++mainLookups;
        const size_t used = strlen(mainPaths);
        if (used + strlen(path) + 2 < sizeof mainPaths) {
            strcat(mainPaths, path);
            strcat(mainPaths, "\n");
        }
        pthread_mutex_unlock(&mutex);
        return;
    }
    ++holding;
    pthread_cond_broadcast(&changed);
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 30;
    while (!released && pthread_cond_timedwait(&changed, &mutex, &until) != ETIMEDOUT) {
    }
    --holding;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&mutex);
}

void plivonTestHoldLookupsUnder(const char* folder)
{
    pthread_mutex_lock(&mutex);
    strncpy(watchedFolder, folder, sizeof watchedFolder - 1);
    released = 0;
    mainLookups = 0;
    mainPaths[0] = '\0';
    atomic_store(&watching, 1);
    pthread_mutex_unlock(&mutex);
}

int plivonTestWaitUntilLookupsHeld(int count, int seconds)
{
    pthread_mutex_lock(&mutex);
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += seconds;
    while (holding < count && pthread_cond_timedwait(&changed, &mutex, &until) != ETIMEDOUT) {
    }
    const int held = holding >= count;
    pthread_mutex_unlock(&mutex);
    return held;
}

int plivonTestReleaseLookups(void)
{
    pthread_mutex_lock(&mutex);
    released = 1;
    pthread_cond_broadcast(&changed);
    while (holding > 0) {
        pthread_cond_wait(&changed, &mutex);
    }
    atomic_store(&watching, 0);
    const int found = mainLookups;
    pthread_mutex_unlock(&mutex);
    return found;
}

const char* plivonTestMainThreadLookups(void)
{
    return mainPaths;
}

// MARK: - The lookups

/// `real`: the function this one stands in front of, found at the first call.
#define NEXT(name)                                                                                                   \
    static __typeof__(name)* real;                                                                                   \
    if (real == NULL) {                                                                                              \
        real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name);                                                           \
    }

/// The mode argument of an open that creates a file.
#define MODE_OF(flags, last)                                                                                         \
    mode_t mode = 0;                                                                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                           \
        va_list arguments;                                                                                           \
        va_start(arguments, last);                                                                                   \
        mode = va_arg(arguments, mode_t);                                                                            \
        va_end(arguments);                                                                                           \
    }

int stat(const char* path, struct stat* status)
{
    NEXT(stat)
    lookUp(path);
    return real(path, status);
}

int stat64(const char* path, struct stat64* status)
{
    NEXT(stat64)
    lookUp(path);
    return real(path, status);
}

int lstat(const char* path, struct stat* status)
{
    NEXT(lstat)
    lookUp(path);
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status)
{
    NEXT(lstat64)
    lookUp(path);
    return real(path, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags)
{
    NEXT(fstatat)
    lookUp(path);
    return real(folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags)
{
    NEXT(fstatat64)
    lookUp(path);
    return real(folder, path, status, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status)
{
    NEXT(statx)
    lookUp(path);
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode)
{
    NEXT(access)
    lookUp(path);
    return real(path, mode);
}

int faccessat(int folder, const char* path, int mode, int flags)
{
    NEXT(faccessat)
    lookUp(path);
    return real(folder, path, mode, flags);
}

char* realpath(const char* path, char* resolved)
{
    NEXT(realpath)
    lookUp(path);
    return real(path, resolved);
}

ssize_t readlink(const char* path, char* buffer, size_t size)
{
    NEXT(readlink)
    lookUp(path);
    return real(path, buffer, size);
}

int open(const char* path, int flags, ...)
{
    NEXT(open)
    MODE_OF(flags, flags)
    lookUp(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    NEXT(open64)
    MODE_OF(flags, flags)
    lookUp(path);
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    NEXT(openat)
    MODE_OF(flags, flags)
    lookUp(path);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    NEXT(openat64)
    MODE_OF(flags, flags)
    lookUp(path);
    return real(folder, path, flags, mode);
}

DIR* opendir(const char* path)
{
    NEXT(opendir)
    lookUp(path);
    return real(path);
}
