#include "tracking/autosearch.h"

#include "core/c_format.h"
#include "tracking/angles.h"

#include <algorithm>
#include <cmath>

bool isAutosearchSample(float frequency)
{
    return frequency >= kAutosearchSampleLow && frequency <= kAutosearchSampleHigh;
}

bool autosearchAntennaTurned(float azimuth, float startAzimuth)
{
    return angleDistance(static_cast<int>(azimuth), static_cast<int>(startAzimuth))
           > kAutosearchMinTurnDegrees;
}

AutosearchSamples::RecordResult AutosearchSamples::record(float level, float azimuth,
                                                          float elevation, float flightSeconds)
{
    // The tables end at 256 samples; later samples are not kept, and the
    // search goes on with the direction the last three recorded give.
    if (isFull()) {
        if (m_fullReported)
            return Full;
        m_fullReported = true;
        return BecameFull;
    }
    const int i = searchSampleCount;
    searchLevels[i] = level;
    searchAzimuths[i] = azimuth;
    searchElevations[i] = elevation;
    searchTimes[i] = flightSeconds;
    searchSampleCount = i + 1;
    return Recorded;
}

void AutosearchSamples::clear()
{
    searchSampleCount = 0;
    m_fullReported = false;
}

AutosearchDiffs autosearchDiffs(const AutosearchSamples &samples)
{
    AutosearchDiffs diffs;
    const int n = samples.searchSampleCount;
    if (n <= 4 || n > AutosearchSamples::kCapacity)
        return diffs;
    const auto whole = [](float degrees) { return static_cast<int>(degrees); };
    diffs.available = true;
    diffs.d1 = angleDistance(whole(samples.searchAzimuths[n - 2]), whole(samples.searchAzimuths[n - 3]));
    diffs.d2 = angleDistance(whole(samples.searchAzimuths[n - 1]), whole(samples.searchAzimuths[n - 3]));
    diffs.d3 = angleDistance(whole(samples.searchElevations[n - 2]), whole(samples.searchElevations[n - 3]));
    diffs.d4 = angleDistance(whole(samples.searchElevations[n - 1]), whole(samples.searchElevations[n - 3]));
    return diffs;
}

bool autosearchFound(const AutosearchDiffs &diffs, double stopThreshold)
{
    return diffs.available && stopThreshold > diffs.d1 && stopThreshold > diffs.d2
           && stopThreshold > diffs.d3 && stopThreshold > diffs.d4;
}

int autosearchStopDistance(float azimuth, float foundAzimuth)
{
    return angleDistance(static_cast<int>(azimuth),
                         static_cast<int>(foundAzimuth - kAutosearchStopLeadDegrees));
}

bool autosearchStopReached(float azimuth, float foundAzimuth)
{
    return autosearchStopDistance(azimuth, foundAzimuth) < kAutosearchStopWindowDegrees;
}

std::vector<AutosearchBackfillRow> autosearchBackfill(const AutosearchSamples &samples,
                                                      double currentDistance)
{
    constexpr double kRadiansPerDegree = M_PI / 180.0;
    std::vector<AutosearchBackfillRow> rows;
    const int n = std::min(samples.searchSampleCount, static_cast<int>(AutosearchSamples::kCapacity));
    if (n > 1)
        rows.reserve(static_cast<size_t>(n - 1));
    double distance = currentDistance;
    for (int k = 1; k < n; ++k) {
        AutosearchBackfillRow row;
        row.time = samples.searchTimes[k];
        row.height = kAutosearchAscentRate * row.time;
        row.azimuth = samples.searchAzimuths[k] * kRadiansPerDegree;
        row.elevation = samples.searchElevations[k] * kRadiansPerDegree;
        const double sine = std::sin(row.elevation);
        if (sine != 0.0)
            distance = row.height / sine;
        row.distance = distance;
        rows.push_back(row);
    }
    return rows;
}

QByteArray formatAutosearchBackfillLine(const AutosearchBackfillRow &row)
{
    return cFormat("%.0f\t%.0f\t%.3f\t%.3f\n", static_cast<double>(row.time), row.distance,
                   row.azimuth, row.elevation);
}

QByteArray formatAutosearchSampleLine(int index, float level, float azimuth, float elevation)
{
    return cFormat("%d   %.2f at (%.1f-%.1f)\n", index, static_cast<double>(level),
                   static_cast<double>(azimuth), static_cast<double>(elevation));
}
