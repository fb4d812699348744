// A network share that lost its server, for the end-to-end tests: preloaded into the real program (LD_PRELOAD), it
// holds the reads of one file inside the system call for as long as a control file exists, as a hard-mounted share
// holds them until its server answers again (such a read cannot be interrupted). Reads of every other file, and of
// that file while the control file is absent, go through as they are. Needs no privileges and no FUSE.
//
//   PLIVON_HANG_READS_OF     the last component of the held file's path ("held.wav")
//   PLIVON_HANG_READS_WHILE  the control file: reads of the held file wait while it exists
//   PLIVON_HANG_READS_HELD   made when the first read is held, so that the test knows one is
//
// pread, pread64 and read are taken over; each finds the file it reads through /proc/self/fd.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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
