#include "wind.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kDegree = M_PI / 180.0;

double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

Vec2 mix(Vec2 a, Vec2 b, double t)
{
    return {a.east + (b.east - a.east) * t, a.north + (b.north - a.north) * t};
}

} // namespace

WindProfile::WindProfile(Scenario scenario, double groundAltitude, double surfaceSpeed,
                         double surfaceFrom, double axisBearing, double turnBackHeight)
    : scenario_(scenario), ground_(groundAltitude), turnBack_(turnBackHeight)
{
    double s = std::max(0.0, surfaceSpeed);
    surface_ = {-s * std::sin(surfaceFrom * kDegree), -s * std::cos(surfaceFrom * kDegree)};
    axis_ = {std::sin(axisBearing * kDegree), std::cos(axisBearing * kDegree)};
}

Vec2 WindProfile::at(double h) const
{
    double z = h - ground_;
    if (scenario_ == Scenario::OverStation) {
        // Out along the axis, then back at a higher speed: the track runs
        // through the antenna's vertical once on the way back.
        double speed = 6.0 + (-10.0 - 6.0) * smoothstep((z - (turnBack_ - 100.0)) / 200.0);
        return {axis_.east * speed, axis_.north * speed};
    }
    double jet = 4.0 + 36.0 * std::exp(-std::pow((h - 11000.0) / 4000.0, 2));
    Vec2 westerly{jet, 0.25 * jet};
    Vec2 v = mix(surface_, westerly, smoothstep(z / 1000.0));
    // Weak stratospheric easterlies above 20 km.
    return mix(v, Vec2{-8.0, 0.0}, smoothstep((h - 20000.0) / 4000.0));
}

Vec2 WindProfile::towardAxis(double east, double north) const
{
    if (scenario_ != Scenario::OverStation)
        return {};
    // The gusts alone would carry the track some 50 m (up to 150 m) aside,
    // and a sonde passing that far beside the antenna swings round it in
    // azimuth slowly enough to be followed by the drive instead of being
    // passed over. The converging air keeps the track within some 20 m of
    // the axis: the passage stays a passage over the station.
    const double across = east * axis_.north - north * axis_.east;
    return {-kAxisPull * across * axis_.north, kAxisPull * across * axis_.east};
}

double WindProfile::speed(Vec2 v)
{
    return std::hypot(v.east, v.north);
}

double WindProfile::directionFrom(Vec2 v)
{
    if (v.east == 0.0 && v.north == 0.0)
        return 0.0;
    double d = std::atan2(-v.east, -v.north) / kDegree;
    return d < 0 ? d + 360.0 : d;
}

} // namespace sim
