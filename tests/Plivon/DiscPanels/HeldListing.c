// A folder whose listing hangs, as one on a network share that stopped answering does: the next opendir() of a folder
// with a chosen name waits inside the call until the test lets it go. Linked into the panels' test program, whose own
// opendir() comes before the C library's (and a sanitizer's), so every listing of the process passes through here.
// A hold left by a test that never lets it go ends after 20 s, and says so.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "tests/Plivon/DiscPanels/HeldListing.h"

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static char heldName[256];
static int armed;    // the next listing of heldName is held
static int holding;  // a listing is held now
static int released; // held listings go on
static int expired;  // a hold ended because nobody let it go

/// Whether the last component of `path` (trailing slashes aside) is `name`.
static int namesFolder(const char* path, const char* name)
{
    size_t end = strlen(path);
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    size_t begin = end;
    while (begin > 0 && path[begin - 1] != '/') {
        --begin;
    }
    return end - begin == strlen(name) && strncmp(path + begin, name, end - begin) == 0;
}

DIR* opendir(const char* path)
{
    static DIR* (*real)(const char*);
    if (real == NULL) {
        real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    }
    pthread_mutex_lock(&mutex);
    if (armed && namesFolder(path, heldName)) {
        armed = 0;
        holding = 1;
        pthread_cond_broadcast(&changed);
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 20;
        while (!released) {
            if (pthread_cond_timedwait(&changed, &mutex, &until) == ETIMEDOUT) {
                expired = 1;
                break;
            }
        }
        holding = 0;
        pthread_cond_broadcast(&changed);
    }
    pthread_mutex_unlock(&mutex);
    return real(path);
}

void plivonTestHoldNextListing(const char* folderName)
{
    pthread_mutex_lock(&mutex);
    strncpy(heldName, folderName, sizeof heldName - 1);
    armed = 1;
    released = 0;
    expired = 0;
    pthread_mutex_unlock(&mutex);
}

int plivonTestWaitUntilListingHeld(int seconds)
{
    pthread_mutex_lock(&mutex);
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += seconds;
    while (!holding && pthread_cond_timedwait(&changed, &mutex, &until) != ETIMEDOUT) {
    }
    const int held = holding;
    pthread_mutex_unlock(&mutex);
    return held;
}

int plivonTestReleaseListing(void)
{
    pthread_mutex_lock(&mutex);
    armed = 0;
    released = 1;
    pthread_cond_broadcast(&changed);
    while (holding) {
        pthread_cond_wait(&changed, &mutex);
    }
    const int ended = expired;
    pthread_mutex_unlock(&mutex);
    return ended;
}
