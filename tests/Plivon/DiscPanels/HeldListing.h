#ifndef PLIVON_TESTS_HELD_LISTING_H
#define PLIVON_TESTS_HELD_LISTING_H
// The panels' test program's hold on folder listings (HeldListing.c).

#ifdef __cplusplus
extern "C" {
#endif

/// The next listing of a folder named `folderName` waits inside opendir() until plivonTestReleaseListing().
void plivonTestHoldNextListing(const char* folderName);
/// Waits up to `seconds` for a listing to be held; whether one is.
int plivonTestWaitUntilListingHeld(int seconds);
/// Lets the held listing (if any) go on and waits until it has; nonzero when it had ended by itself, unreleased.
int plivonTestReleaseListing(void);

#ifdef __cplusplus
}
#endif

#endif
