#pragma once

// The levels a report is made of: standard isobaric surfaces, significant
// levels for temperature/humidity and for wind, tropopauses and maximum
// winds. The selection follows the upper-air code regulations (see
// docs/report.md for the rules and their sources).

#include "profile.h"

#include <vector>

namespace report {

struct Level
{
    double pressure = kMissing;     // hPa
    double geopotential = kMissing; // gpm
    double temperature = kMissing;  // °C
    double dewPoint = kMissing;     // °C
    double humidity = kMissing;     // %
    double windDirection = kMissing; // degrees
    double windSpeed = kMissing;    // m/s
    double seconds = kMissing;      // since launch
    double latitudeDisplacement = kMissing, longitudeDisplacement = kMissing;
    bool belowGround = false;       // a standard surface under the station
};

struct MaxWind
{
    Level level;
    double shearBelow = kMissing; // vector difference to 1 km below, m/s
    double shearAbove = kMissing; // to 1 km above
    bool atTop = false;           // the highest wind of the sounding
};

struct Sounding
{
    Level surface;
    std::vector<Level> standard;          // every standard surface reached, surface order
    std::vector<Level> tropopauses;
    std::vector<MaxWind> maxWinds;
    std::vector<Level> significantTemperature; // surface first
    std::vector<Level> significantWind;
    double topPressure = kMissing;        // highest level of the sounding
    double windTopPressure = kMissing;    // highest level with wind
    // Top of a layer without data from the ground up (the pressure of the
    // first measured level above the surface), missing when there is none.
    double missingBottomTopPressure = kMissing;
};

// The standard isobaric surfaces, hPa, from the ground up.
const std::vector<double> &standardPressures();

// The ascent part of a profile as levels with pressure strictly decreasing
// (the descent and levels without pressure are left out).
std::vector<Level> ascentLevels(const Profile &profile);

// Value at pressure p between two levels: heights by the hypsometric
// thickness with the virtual temperature linear in ln p (scaled to the two
// levels' heights), temperature, dew point and wind components linear in ln p.
Level interpolateLevel(const Level &a, const Level &b, double p);

// Standard surfaces from a list of levels (any density, surface first).
// Surfaces under the surface level get an extrapolated height and are
// marked belowGround; surfaces above the top are not included.
std::vector<Level> standardLevels(const std::vector<Level> &levels);

// Tropopauses by the lapse-rate definition, from levels (bottom up).
std::vector<Level> tropopauses(const std::vector<Level> &levels);

// Significant levels for temperature and humidity: surface, top, the level
// between 110 and 100 hPa, tropopauses, boundaries of missing data, bases
// and tops of inversions, and enough levels that linear interpolation in
// ln p stays within 1 °C (2 °C above 300 hPa or the first tropopause) and
// 15 % humidity.
std::vector<Level> significantTemperatureLevels(const std::vector<Level> &levels,
                                                const std::vector<Level> &tropopauses);

// Maximum winds above 500 hPa faster than 30 m/s, with the shear groups.
std::vector<MaxWind> maximumWinds(const std::vector<Level> &levels);

// Significant wind levels: surface, top of the wind, maxima, boundaries of
// missing wind, and enough levels to stay within 10° and 5 m/s.
std::vector<Level> significantWindLevels(const std::vector<Level> &levels, const std::vector<MaxWind> &maxima);

// Everything together for a profile.
Sounding analyseProfile(const Profile &profile);

} // namespace report
