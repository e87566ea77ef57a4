#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double kDegree = M_PI / 180.0;
}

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

LookAngles lookAngles(const Position &p, double antennaHeight)
{
    double ground = std::hypot(p.east, p.north);
    double phi = ground / kEffectiveEarthRadius;
    double a = kEffectiveEarthRadius + antennaHeight;
    double b = kEffectiveEarthRadius + p.height;
    double d2 = a * a + b * b - 2.0 * a * b * std::cos(phi);
    LookAngles look;
    look.range = std::sqrt(std::max(0.0, d2));
    if (look.range < 1e-6) {
        look.elevation = 90.0;
        look.azimuth = 0.0;
        return look;
    }
    // Law of cosines with the angle at the antenna equal to 90 degrees plus
    // the elevation.
    double sinE = (b * b - a * a - look.range * look.range) / (2.0 * a * look.range);
    look.elevation = std::asin(std::clamp(sinE, -1.0, 1.0)) / kDegree;
    look.azimuth = ground > 0 ? wrap360(std::atan2(p.east, p.north) / kDegree) : 0.0;
    return look;
}

Position positionAt(const LookAngles &look, double antennaHeight)
{
    double a = kEffectiveEarthRadius + antennaHeight;
    double d = std::max(0.0, look.range);
    double e = look.elevation * kDegree;
    double b = std::sqrt(a * a + d * d + 2.0 * a * d * std::sin(e));
    double cosPhi = b > 0 ? (a * a + b * b - d * d) / (2.0 * a * b) : 1.0;
    double ground = std::acos(std::clamp(cosPhi, -1.0, 1.0)) * kEffectiveEarthRadius;
    Position p;
    p.height = b - kEffectiveEarthRadius;
    p.east = ground * std::sin(look.azimuth * kDegree);
    p.north = ground * std::cos(look.azimuth * kDegree);
    return p;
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
