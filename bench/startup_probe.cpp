// startup_probe: starts a program on the current X display and reports how long
// it took until its first top-level window was mapped, then its peak resident
// memory, then ends it with SIGTERM.
//
//   startup_probe [--settle-ms N] [--timeout-ms N] [--verbose] -- program [args...]
//
// Output on success (stdout, one line):  <startup_ms> <vm_hwm_kib> <vm_rss_kib>
// The program's own stdout and stderr both go to the probe's stderr.
// Exit status: 0 on success, 2 on bad usage, 3 when the program could not be
// started, died or never mapped a window in time, 4 on X connection trouble.
//
// How it measures, without any help from the program:
//  - Before the program exists, the probe selects SubstructureNotify on the
//    root window and makes a round trip, so the server is already reporting
//    every map of a top-level window when the program starts.
//  - The clock (CLOCK_MONOTONIC) starts just before posix_spawn() and stops when
//    the MapNotify for a non-override-redirect child of the root arrives whose
//    _NET_WM_PID is the program's pid (a window without _NET_WM_PID is taken as
//    well: the probe is meant for a private Xvfb where nothing else runs).
//    Override-redirect windows (tooltips, menus) are not "the window".
//  - The probe sleeps on poll() over the X connection and a pidfd of the child,
//    so it wakes on the event itself and notices at once if the program dies.
//  - After the window is mapped it waits --settle-ms (default 1000) for the
//    program to finish its start-up work, reads VmHWM (peak resident set) and
//    VmRSS from /proc/<pid>/status, and sends SIGTERM (SIGKILL after 5 s).

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool verbose = false;

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// Returns the window's _NET_WM_PID, 0 when it has none.
uint32_t windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmPid)
{
    if (netWmPid == XCB_ATOM_NONE)
        return 0;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t pid = 0;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&pid, xcb_get_property_value(r), 4);
    std::free(r);
    return pid;
}

std::string windowDescription(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmName, xcb_atom_t utf8String)
{
    std::string title;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmName, utf8String, 0, 256), nullptr);
    if (r && xcb_get_property_value_length(r) > 0)
        title.assign(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    std::string geometry;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (g)
        geometry = std::to_string(g->width) + "x" + std::to_string(g->height);
    std::free(g);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", w);
    return std::string(id) + " " + geometry + " \"" + title + "\"";
}

// Reads "<key>:   <n> kB" from /proc/<pid>/status; -1 when missing.
long procStatusKib(pid_t pid, const char* key)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
            value = std::strtol(line + keyLen + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Waits up to timeoutMs for the child to exit; true when it was reaped.
bool waitExit(pid_t pid, int pidfd, int timeoutMs)
{
    const double deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        const double left = deadline - nowMs();
        if (left <= 0)
            return false;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left) + 1);
        } else {
            usleep(10000);
        }
    }
}

void endChild(pid_t pid, int pidfd)
{
    kill(pid, SIGTERM);
    if (!waitExit(pid, pidfd, 5000)) {
        std::fprintf(stderr, "startup_probe: pid %d ignored SIGTERM, sending SIGKILL\n", static_cast<int>(pid));
        kill(pid, SIGKILL);
        waitExit(pid, pidfd, 5000);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: startup_probe [--settle-ms N] [--timeout-ms N] [--verbose] -- program "
                         "[args...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int settleMs = 1000;
    int timeoutMs = 30000;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--verbose") {
            verbose = true;
        } else if ((a == "--settle-ms" || a == "--timeout-ms") && i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v < 0)
                return usage();
            (a == "--settle-ms" ? settleMs : timeoutMs) = v;
        } else {
            return usage();
        }
    }
    if (i >= argc)
        return usage();
    char** program = argv + i;

    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_probe: cannot connect to X display \"%s\"\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 4;
    }
    // The program must not inherit our connection.
    const int xfd = xcb_get_file_descriptor(c);
    fcntl(xfd, F_SETFD, fcntl(xfd, F_GETFD) | FD_CLOEXEC);

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int s = 0; s < screenNumber && it.rem; ++s)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    const xcb_atom_t netWmPid = internAtom(c, "_NET_WM_PID");
    const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8String = internAtom(c, "UTF8_STRING");

    // Ask for map notifications of the root's children; the checked request
    // is a round trip, so the selection is in force before the program starts.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* e =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
        std::fprintf(stderr, "startup_probe: cannot select events on the root window (%d)\n", e->error_code);
        std::free(e);
        return 4;
    }

    const double t0 = nowMs();
    pid_t pid = 0;
    // The program's own output goes to our stderr: stdout carries only the result.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const int spawnError = posix_spawnp(&pid, program[0], &actions, nullptr, program, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", program[0], std::strerror(spawnError));
        return 3;
    }
    const int pidfd = pidfdOpen(pid);

    double mappedAt = -1;
    std::string mappedWindow;
    while (mappedAt < 0) {
        // Drain what has arrived before sleeping again.
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            const double t = nowMs();
            if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && mappedAt < 0) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                if (m->event == root && !m->override_redirect) {
                    const uint32_t owner = windowPid(c, m->window, netWmPid);
                    if (owner == 0 || owner == static_cast<uint32_t>(pid)) {
                        mappedAt = t;
                        mappedWindow = windowDescription(c, m->window, netWmName, utf8String);
                    } else if (verbose) {
                        std::fprintf(stderr, "startup_probe: ignoring window 0x%x of pid %u\n", m->window, owner);
                    }
                }
            }
            std::free(ev);
        }
        if (mappedAt >= 0)
            break;
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "startup_probe: X connection lost\n");
            endChild(pid, pidfd);
            return 4;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: %s exited (status 0x%x) before mapping a window\n", program[0],
                         status);
            return 3;
        }
        const double left = t0 + timeoutMs - nowMs();
        if (left <= 0) {
            std::fprintf(stderr, "startup_probe: %s mapped no window within %d ms\n", program[0], timeoutMs);
            endChild(pid, pidfd);
            return 3;
        }
        pollfd fds[2] = {{xfd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        // Without a pidfd (old kernel) fall back to short sleeps to notice a death.
        const int wait = pidfd >= 0 ? static_cast<int>(left) + 1 : 50;
        poll(fds, pidfd >= 0 ? 2 : 1, wait);
    }

    // Let the program finish whatever it does right after showing its window.
    const double settleUntil = nowMs() + settleMs;
    for (double left = settleMs; left > 0; left = settleUntil - nowMs()) {
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left) + 1) > 0)
                break;
        } else {
            usleep(static_cast<useconds_t>(left * 1000));
        }
    }
    const long hwm = procStatusKib(pid, "VmHWM");
    const long rss = procStatusKib(pid, "VmRSS");
    endChild(pid, pidfd);
    if (hwm < 0) {
        std::fprintf(stderr, "startup_probe: %s exited while settling\n", program[0]);
        return 3;
    }
    if (verbose)
        std::fprintf(stderr, "startup_probe: %s mapped %s\n", program[0], mappedWindow.c_str());
    std::printf("%.1f %ld %ld\n", mappedAt - t0, hwm, rss);
    xcb_disconnect(c);
    return 0;
}
