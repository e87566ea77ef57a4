#pragma once

// Azimuth arithmetic of the tracking handlers.

// Signed difference a - b of two whole-degree azimuths brought into
// -180..180: the yaw of the rotation that takes azimuth b to azimuth a about
// the vertical axis. Positive means a lies clockwise (to the right) of b.
// Callers truncate their degrees toward zero first (a float argument converts
// that way). A half turn is reported as +180.
int angleDifference(int a, int b);
// |angleDifference(a, b)|.
int angleDistance(int a, int b);

// The over-station manoeuvre turns the beam to the opposite azimuth; a sum of
// exactly 360 stays 360.
float overStationGoalAzimuth(float azimuth);

// The last 100 accepted azimuths and elevations and their means. The rings
// have 200 slots but only the first 100 are used; at program start every slot
// is zero and counts in the means, so until 100 reports have arrived the
// averages are pulled toward north and the horizon (nothing shows them before
// the sonde is 2500 m up). Once tracking resumes after the antenna has been
// turned, the means are taken over the reports since then only (1 to 100):
// angles of the turn, or slots emptied to zero, would drag them off the sonde.
class AngleRings
{
public:
    static constexpr int kSlots = 200;
    static constexpr int kUsedSlots = 100;

    // Stores one accepted report and recomputes both means.
    void add(float azimuth, float elevation);
    // The reports stored so far no longer count: the next means are those of
    // the reports added from now on. The slots keep their values.
    void restart();
    // Reports the means are taken over (1 to 100 once one has been added).
    int counted() const { return m_counted; }

    float averageAzimuth() const { return m_averageAzimuth; }
    // The plain mean; the reader passes it through the elevation median
    // filter when the range filter type is 2.
    float averageElevation() const { return m_averageElevation; }
    int ringIndex() const { return m_ringIndex; }
    const float *azimuthRing() const { return m_azimuthRing; }
    const float *elevationRing() const { return m_elevationRing; }

private:
    void averageAngles();

    float m_azimuthRing[kSlots] = {};
    float m_elevationRing[kSlots] = {};
    int m_ringIndex = 0;
    int m_counted = kUsedSlots;
    float m_averageAzimuth = 0;
    float m_averageElevation = 0;
};
