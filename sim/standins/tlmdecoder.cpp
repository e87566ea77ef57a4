// Stand-in for a telemetry decoder: the station starts it detached and later
// stops it. It does nothing but wait: until SIGTERM or SIGINT, or, when an X
// display is there, until its window titled "tlmdecoder" is asked to close
// (WM_DELETE_WINDOW), the way the station stops its helper programs.
// --no-window skips the window.

#include "stop_pipe.h"

#include <cstring>
#include <poll.h>

#ifdef WEXA_SIM_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

void waitForSignal()
{
    pollfd fd{stoppipe::fds[0], POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0) {
    }
}

#ifdef WEXA_SIM_HAVE_X11
// Returns false when there is no display to show a window on.
bool runWindow()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 240, 40, 1,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "tlmdecoder");
    XClassHint hint;
    char name[] = "tlmdecoder";
    hint.res_name = name;
    hint.res_class = name;
    XSetClassHint(display, window, &hint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);

    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stoppipe::fds[0], POLLIN, 0}};
    bool running = true;
    while (running) {
        while (running && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage
                && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                running = false;
            else if (event.type == DestroyNotify)
                running = false;
        }
        if (!running)
            break;
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            running = false;
        if (fds[0].revents & (POLLHUP | POLLERR))
            running = false; // the display went away
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return true;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    bool window = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-window") == 0)
            window = false;
    if (!stoppipe::install(false))
        return 1;

#ifdef WEXA_SIM_HAVE_X11
    if (window && runWindow())
        return 0;
#else
    (void)window;
#endif
    waitForSignal();
    return 0;
}
