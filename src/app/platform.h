#pragma once

#include <QList>
#include <QString>

// Everything the station asks of the operating system beyond Qt: the console,
// quit messages to the service programs' windows, the command interpreter and
// detached processes. One implementation per platform (platform_linux.cpp).
namespace platform {

// Gives the program a console for its trace lines. Called by main and again
// after the telemetry decoder has been started.
void attachConsole();

// Posts the quit message to the top-level window whose title is exactly
// `title`. Returns true when such a window was found. Without a window
// system this does nothing and returns false.
bool postQuitMessage(const QString &title);

// True when a top-level window with exactly this title exists.
bool windowExists(const QString &title);

// The top-level windows whose title is exactly `title` (or begins with it,
// when `prefix` is set), as window-system ids; empty without a window system.
// A title is read as the client set it, whatever the locale of either side.
QList<quint64> findWindows(const QString &title, bool prefix = false);

// Runs `command` through the command interpreter and waits for it to finish.
// Returns the command's exit status, or -1 when it could not be run.
int runShellCommand(const QString &command);

// Starts `program` detached, with no arguments; returns whether it started.
bool startDetached(const QString &program);
// The same, telling the started process's id.
bool startDetached(const QString &program, qint64 *pid);
// Whether a process of this id still runs.
bool processRunning(qint64 pid);

// The station names its service programs as "anglesvc.exe", "motor.exe", ...
// This maps such a name to the file name on this platform (no ".exe" here).
QString executableFileName(const QString &name);

} // namespace platform
