#pragma once

// Test seam: a hook called at fixed points of a command, so that tests can
// swap the file, change permissions, fill the disk or let a holder go at
// exactly that point. Unset outside tests.
namespace SaveState {

enum class CommandStep {
    // The command's file opened and held, before its content is read.
    Opened,
    // Before each byte written in place (index: the write's).
    Write,
    // Before a compressed state is written into the same file.
    Rewrite,
    // After an in-place write or a rewrite, before the name is checked.
    Written,
    // Before old bytes are put back after a failure (index: the write's, in
    // place).
    Restore,
    // Right before the last check of a replacement.
    Replace,
    // Between that check and the exchange (Windows: ReplaceFileW).
    Exchange,
    // Right after the exchange.
    Exchanged,
    // The file held again after a question.
    Reacquired,
    // Between an open and its lock.
    Locking,
    // Each time an open finds the file held by another opener.
    Held,
    // The file an open waited for is no longer under the name.
    Renamed,
};

// The step's name, for a test's messages.
constexpr const char* StepName(CommandStep step)
{
    switch (step) {
    case CommandStep::Opened:
        return "opened";
    case CommandStep::Write:
        return "write";
    case CommandStep::Rewrite:
        return "rewrite";
    case CommandStep::Written:
        return "written";
    case CommandStep::Restore:
        return "restore";
    case CommandStep::Replace:
        return "replace";
    case CommandStep::Exchange:
        return "exchange";
    case CommandStep::Exchanged:
        return "exchanged";
    case CommandStep::Reacquired:
        return "reacquired";
    case CommandStep::Locking:
        return "locking";
    case CommandStep::Held:
        return "held";
    case CommandStep::Renamed:
        return "renamed";
    }
    return "?";
}

using CommandStepHook = void (*)(CommandStep step, int index);
void SetCommandStepHook(CommandStepHook hook);

// POSIX: a write past the process's file-size limit fails (EFBIG) instead
// of ending the program with SIGXFSZ, so that a save stopped by the limit
// is an error with the file all old. Called once at the program's start.
void KeepFileSizeLimitAnError();

}  // namespace SaveState
