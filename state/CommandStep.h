#pragma once

// Test seam: called at named points of a command: "opened", "write" (each
// byte, by its index), "rewrite" (a compressed state written into the same
// file), "written" (after an in-place write), "restore", "replace" (right
// before the last check), "exchange" (between it and the exchange),
// "exchanged", "reacquired",
// "locking" between an open and its lock, "held" each time an open finds
// the file held by another opener, and
// "renamed" when the file it waited for is no longer under the name; so that tests can
// swap the file, change permissions, fill the disk or let a holder go at
// exactly that point. Unset outside tests.
namespace SaveState {

using CommandStepHook = void (*)(const char* step, int index);
void SetCommandStepHook(CommandStepHook hook);

// POSIX: a write past the process's file-size limit fails (EFBIG) instead
// of ending the program with SIGXFSZ, so that a save stopped by the limit
// is an error with the file all old. Called once at the program's start.
void KeepFileSizeLimitAnError();

}  // namespace SaveState
