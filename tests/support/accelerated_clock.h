#pragma once

// End-to-end flights take minutes of station time. Debian's faketime can run
// a process, and every process it starts, on one clock that goes `rate` times
// faster than the wall clock: timers, sleeps, poll timeouts and the clocks
// all scale together, so the station and the simulator keep their real
// timing relative to each other while the test finishes sooner.

namespace e2e {

// Called from a namespace-scope initializer of a test file (before main):
// unless this process already runs on the accelerated clock, starts the same
// executable with the same arguments again under faketime and does not
// return. The rate is WEXA_E2E_CLOCK_RATE when set, else `defaultRate`; a
// rate of 1 or a machine without faketime runs on the wall clock. On the
// accelerated clock the station's display interval is scaled with the rate
// (WEXA_PAINT_INTERVAL_MS, unless already set). Returns the rate in force.
int runOnAcceleratedClock(int defaultRate);

// The rate in force (1 on the wall clock).
int clockRate();

// Wall-clock seconds since this process started on its clock, read past the
// accelerated clock, for reporting how long a case really took.
double wallSeconds();

} // namespace e2e
