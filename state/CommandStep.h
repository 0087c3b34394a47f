#pragma once

// Test seam: called at named points of a command: "opened", "write" (each
// byte, by its index), "restore", "replace", "reacquired", and "held" each
// time an open finds the file held by another opener; so that tests can
// swap the file, change permissions, fill the disk or let a holder go at
// exactly that point. Unset outside tests.
namespace SaveState {

using CommandStepHook = void (*)(const char* step, int index);
void SetCommandStepHook(CommandStepHook hook);

}  // namespace SaveState
