#pragma once
// Where the sonde is as the antenna sees it. Heights and slant ranges use an
// effective Earth radius of seven eighths of 6371 km (the station's height
// formula assumes the same refraction), so the station's height from range
// and elevation gives back the true height.

namespace sim {

constexpr double kEffectiveEarthRadius = 5574625.0;
constexpr double kEarthRadius = 6371000.0;

struct Position {
    double east = 0;   // metres along the ground from the antenna
    double north = 0;
    double height = 0; // metres above sea level
};

struct LookAngles {
    double range = 0;     // slant range, m
    double azimuth = 0;   // degrees from north, 0..360
    double elevation = 0; // degrees
};

// Antenna at height antennaHeight above sea level.
LookAngles lookAngles(const Position &p, double antennaHeight);
// The point seen at the given look angles (inverse of lookAngles).
Position positionAt(const LookAngles &look, double antennaHeight);

struct Vec3 {
    double x = 0, y = 0, z = 0; // east, north, up
};

// Unit vector of a pointing; elevations above 90 degrees look back over the
// top.
Vec3 direction(double azimuthDeg, double elevationDeg);
double angleBetween(const Vec3 &a, const Vec3 &b); // degrees

// Signed a - b brought into -180..180.
double wrap180(double degrees);
// Brought into 0..360 (360 excluded).
double wrap360(double degrees);

// Latitude and longitude of a ground offset from the station (spherical Earth).
void geographic(double stationLat, double stationLon, double east, double north, double &lat,
                double &lon);

} // namespace sim
