#include "drive_latency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {
// The station's thresholds, in report arc-minutes.
constexpr int kSlowStartArcMinutes = 180;
constexpr int kSlowStopArcMinutes = 60;
constexpr int kFastArcMinutes = 360;
constexpr double kDriveBlockSeconds = 0.5;
} // namespace

bool reportDemandsLetter(int deflectionArcMinutes, const DriveState &drive, double sinceLastLetter)
{
    if (!drive.launched || !drive.lock)
        return false;
    const int d = std::abs(deflectionArcMinutes);
    const bool atRest = drive.targetRate == 0;
    const bool slow = std::fabs(std::fabs(drive.targetRate) - drive.slowRate) < 1e-9;
    if (atRest && d >= kSlowStartArcMinutes)
        return true;
    if (slow && d <= kSlowStopArcMinutes)
        return true;
    const bool blocked = sinceLastLetter >= 0 && sinceLastLetter < kDriveBlockSeconds;
    return d >= kFastArcMinutes && !blocked && slow;
}

void DriveLatencyProbe::reportSent(double t, int deflectionArcMinutes, const DriveState &drive)
{
    if (pendingSince_ >= 0 && t - pendingSince_ > expiry_) {
        ++unanswered_;
        pendingSince_ = -1;
    }
    if (pendingSince_ >= 0)
        return; // the first demanding report is the one the letter answers
    if (reportDemandsLetter(deflectionArcMinutes, drive, lastLetter_ < 0 ? -1 : t - lastLetter_))
        pendingSince_ = t;
}

double DriveLatencyProbe::letterReceived(double t)
{
    lastLetter_ = t;
    if (pendingSince_ < 0 || t - pendingSince_ > expiry_) {
        if (pendingSince_ >= 0)
            ++unanswered_;
        pendingSince_ = -1;
        ++unrequested_;
        return -1;
    }
    const double latency = t - pendingSince_;
    pendingSince_ = -1;
    samples_.push_back(latency);
    return latency;
}

double nearestRankQuantile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size()));
    const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(index, values.size() - 1)];
}

LatencySummary DriveLatencyProbe::summary() const
{
    LatencySummary s;
    s.count = samples_.size();
    s.p50 = nearestRankQuantile(samples_, 0.5);
    s.p99 = nearestRankQuantile(samples_, 0.99);
    s.max = samples_.empty() ? 0 : *std::max_element(samples_.begin(), samples_.end());
    s.unanswered = unanswered_;
    s.unrequested = unrequested_;
    return s;
}

} // namespace sim
