#pragma once

// Running Debian's emulators for the emulator tests: finding them, a
// private environment, a process that dies with the test, its output.
// Linux only.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace EmulatorProcess {

namespace fs = std::filesystem;

// The first executable of that name on PATH or in the extra folders.
std::optional<fs::path> FindProgram(const std::string& name, const std::vector<fs::path>& extra = {});

// The environment every emulator gets: its home and XDG folders inside the
// test's folder, no display, C locale.
std::vector<std::string> PrivateEnvironment(const fs::path& folder);

// Starts a program in folder with exactly that environment, its output
// (stdout and stderr) into log. It dies with the test process, so a test
// stopped from outside leaves no emulator behind.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& folder, const fs::path& log);

// Waits for the process to end; its wait status.
int WaitForExit(pid_t pid);

// A wait status in words ("exit code 1", "signal 9").
std::string DescribeStatus(int status);

// What the process wrote into its log.
std::string LogText(const fs::path& log);

// The only file with that extension under folder.
fs::path OnlyFile(const fs::path& folder, const std::string& extension);

}  // namespace EmulatorProcess
