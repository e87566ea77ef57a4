#pragma once

#include <QtGlobal>

#include <cmath>
#include <deque>
#include <optional>

// Recognises the release of the balloon from what the station receives while
// the lock holds the sonde on the ground: the height computed from range and
// elevation leaves the launch height and keeps rising at a balloon's rate,
// with the range steady (no jumps), and the telemetry pressure, where the
// sonde sends one, falling with it. A sonde carried about on the ground
// (walking, in a car) changes its range but not its height; range noise and
// bursts of false echoes make the height jump but not climb steadily.
//
// One sample per range message. The detector reports the release once, with
// the moment it estimates the sonde left the ground; it stays quiet until
// reset().
struct ReleaseSample
{
    qint64 ms = 0;        // monotonic time of the message
    double range = 0;     // slant range, m
    double height = 0;    // height above sea level from range and elevation, m
    double pressure = NAN; // telemetry pressure, hPa; NaN when the sonde sends none
};

struct ReleaseDetectorParams
{
    // Samples of the climb judged together.
    qint64 climbWindowMs = 5000;
    // Samples before the climb that give the launch height and its noise.
    qint64 groundWindowMs = 20000;
    // Ground samples needed before a climb can count (a lock just switched
    // on knows no launch height yet).
    qint64 minimumGroundMs = 3000;
    // Rise above the launch height that counts, at least; more when the
    // ground heights are noisy (kNoiseMultiple times their spread).
    double minimumRise = 15.0;
    // Climb rates of a balloon, m/s.
    double minimumClimbRate = 1.5;
    double maximumClimbRate = 15.0;
    // The climb's heights may scatter about their straight line by this,
    // plus three times the ground spread (gusts bend the line far less).
    double climbScatter = 4.0;
    // The range may scatter about its straight line by this (m) plus three
    // times its ground spread; a false echo jumps far more.
    double rangeScatter = 15.0;
    // A balloon near the ground moves away at its climb rate and the wind's
    // speed, far below this (m/s); a false echo's jumps line up faster.
    double maximumRangeRate = 30.0;
    // A step of the range between two messages beyond this (m, or six
    // ground spreads when more) is a jump, not a flight.
    double rangeJump = 60.0;
    // The pressure must fall by at least this over the climb window when
    // the sonde sends one (about 8 m per hPa near the ground).
    double minimumPressureFall = 0.5;
};

class ReleaseDetector
{
public:
    explicit ReleaseDetector(const ReleaseDetectorParams &params = ReleaseDetectorParams());

    // Adds one sample; returns the estimated release moment (in the samples'
    // time) the first time the climb is recognised, otherwise nothing.
    // Samples must come in time order; an older one is dropped.
    std::optional<qint64> add(const ReleaseSample &sample);

    // Forgets everything and may report again.
    void reset();

    bool detected() const { return m_detected; }

private:
    std::optional<qint64> judge() const;

    ReleaseDetectorParams m_params;
    std::deque<ReleaseSample> m_samples;
    bool m_detected = false;
};
