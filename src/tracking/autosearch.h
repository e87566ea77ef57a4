#pragma once

#include <QByteArray>

#include <vector>

// The autosearch: sample tables, the "found" test over the last three samples,
// the stop window before the found direction and the back-fill of the
// coordinate file.

// A report is a sample when its frequency field lies in this window.
constexpr float kAutosearchSampleLow = 260.0f;
constexpr float kAutosearchSampleHigh = 290.0f;
// ASCHECK counts reports; at this one it decides whether the antenna turns.
constexpr int kAutosearchCheckReport = 22;
// The antenna has not turned when it is within this many degrees of its start.
constexpr int kAutosearchMinTurnDegrees = 20;
// The antenna is stopped this many degrees before the found direction, once
// it is within the stop window of that point.
constexpr int kAutosearchStopLeadDegrees = 30;
constexpr int kAutosearchStopWindowDegrees = 6;
// The back-fill assumes this ascent rate, m/s.
constexpr float kAutosearchAscentRate = 5.0f;

bool isAutosearchSample(float frequency);
// The 22nd ASCHECK report: true when the antenna turned more than 20 degrees.
bool autosearchAntennaTurned(float azimuth, float startAzimuth);

struct AutosearchSamples
{
    static constexpr int kCapacity = 256;

    enum RecordResult {
        Recorded,    // stored at index searchSampleCount - 1
        BecameFull,  // first refusal: the caller logs it, once
        Full         // later refusals
    };

    // Stores one sample unless the tables are full.
    RecordResult record(float level, float azimuth, float elevation, float flightSeconds);
    void clear();
    bool isFull() const { return searchSampleCount >= kCapacity; }

    float searchLevels[kCapacity] = {};
    float searchAzimuths[kCapacity] = {};
    float searchElevations[kCapacity] = {};
    float searchTimes[kCapacity] = {};
    int searchSampleCount = 0;

private:
    bool m_fullReported = false;
};

// Whole-degree distances of the last two samples from the third-last, in
// azimuth (d1, d2) and elevation (d3, d4).
struct AutosearchDiffs
{
    bool available = false; // more than four samples recorded
    int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
};
AutosearchDiffs autosearchDiffs(const AutosearchSamples &samples);
// The sonde is found when the threshold exceeds every one of the four.
bool autosearchFound(const AutosearchDiffs &diffs, double stopThreshold);

// Distance of the turning antenna from the stop point 30 degrees before the
// found azimuth, and whether it is inside the stop window.
int autosearchStopDistance(float azimuth, float foundAzimuth);
bool autosearchStopReached(float azimuth, float foundAzimuth);

// One back-filled line of the coordinate file.
struct AutosearchBackfillRow
{
    float time = 0;         // s
    double distance = 0;    // m
    double height = 0;      // m, at 5 m/s
    double azimuth = 0;     // radians
    double elevation = 0;   // radians
};
// Rows for samples 1 .. count-1 (sample 0 is not written). Where the
// elevation's sine is 0 the distance of the row before (at first
// `currentDistance`) is repeated.
std::vector<AutosearchBackfillRow> autosearchBackfill(const AutosearchSamples &samples,
                                                      double currentDistance);

// "%.0f\t%.0f\t%.3f\t%.3f\n": time, distance, azimuth and elevation in radians.
QByteArray formatAutosearchBackfillLine(const AutosearchBackfillRow &row);
// "%d   %.2f at (%.1f-%.1f)\n": the line of the .autosearch file.
QByteArray formatAutosearchSampleLine(int index, float level, float azimuth, float elevation);
