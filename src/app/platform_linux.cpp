// Linux implementation of the platform seam. Quit messages go to X11
// top-level windows (WM_DELETE_WINDOW); without a display they do nothing.
#include "app/platform.h"

#include "app/x11_text.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/types.h>

namespace platform {

void attachConsole()
{
    // A terminal or the service manager's journal already gives the program
    // a standard output; make the trace lines appear as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

namespace {

struct Atoms
{
    Atom netWmName = None;
    Atom utf8String = None;
    Atom compoundText = None;
};

using TitleMatch = std::function<bool(const QString &)>;

int ignoreXErrors(Display *, XErrorEvent *)
{
    // A window may disappear between the search and the message.
    return 0;
}

QByteArray atomName(Display *display, Atom atom)
{
    char *name = XGetAtomName(display, atom);
    if (!name)
        return QByteArray();
    const QByteArray result(name);
    XFree(name);
    return result;
}

// The bytes of a text property and their type; false when the window has
// no such property.
bool readTextProperty(Display *display, Window window, Atom property, QByteArray *bytes, Atom *type)
{
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    *type = None;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, type, &format, &count, &after,
                           &data)
            != Success
        || *type == None) {
        if (data)
            XFree(data);
        return false;
    }
    *bytes = format == 8 && data ? QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(count)) : QByteArray();
    if (data)
        XFree(data);
    return format == 8;
}

// The title the client set: _NET_WM_NAME (UTF-8) when present, otherwise
// WM_NAME decoded by its property type. The locale plays no part: a client
// running without one sets the same title as any other.
QString windowTitle(Display *display, Window window, const Atoms &atoms)
{
    QByteArray bytes;
    Atom type = None;
    if (readTextProperty(display, window, atoms.netWmName, &bytes, &type) && type == atoms.utf8String)
        return QString::fromUtf8(bytes);
    if (!readTextProperty(display, window, XA_WM_NAME, &bytes, &type))
        return QString();
    x11text::Encoding encoding = x11text::Encoding::Unknown;
    if (type == XA_STRING)
        encoding = x11text::Encoding::String;
    else if (type == atoms.utf8String)
        encoding = x11text::Encoding::Utf8String;
    else if (type == atoms.compoundText)
        encoding = x11text::Encoding::CompoundText;
    else
        encoding = x11text::encodingNamed(atomName(display, type));
    bool ok = false;
    const QString title = x11text::decode(bytes, encoding, &ok);
    if (ok)
        return title;
    // A type or a designation of its own: Xlib converts what it knows.
    XTextProperty property = {};
    property.value = reinterpret_cast<unsigned char *>(bytes.data());
    property.encoding = type;
    property.format = 8;
    property.nitems = static_cast<unsigned long>(bytes.size());
    char **list = nullptr;
    int count = 0;
    QString converted = title;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list) {
        converted.clear();
        for (int i = 0; i < count; ++i)
            converted += QString::fromUtf8(list[i]);
        XFreeStringList(list);
    }
    return converted;
}

// Depth-first search below `parent`; window managers put the client windows
// one or two levels below the root, inside their frames.
void findByTitle(Display *display, Window parent, const TitleMatch &match, const Atoms &atoms, int depth,
                 QList<Window> *found, bool firstOnly)
{
    Window root = 0, parentOut = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return;
    for (unsigned int i = 0; i < count && !(firstOnly && !found->isEmpty()); ++i) {
        if (match(windowTitle(display, children[i], atoms)))
            found->append(children[i]);
    }
    for (unsigned int i = 0; i < count && depth > 0 && !(firstOnly && !found->isEmpty()); ++i)
        findByTitle(display, children[i], match, atoms, depth - 1, found, firstOnly);
    if (children)
        XFree(children);
}

Atoms internAtoms(Display *display)
{
    Atoms atoms;
    atoms.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    atoms.utf8String = XInternAtom(display, "UTF8_STRING", False);
    atoms.compoundText = XInternAtom(display, "COMPOUND_TEXT", False);
    return atoms;
}

template <typename Action>
bool withWindow(const QString &title, Action action)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    const Atoms atoms = internAtoms(display);
    QList<Window> found;
    findByTitle(display, DefaultRootWindow(display), [&title](const QString &t) { return t == title; }, atoms, 2, &found,
                true);
    if (!found.isEmpty())
        action(display, found.first());
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return !found.isEmpty();
}

} // namespace

bool windowExists(const QString &title)
{
    return withWindow(title, [](Display *, Window) {});
}

QList<quint64> findWindows(const QString &title, bool prefix)
{
    QList<quint64> ids;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return ids;
    XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    QList<Window> found;
    findByTitle(display, DefaultRootWindow(display),
                [&](const QString &t) { return prefix ? t.startsWith(title) : t == title; }, internAtoms(display), 2,
                &found, false);
    for (Window w : found)
        ids.append(static_cast<quint64>(w));
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ids;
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
