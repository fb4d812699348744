#ifndef PLIVON_TESTS_HELD_LOOKUPS_H
#define PLIVON_TESTS_HELD_LOOKUPS_H
// The platform test program's hold on the system's lookups of paths under a folder (HeldLookups.c).

#ifdef __cplusplus
extern "C" {
#endif

/// From now on every lookup of a path under `folder` (its own path included) is recorded with the thread that made
/// it; one made on another thread than the process's main thread (the GUI thread) waits inside the call until
/// plivonTestReleaseLookups(), as on a share that stopped answering. One made on the main thread is let through, so
/// that a test that finds one fails rather than hangs. Forgets what was recorded before.
void plivonTestHoldLookupsUnder(const char* folder);
/// Waits up to `seconds` until `count` lookups are held at once; whether they are.
int plivonTestWaitUntilLookupsHeld(int count, int seconds);
/// Lets the held lookups go on, waits until they have left, and stops watching the folder; answers how many lookups
/// the main thread made under it while it was watched.
int plivonTestReleaseLookups(void);
/// The paths the main thread looked up under the folder so far, one a line, for a failure message; valid until the
/// next call into this file.
const char* plivonTestMainThreadLookups(void);

#ifdef __cplusplus
}
#endif

#endif
