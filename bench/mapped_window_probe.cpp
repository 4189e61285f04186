// mapped_window_probe PROGRAM [ARG...]: starts PROGRAM and prints, in milliseconds, the time from
// just before the start to the moment the X server maps its first top-level window, and the CPU
// time (user and system, all its threads) the program had used when the probe saw the mapping;
// then ends the program. Used by startup.sh. Exit code 1 when no window appears within 20 seconds.
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double nowMs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mapped_window_probe PROGRAM [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "mapped_window_probe: no display\n");
        return 2;
    }
    // Every window mapped as a child of the root window is a top-level window (no window manager
    // reparents it here); the watch is in place before the program starts.
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double started = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("mapped_window_probe: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("mapped_window_probe: fork");
        return 2;
    }

    // The program's CPU clock, read while it still runs: its time at exit would include the
    // ending itself, which costs a bigger program more.
    clockid_t childCpu{};
    if (clock_getcpuclockid(child, &childCpu) != 0) {
        std::fprintf(stderr, "mapped_window_probe: no CPU clock of the program\n");
        kill(child, SIGKILL);
        return 2;
    }
    double mapped = -1;
    double cpu = -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (mapped < 0 && nowMs() - started < 20000) {
        while (mapped < 0 && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                mapped = nowMs();
                cpu = nowMs(childCpu);
            }
        }
        if (mapped < 0)
            poll(&connection, 1, 50);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (mapped < 0) {
        std::fprintf(stderr, "mapped_window_probe: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%.3f %.3f\n", mapped - started, cpu);
    return 0;
}
