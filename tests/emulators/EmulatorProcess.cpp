#include "tests/emulators/EmulatorProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace EmulatorProcess {

// The first executable of that name on PATH or in the extra folders.
std::optional<fs::path> FindProgram(const std::string& name, const std::vector<fs::path>& extra)
{
    std::vector<fs::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        for (std::string folder; std::getline(list, folder, ':');)
            if (!folder.empty())
                folders.emplace_back(folder);
    }
    folders.insert(folders.end(), extra.begin(), extra.end());
    for (const fs::path& folder : folders)
        if (::access((folder / name).c_str(), X_OK) == 0)
            return folder / name;
    return std::nullopt;
}

// The environment every emulator gets: its home and XDG folders inside the
// test's folder, no display, C locale.
std::vector<std::string> PrivateEnvironment(const fs::path& folder)
{
    const fs::path home = folder / "home";
    const fs::path runtime = folder / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    return {
        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games",
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_STATE_HOME=" + (home / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "LC_ALL=C",
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=dummy",
    };
}

// Starts a program in folder with exactly that environment, its output
// (stdout and stderr) into log. It dies with the test process, so a test
// stopped from outside leaves no emulator behind.
pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const fs::path& folder, const fs::path& log)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the process to end; its wait status.
int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
    return status;
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string LogText(const fs::path& log)
{
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The only file with that extension under folder.
fs::path OnlyFile(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> found;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == extension)
                found.push_back(entry.path());
    if (found.size() != 1)
        throw std::runtime_error(std::to_string(found.size()) + " files " + extension + " under " + folder.string());
    return found.front();
}

}  // namespace EmulatorProcess
