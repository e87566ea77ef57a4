#include "geometry.h"

#include <algorithm>
#include <cmath>

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geodesic.hpp>

namespace sim {

namespace {
constexpr double kDegree = M_PI / 180.0;

// Range and elevation over an earth of radius r on which the ray is straight.
// Arc lengths along the ground and heights are those of the true earth; only
// the curvature is the effective one. The sonde seen from the antenna, in the
// vertical plane of the bearing: up (b cos(phi) - a) and across (b sin(phi)),
// written so that nothing cancels near the zenith.
LookAngles straightRay(double ground, double azimuth, double height, double antennaHeight, double r)
{
    double phi = ground / r;
    double a = r + antennaHeight;
    double b = r + height;
    double half = std::sin(phi / 2.0);
    double up = (b - a) - 2.0 * b * half * half;
    double across = b * std::sin(phi);
    LookAngles look;
    look.range = std::hypot(up, across);
    if (look.range < 1e-6) {
        look.elevation = 90.0;
        look.azimuth = 0.0;
        return look;
    }
    look.elevation = std::atan2(up, across) / kDegree;
    look.azimuth = ground > 0 ? azimuth : 0.0;
    return look;
}
} // namespace

double wrap180(double d)
{
    d = std::fmod(d, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d <= -180.0)
        d += 360.0;
    return d;
}

double wrap360(double d)
{
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    if (d >= 360.0)
        d -= 360.0;
    return d;
}

Earth::Earth(EarthModel model, double latitude, double longitude, double refraction)
    : model_(model), latitude_(latitude), longitude_(longitude),
      refraction_(refraction > 0 ? refraction : kStandardRefraction)
{
}

double Earth::groundRadius(double azimuthDeg) const
{
    switch (model_) {
    case EarthModel::Station:
        return kEffectiveEarthRadius;
    case EarthModel::Sphere:
        return kEarthRadius;
    case EarthModel::Wgs84:
        break;
    }
    // Euler's radius of the normal section toward the bearing.
    return GeographicLib::Ellipsoid::WGS84().NormalCurvatureRadius(latitude_, azimuthDeg);
}

double Earth::rayRadius(double azimuthDeg) const
{
    return groundRadius(azimuthDeg) * refraction();
}

LookAngles Earth::lookAngles(const Position &p, double antennaHeight) const
{
    double ground = std::hypot(p.east, p.north);
    double azimuth = ground > 0 ? wrap360(std::atan2(p.east, p.north) / kDegree) : 0.0;
    return straightRay(ground, azimuth, p.height, antennaHeight, rayRadius(azimuth));
}

Position Earth::positionAt(const LookAngles &look, double antennaHeight) const
{
    const double r = rayRadius(look.azimuth);
    double a = r + antennaHeight;
    double d = std::max(0.0, look.range);
    double e = look.elevation * kDegree;
    double up = a + d * std::sin(e), across = d * std::cos(e);
    double b = std::hypot(up, across);
    double ground = std::atan2(across, up) * r;
    Position p;
    p.height = b - r;
    p.east = ground * std::sin(look.azimuth * kDegree);
    p.north = ground * std::cos(look.azimuth * kDegree);
    return p;
}

double Earth::groundPerMetre(double height) const
{
    if (model_ == EarthModel::Station)
        return 1.0;
    const double r = model_ == EarthModel::Sphere ? kEarthRadius
                                                  : GeographicLib::Ellipsoid::WGS84().NormalCurvatureRadius(latitude_, 0.0);
    return r / (r + std::max(0.0, height));
}

void Earth::geographic(double east, double north, double &lat, double &lon) const
{
    const double ground = std::hypot(east, north);
    const double azimuth = ground > 0 ? std::atan2(east, north) / kDegree : 0.0;
    switch (model_) {
    case EarthModel::Station:
        sim::geographic(latitude_, longitude_, east, north, lat, lon);
        return;
    case EarthModel::Wgs84:
        GeographicLib::Geodesic::WGS84().Direct(latitude_, longitude_, azimuth, ground, lat, lon);
        return;
    case EarthModel::Sphere:
        break;
    }
    // Great circle on the sphere.
    const double delta = ground / kEarthRadius;
    const double phi1 = latitude_ * kDegree, theta = azimuth * kDegree;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double dLon = std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                   std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    lat = phi2 / kDegree;
    lon = longitude_ + dLon / kDegree;
}

LookAngles lookAngles(const Position &p, double antennaHeight)
{
    return Earth().lookAngles(p, antennaHeight);
}

Position positionAt(const LookAngles &look, double antennaHeight)
{
    return Earth().positionAt(look, antennaHeight);
}

Vec3 direction(double az, double el)
{
    double ce = std::cos(el * kDegree);
    return {ce * std::sin(az * kDegree), ce * std::cos(az * kDegree), std::sin(el * kDegree)};
}

double angleBetween(const Vec3 &a, const Vec3 &b)
{
    double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    Vec3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), dot) / kDegree;
}

void geographic(double stationLat, double stationLon, double east, double north, double &lat,
                double &lon)
{
    lat = stationLat + north / kEarthRadius / kDegree;
    double c = std::cos(stationLat * kDegree);
    lon = stationLon + (std::fabs(c) > 1e-9 ? east / (kEarthRadius * c) / kDegree : 0.0);
}

} // namespace sim
