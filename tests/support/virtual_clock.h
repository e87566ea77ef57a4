#pragma once

#include <QtGlobal>

// A process-wide clock that stands still until the test moves it, so that a
// recorded flight replays the same way on any machine under any load. It
// stands in for the C library's clocks (clock_gettime, gettimeofday, time)
// for the whole process: QElapsedTimer, every QTimer, QDeadlineTimer and
// QDateTime all read it. The monotonic time moves only by advanceTo(); the
// wall clock shows a fixed moment plus the same elapsed time, in UTC.
//
// Only a test executable that links virtual_clock.cpp itself has it, and
// until start() the real clocks are read.
namespace virtual_clock {

// The wall-clock moment at start() and restartWallClock(): 2025-07-01 05:30:00 UTC.
constexpr qint64 kWallStartSeconds = 1751347800;

// From here on the clocks are virtual; sets TZ=UTC. Call it first in main,
// before the application object exists.
void start();
bool running();

// Milliseconds on the virtual clock since start().
qint64 nowMs();
// Moves the clock to `ms` after start(); never backwards.
void advanceTo(qint64 ms);

// The wall clock shows kWallStartSeconds again from now on.
void restartWallClock();

// The real monotonic clock, for the test's own time-outs.
qint64 realMs();

} // namespace virtual_clock
