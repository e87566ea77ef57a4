// Linux implementation of the platform seam. Quit messages go to X11
// top-level windows (WM_DELETE_WINDOW); without a display they do nothing.
#include "app/platform.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace platform {

void attachConsole()
{
    // A terminal or the service manager's journal already gives the program
    // a standard output; make the trace lines appear as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

namespace {

int ignoreXErrors(Display *, XErrorEvent *)
{
    // A window may disappear between the search and the message.
    return 0;
}

QString windowTitle(Display *display, Window window, Atom netWmName, Atom utf8String)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type, &format, &count, &after,
                           &data) == Success
        && data) {
        const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(count));
        XFree(data);
        if (type == utf8String)
            return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString title = QString::fromLocal8Bit(name);
        XFree(name);
        return title;
    }
    return QString();
}

// Depth-first search below `parent`; window managers put the client windows
// one or two levels below the root, inside their frames.
Window findByTitle(Display *display, Window parent, const QString &title, Atom netWmName, Atom utf8String, int depth)
{
    Window root = 0, parentOut = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (windowTitle(display, children[i], netWmName, utf8String) == title)
            found = children[i];
    }
    for (unsigned int i = 0; i < count && !found && depth > 0; ++i)
        found = findByTitle(display, children[i], title, netWmName, utf8String, depth - 1);
    if (children)
        XFree(children);
    return found;
}

template <typename Action>
bool withWindow(const QString &title, Action action)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    const Window window = findByTitle(display, DefaultRootWindow(display), title, netWmName, utf8String, 2);
    if (window)
        action(display, window);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return window != 0;
}

} // namespace

bool windowExists(const QString &title)
{
    return withWindow(title, [](Display *, Window) {});
}

bool postQuitMessage(const QString &title)
{
    return withWindow(title, [](Display *display, Window window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    });
}

int runShellCommand(const QString &command)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForStarted())
        return -1;
    shell.waitForFinished(-1);
    if (shell.exitStatus() != QProcess::NormalExit)
        return -1;
    return shell.exitCode();
}

bool startDetached(const QString &program)
{
    return QProcess::startDetached(program, QStringList(), QFileInfo(program).absolutePath());
}

bool startDetached(const QString &program, qint64 *pid)
{
    return QProcess::startDetached(program, QStringList(), QFileInfo(program).absolutePath(), pid);
}

bool processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // A detached process is not our child: once it ends, init reaps it and
    // the id is gone (kill with signal 0 only checks that it exists).
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString executableFileName(const QString &name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

} // namespace platform
