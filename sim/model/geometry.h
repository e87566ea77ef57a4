#pragma once
// Where the sonde is as the antenna sees it.
//
// The simulator keeps its own picture of the world. In the real model the
// ground is the WGS84 ellipsoid (its radius of curvature along the bearing
// from the antenna, through GeographicLib) or a sphere of 6371 km, and the
// radar's ray bends in the standard atmosphere: it is drawn as a straight
// line over an earth of 4/3 of the true radius, so the range and elevation
// the radar sees are those of that effective earth. The station model is the
// old simulator geometry: one effective radius of seven eighths of 6371 km for
// ground and ray alike, the radius the station's height formula assumes, so
// the station gets back the true height (kept for tests that rely on that).

namespace sim {

constexpr double kEffectiveEarthRadius = 5574625.0; // the station model's radius
constexpr double kEarthRadius = 6371000.0;          // mean radius of the sphere model
constexpr double kStandardRefraction = 4.0 / 3.0;   // effective-radius factor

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

enum class EarthModel {
    Wgs84,   // ellipsoid, radius of curvature along the bearing
    Sphere,  // sphere of kEarthRadius
    Station, // the station's own seven-eighths radius, no separate refraction
};

class Earth {
public:
    // `latitude`/`longitude`: the antenna's place; `refraction`: the
    // effective-radius factor of the radar path (1 for a straight ray).
    explicit Earth(EarthModel model = EarthModel::Station, double latitude = 0, double longitude = 0,
                   double refraction = kStandardRefraction);

    EarthModel model() const { return model_; }
    double refraction() const { return model_ == EarthModel::Station ? 1.0 : refraction_; }
    // Radius of curvature of the ground from the antenna toward `azimuth`.
    double groundRadius(double azimuthDeg) const;
    // Radius over which the ray is straight: refraction x ground radius.
    double rayRadius(double azimuthDeg) const;

    // Antenna at height antennaHeight above sea level.
    LookAngles lookAngles(const Position &p, double antennaHeight) const;
    // The point seen at the given look angles (inverse of lookAngles).
    Position positionAt(const LookAngles &look, double antennaHeight) const;
    // Ground metres per metre moved horizontally at `height`: a sonde high
    // up covers less ground for the same wind (1 in the station model).
    double groundPerMetre(double height) const;
    // Latitude and longitude of a ground offset from the antenna (a geodesic
    // on the ellipsoid, a great circle on the sphere).
    void geographic(double east, double north, double &lat, double &lon) const;

private:
    EarthModel model_;
    double latitude_;
    double longitude_;
    double refraction_;
};

// The station model's geometry (antenna at antennaHeight above sea level).
LookAngles lookAngles(const Position &p, double antennaHeight);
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

// Latitude and longitude of a ground offset from the station (station model:
// a flat step on a sphere of 6371 km).
void geographic(double stationLat, double stationLon, double east, double north, double &lat,
                double &lon);

} // namespace sim
