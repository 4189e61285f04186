// mapped_window_probe PROGRAM [ARG...]: starts PROGRAM and prints, in milliseconds, the time from
// just before the start to the moment the X server maps its first top-level window, the CPU
// time (user and system, all its threads) the program had used by then, and the time to the
// first drawing in that window (what the user first sees of it); then ends the program. Used by
// startup.sh. Exit code 1 when no window appears, or none is drawn in, within 20 seconds.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A window may be gone before the probe watches it; that is no failure of the probe.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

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
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "mapped_window_probe: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    // Every window made or mapped as a child of the root window is a top-level window (no window
    // manager reparents it here); the watch is in place before the program starts.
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
    double drawn = -1;
    Window shown = None;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (drawn < 0 && nowMs() - started < 20000) {
        while (drawn < 0 && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root
                && !event.xcreatewindow.override_redirect) {
                // Watched for drawing from its making on, so that no drawing slips by; the
                // window may already be gone.
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect
                       && mapped < 0) {
                mapped = nowMs();
                cpu = nowMs(childCpu);
                shown = event.xmap.window;
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (shown != None && damage.drawable == shown)
                    drawn = nowMs();
                else  // drawing in another window, or before the map: watched on
                    XDamageSubtract(display, damage.damage, None, None);
            }
        }
        if (drawn < 0)
            poll(&connection, 1, 50);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (drawn < 0) {
        std::fprintf(stderr, "mapped_window_probe: %s %s within 20 s\n", argv[1],
                     mapped < 0 ? "mapped no window" : "drew nothing in its window");
        return 1;
    }
    std::printf("%.3f %.3f %.3f\n", mapped - started, cpu, drawn - started);
    return 0;
}
