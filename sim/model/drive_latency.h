#pragma once
// How quickly the station answers an angle report that calls for a drive
// letter. The simulator knows what the station's standard-flight rules must
// do with the report it sends: with the lock on in flight, a drive at rest
// and a deflection of 3 degrees or more calls for a slow rotation, a slow
// rotation and a deflection within 1 degree calls for a stop, and 6 degrees
// or more calls for the fast catch-up once the drive's 0.5 s block after a
// letter is over. The time from sending the first such report to receiving
// the next drive letter is the latency.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct DriveState {
    bool launched = false; // the flight is on (standard-flight rules apply)
    bool lock = false;     // the station's last reply had the lock flag
    double targetRate = 0; // deg/s the drive was last told (0: at rest)
    double slowRate = 1.0; // deg/s of the slow letters
};

// Whether a report with this deflection (arc-minutes, as sent) calls for a
// drive letter. `sinceLastLetter` is the time since the last letter arrived
// (negative: none yet).
bool reportDemandsLetter(int deflectionArcMinutes, const DriveState &drive, double sinceLastLetter);

struct LatencySummary {
    std::size_t count = 0;
    double p50 = 0, p99 = 0, max = 0; // seconds
    int unanswered = 0;
    int unrequested = 0;
};

class DriveLatencyProbe {
public:
    // A demand not answered within `expirySeconds` is counted as unanswered
    // (the station's mode did not call for a letter after all), not timed.
    explicit DriveLatencyProbe(double expirySeconds = 1.0) : expiry_(expirySeconds) {}

    // A report was sent at `t` (seconds on one monotonic clock).
    void reportSent(double t, int deflectionArcMinutes, const DriveState &drive);
    // A drive letter arrived at `t`; returns its latency in seconds, or a
    // negative value when no report was waiting for it.
    double letterReceived(double t);

    const std::vector<double> &samples() const { return samples_; }
    LatencySummary summary() const;

private:
    double expiry_;
    double pendingSince_ = -1;
    double lastLetter_ = -1;
    int unanswered_ = 0;
    int unrequested_ = 0;
    std::vector<double> samples_;
};

// The p-th quantile (0..1) of `values` by the nearest-rank rule; 0 when empty.
double nearestRankQuantile(std::vector<double> values, double p);

} // namespace sim
