#include "physics.h"

namespace report {

namespace {
constexpr double kPi = 3.14159265358979323846;
double sin2(double latitudeDegrees)
{
    const double s = std::sin(latitudeDegrees * kPi / 180.0);
    return s * s;
}
// Normal gravity at sea level (Somigliana formula, WGS-84 constants).
double normalGravity(double latitudeDegrees)
{
    const double s = sin2(latitudeDegrees);
    return 9.7803253359 * (1 + 0.00193185265241 * s) / std::sqrt(1 - 0.00669437999013 * s);
}
// Effective earth radius for the height gradient of gravity (m): the radius
// that makes g(z) = g(φ) (R/(R+z))² match the free-air gradient of the
// ellipsoid at that latitude.
double gravityRadius(double latitudeDegrees)
{
    return 6378137.0 / (1.006803 - 0.006706 * sin2(latitudeDegrees));
}
} // namespace

RayPoint rayPoint(double slantRange, double elevationRadians, double radiusFactor)
{
    const double r = kEarthRadius * radiusFactor;
    const double h = std::sqrt(slantRange * slantRange + r * r + 2 * slantRange * r * std::sin(elevationRadians)) - r;
    RayPoint p;
    p.height = h;
    const double horizontal = slantRange * std::cos(elevationRadians);
    p.groundDistance = r * std::atan2(horizontal, r + slantRange * std::sin(elevationRadians));
    return p;
}

double geopotentialHeight(double geometricHeight, double latitudeDegrees)
{
    const double r = gravityRadius(latitudeDegrees);
    return normalGravity(latitudeDegrees) / kStandardGravity * r * geometricHeight / (r + geometricHeight);
}

double geometricHeight(double geopotential, double latitudeDegrees)
{
    const double r = gravityRadius(latitudeDegrees);
    const double k = geopotential * kStandardGravity / normalGravity(latitudeDegrees);
    return r * k / (r - k);
}

double saturationVapourPressure(double celsius)
{
    return 6.112 * std::exp(17.62 * celsius / (243.12 + celsius));
}

double dewPoint(double celsius, double relativeHumidity)
{
    if (isMissing(celsius) || isMissing(relativeHumidity) || !(relativeHumidity > 0))
        return kMissing;
    const double u = relativeHumidity > 100 ? 100 : relativeHumidity;
    const double x = std::log(u / 100.0) + 17.62 * celsius / (243.12 + celsius);
    return 243.12 * x / (17.62 - x);
}

double virtualTemperature(double celsius, double relativeHumidity, double pressure)
{
    const double t = celsius + kKelvin;
    if (isMissing(relativeHumidity) || isMissing(pressure) || pressure <= 0)
        return t;
    const double u = relativeHumidity < 0 ? 0 : (relativeHumidity > 100 ? 100 : relativeHumidity);
    double e = u / 100.0 * saturationVapourPressure(celsius);
    if (e > pressure * 0.5)
        e = pressure * 0.5;
    return t / (1 - e / pressure * (1 - kEpsilon));
}

double hypsometricPressure(double bottomPressure, double geopotentialThickness, double meanVirtualTemperature)
{
    return bottomPressure * std::exp(-kStandardGravity * geopotentialThickness / (kDryAirGasConstant * meanVirtualTemperature));
}

double hypsometricThickness(double bottomPressure, double topPressure, double meanVirtualTemperature)
{
    return kDryAirGasConstant * meanVirtualTemperature / kStandardGravity * std::log(bottomPressure / topPressure);
}

double reportedWindDirection(double direction, double speed, double speedResolution)
{
    if (isMissing(direction) || isMissing(speed))
        return kMissing;
    if (std::round(speed / speedResolution) == 0)
        return 0;
    double d = std::round(direction);
    while (d > 360)
        d -= 360;
    while (d <= 0)
        d += 360;
    return d;
}

double windDirectionFrom(double u, double v)
{
    if (u == 0 && v == 0)
        return 0;
    double d = std::atan2(-u, -v) * 180.0 / kPi;
    while (d <= 0)
        d += 360;
    while (d > 360)
        d -= 360;
    return d;
}

double windSpeedOf(double u, double v) { return std::hypot(u, v); }

void windComponents(double direction, double speed, double &u, double &v)
{
    const double a = direction * kPi / 180.0;
    u = -speed * std::sin(a);
    v = -speed * std::cos(a);
}

} // namespace report
