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

// A layer without data of one quantity: from the first to the last level
// (of the ascent) where it is missing. Both ends are levels of the ascent,
// found by their time since launch; a layer open at the ground starts at
// the surface level, one open at the top ends at the highest level.
enum class MissingQuantity { Temperature, Humidity, Wind };
struct MissingLayer
{
    MissingQuantity quantity = MissingQuantity::Temperature;
    Level bottom, top;          // the first and the last level without the value
    bool fromSurface = false;   // the data are missing from the launch on
    bool toTop = false;         // and up to the end of the sounding
};

// Missing layers of temperature, humidity and wind, bottom up.
std::vector<MissingLayer> missingLayers(const std::vector<Level> &levels);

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
    double windTopSeconds = kMissing;     // and its time since launch
    std::vector<MissingLayer> missing;    // layers without temperature, humidity or wind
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

// Tropopauses by the lapse-rate definition, from levels (bottom up). The
// tests run on 100 gpm layer means; each tropopause found is then the level
// of the ascent nearest in pressure to the layer's mean, so the one level
// carries it into every group and message (88, Part B, BUFR).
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

// A level at the precision of the BUFR message (pressure 1 Pa, height
// 0.1 gpm, temperatures 0.01 K, wind 0.1 m/s and whole degrees with 360
// for north), so TEMP groups coded from it equal those of the decoded BUFR.
Level reportedLevel(const Level &l);

// Everything together for a profile; the reported levels are at the BUFR
// message's precision (reportedLevel).
Sounding analyseProfile(const Profile &profile);

} // namespace report
