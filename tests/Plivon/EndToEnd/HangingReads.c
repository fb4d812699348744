// A network share that lost its server, for the end-to-end tests: preloaded into the real program (LD_PRELOAD), it
// holds the reads of one file inside the system call for as long as a control file exists, as a hard-mounted share
// holds them until its server answers again (such a read cannot be interrupted). Reads of every other file, and of
// that file while the control file is absent, go through as they are. It can hold the lookups of every path under a
// folder the same way (stat, access, realpath, readlink, open, a listing), as such a share holds them too. Needs no
// privileges and no FUSE.
//
//   PLIVON_HANG_READS_OF       the last component of the held file's path ("held.wav")
//   PLIVON_HANG_READS_WHILE    the control file: reads of the held file (and held lookups) wait while it exists
//   PLIVON_HANG_READS_HELD     made when the first read is held, so that the test knows one is
//   PLIVON_HANG_LOOKUPS_UNDER  a folder: lookups of paths that begin with it wait while the control file exists
//   PLIVON_HANG_LOOKUPS_HELD   a file that gets a line for each lookup held, "main PATH" when the process's main
//                              thread (the window's) made it, else "worker PATH"
//
// pread, pread64 and read are taken over, each finding the file it reads through /proc/self/fd; and the stat family,
// statx, access, faccessat, realpath, readlink, open, openat and opendir. A path is told with runs of slashes taken as
// one.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*PreadFunction)(int, void*, size_t, off_t);
typedef ssize_t (*Pread64Function)(int, void*, size_t, off64_t);
typedef ssize_t (*ReadFunction)(int, void*, size_t);

// The functions these stand in front of, found at the first call (which may come before any constructor runs).
static PreadFunction nextPread;
static Pread64Function nextPread64;
static ReadFunction nextRead;

static int readsTheHeldFile(int fd)
{
    const char* name = getenv("PLIVON_HANG_READS_OF");
    if (name == NULL || getenv("PLIVON_HANG_READS_WHILE") == NULL) {
        return 0;
    }
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) {
        return 0;
    }
    path[length] = '\0';
    const char* last = strrchr(path, '/');
    return strcmp(last != NULL ? last + 1 : path, name) == 0;
}

