#pragma once

// Physical formulas of the sounding: geometry of the radar ray, geopotential,
// moisture and the hypsometric equation. Every function is pure; the sources
// of the formulas are in docs/report.md.

#include <cmath>
#include <limits>

namespace report {

// Missing values are quiet NaNs throughout the report core: a value that is
// not there can never be mistaken for a number.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
inline bool isMissing(double v) { return std::isnan(v); }

constexpr double kEarthRadius = 6371000.0;       // mean radius, m
constexpr double kStandardGravity = 9.80665;     // g0, m/s² (defines the gpm)
constexpr double kDryAirGasConstant = 287.05;    // Rd, J/(kg K)
constexpr double kEpsilon = 0.62198;             // Mv/Md
constexpr double kKelvin = 273.15;

// Effective radius factors: 4/3 is the standard-refraction model of radar
// meteorology (and of the simulator's world); 7/8 is the factor of the
// station's own height label.
constexpr double kStandardRefractionFactor = 4.0 / 3.0;
constexpr double kStationRadiusFactor = 7.0 / 8.0;

// A wind direction as the messages carry it, rounded to whole degrees:
// 360 for north, 0 only for calm (a speed that rounds to zero at the given
// resolution); missing stays missing.
double reportedWindDirection(double direction, double speed, double speedResolution);

struct RayPoint
{
    double height = 0;          // above the antenna, m
    double groundDistance = 0;  // along the earth's surface, m
};

// A straight ray over a sphere of radius factor × earth radius: law of
// cosines for the height, arc for the ground distance.
RayPoint rayPoint(double slantRange, double elevationRadians, double radiusFactor);

// Geopotential height (gpm) of a geometric height above sea level (m) at a
// geodetic latitude (degrees); normal gravity of the ellipsoid and its
// latitude-dependent effective radius.
double geopotentialHeight(double geometricHeight, double latitudeDegrees);
// The inverse of geopotentialHeight.
double geometricHeight(double geopotential, double latitudeDegrees);

// Saturation vapour pressure over water (hPa) at t (°C), Magnus form.
double saturationVapourPressure(double celsius);
// Dew point (°C) over water from temperature (°C) and relative humidity (%).
// Missing when either is missing or the humidity is not above 0.
double dewPoint(double celsius, double relativeHumidity);
// Virtual temperature (K) from T (°C), U (%) and pressure (hPa); a missing
// humidity gives the dry temperature.
double virtualTemperature(double celsius, double relativeHumidity, double pressure);
// Pressure at the top of a layer of thickness dz (gpm) with mean virtual
// temperature tv (K) above a bottom pressure.
double hypsometricPressure(double bottomPressure, double geopotentialThickness, double meanVirtualTemperature);
// Thickness (gpm) between two pressures for a mean virtual temperature.
double hypsometricThickness(double bottomPressure, double topPressure, double meanVirtualTemperature);

// Wind from its components (u towards east, v towards north, m/s): the
// direction it blows from, 0 < d ≤ 360 (360 for north, 0 only for calm).
double windDirectionFrom(double u, double v);
double windSpeedOf(double u, double v);
// Components from direction (blowing from, degrees) and speed.
void windComponents(double direction, double speed, double &u, double &v);

} // namespace report