static void waitWhileTheShareIsGone(int fd)
{
    if (!readsTheHeldFile(fd)) {
        return;
    }
    const char* control = getenv("PLIVON_HANG_READS_WHILE");
    struct stat status;
    int told = 0;
    while (stat(control, &status) == 0) {
        if (!told) {
            told = 1;
            const char* held = getenv("PLIVON_HANG_READS_HELD");
            if (held != NULL) {
                const int marker = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (marker >= 0) {
                    close(marker);
                }
            }
        }
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    if (nextPread == NULL) {
        nextPread = (PreadFunction)dlsym(RTLD_NEXT, "pread");
    }
    waitWhileTheShareIsGone(fd);
    return nextPread(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset)
{
    if (nextPread64 == NULL) {
        nextPread64 = (Pread64Function)dlsym(RTLD_NEXT, "pread64");
    }
    waitWhileTheShareIsGone(fd);
    return nextPread64(fd, buffer, count, offset);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    if (nextRead == NULL) {
        nextRead = (ReadFunction)dlsym(RTLD_NEXT, "read");
    }
    waitWhileTheShareIsGone(fd);
    return nextRead(fd, buffer, count);
}

// MARK: - Lookups

typedef int (*StatFunction)(const char*, struct stat*);
typedef int (*FstatatFunction)(int, const char*, struct stat*, int);
typedef int (*StatxFunction)(int, const char*, int, unsigned int, struct statx*);
typedef int (*AccessFunction)(const char*, int);
typedef int (*FaccessatFunction)(int, const char*, int, int);
typedef char* (*RealpathFunction)(const char*, char*);
typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenatFunction)(int, const char*, int, ...);
typedef DIR* (*OpendirFunction)(const char*);

static StatFunction nextStat;

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

/// Whether the control file exists, asked of the system's own stat.
static int shareIsGone(void)
{
    const char* control = getenv("PLIVON_HANG_READS_WHILE");
    if (control == NULL) {
        return 0;
    }
    if (nextStat == NULL) {
        nextStat = (StatFunction)next("stat");
    }
    struct stat status;
    return nextStat(control, &status) == 0;
}

/// Whether `path` begins with `folder`, runs of slashes in `path` taken as one (Qt's file system model looks up
/// "//folder/...").
static int beginsWith(const char* path, const char* folder)
{
    for (; *folder != '\0'; ++path, ++folder) {
        if (*path != *folder) {
            return 0;
        }
        while (*path == '/' && path[1] == '/') {
            ++path;
        }
    }
    return 1;
}

static void waitWhileTheLookupIsHeld(const char* path)
{
    const char* folder = getenv("PLIVON_HANG_LOOKUPS_UNDER");
    if (path == NULL || folder == NULL || !beginsWith(path, folder) || !shareIsGone()) {
        return;
    }
    const char* log = getenv("PLIVON_HANG_LOOKUPS_HELD");
    if (log != NULL) {
        static OpenFunction nextOpen;
        if (nextOpen == NULL) {
            nextOpen = (OpenFunction)next("open");
        }
        const int file = nextOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file >= 0) {
            char line[4200];
            const int onMainThread = syscall(SYS_gettid) == getpid();
            const int length = snprintf(line, sizeof line, "%s %s\n", onMainThread ? "main" : "worker", path);
            if (length > 0 && write(file, line, (size_t)length) < 0) {
                // nothing to be done: the test finds no line
            }
            close(file);
        }
    }
    while (shareIsGone()) {
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

int stat(const char* path, struct stat* status)
{
    if (nextStat == NULL) {
        nextStat = (StatFunction)next("stat");
    }
    waitWhileTheLookupIsHeld(path);
    return nextStat(path, status);
}

int stat64(const char* path, struct stat64* status)
{
    static int (*real)(const char*, struct stat64*);
    if (real == NULL) {
        real = (int (*)(const char*, struct stat64*))next("stat64");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, status);
}

int lstat(const char* path, struct stat* status)
{
    static StatFunction real;
    if (real == NULL) {
        real = (StatFunction)next("lstat");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status)
{
    static int (*real)(const char*, struct stat64*);
    if (real == NULL) {
        real = (int (*)(const char*, struct stat64*))next("lstat64");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags)
{
    static FstatatFunction real;
    if (real == NULL) {
        real = (FstatatFunction)next("fstatat");
    }
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags)
{
    static int (*real)(int, const char*, struct stat64*, int);
    if (real == NULL) {
        real = (int (*)(int, const char*, struct stat64*, int))next("fstatat64");
    }
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, status, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status)
{
    static StatxFunction real;
    if (real == NULL) {
        real = (StatxFunction)next("statx");
    }
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode)
{
    static AccessFunction real;
    if (real == NULL) {
        real = (AccessFunction)next("access");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, mode);
}

int faccessat(int folder, const char* path, int mode, int flags)
{
    static FaccessatFunction real;
    if (real == NULL) {
        real = (FaccessatFunction)next("faccessat");
    }
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, mode, flags);
}

char* realpath(const char* path, char* resolved)
{
    static RealpathFunction real;
    if (real == NULL) {
        real = (RealpathFunction)next("realpath");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, resolved);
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

int open(const char* path, int flags, ...)
{
    static OpenFunction real;
    if (real == NULL) {
        real = (OpenFunction)next("open");
    }
    MODE_OF(flags, flags)
    waitWhileTheLookupIsHeld(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static OpenFunction real;
    if (real == NULL) {
        real = (OpenFunction)next("open64");
    }
    MODE_OF(flags, flags)
    waitWhileTheLookupIsHeld(path);
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    static OpenatFunction real;
    if (real == NULL) {
        real = (OpenatFunction)next("openat");
    }
    MODE_OF(flags, flags)
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    static OpenatFunction real;
    if (real == NULL) {
        real = (OpenatFunction)next("openat64");
    }
    MODE_OF(flags, flags)
    waitWhileTheLookupIsHeld(path);
    return real(folder, path, flags, mode);
}

ssize_t readlink(const char* path, char* buffer, size_t size)
{
    static ssize_t (*real)(const char*, char*, size_t);
    if (real == NULL) {
        real = (ssize_t(*)(const char*, char*, size_t))next("readlink");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path, buffer, size);
}

DIR* opendir(const char* path)
{
    static OpendirFunction real;
    if (real == NULL) {
        real = (OpendirFunction)next("opendir");
    }
    waitWhileTheLookupIsHeld(path);
    return real(path);
}
