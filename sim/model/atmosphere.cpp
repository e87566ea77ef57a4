#include "atmosphere.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sim {

namespace {

// Standard gravity, the unit of the geopotential metre.
constexpr double kStandardGravity = 9.80665;
// Gas constant of dry air of the U.S. Standard Atmosphere 1976:
// R* / M0 = 8314.32 / 28.9644 J/(kg K).
constexpr double kDryAirGasConstant = 8314.32 / 28.9644;
// Old model's value.
constexpr double kOldGasConstant = 287.05;
// Molar mass of water over that of dry air.
constexpr double kEpsilon = 18.01528 / 28.9644;
constexpr double kKelvin = 273.15;
constexpr double kDegree = M_PI / 180.0;

// The seven layers of the 1976 standard up to 84.852 km: base geopotential
// height (gpm), base temperature (K) and lapse rate (K per gpm).
struct Layer {
    double base, temperature, lapse;
};
constexpr Layer kLayers[] = {
    {0.0, 288.15, -0.0065},    {11000.0, 216.65, 0.0},   {20000.0, 216.65, 0.001},
    {32000.0, 228.65, 0.0028}, {47000.0, 270.65, 0.0},   {51000.0, 270.65, -0.0028},
    {71000.0, 214.65, -0.002},
};
constexpr double kStandardTop = 84852.0;

// Gravity g(phi, z) of the International Meteorological Tables as a
// polynomial in the height: coefficients c0 - c1 z + c2 z^2 - c3 z^3.
struct GravityPolynomial {
    double c0, c1, c2, c3;
};
GravityPolynomial gravityPolynomial(double latitude)
{
    const double c = std::cos(2.0 * latitude * kDegree);
    return {9.80616 * (1.0 - 0.0026373 * c + 0.0000059 * c * c), 3.085462e-6 + 2.27e-9 * c,
            7.254e-13 + 1.0e-15 * c, 1.517e-19 + 6.0e-22 * c};
}

} // namespace

double Atmosphere::gravity(double latitude, double z)
{
    const GravityPolynomial g = gravityPolynomial(latitude);
    return g.c0 - g.c1 * z + g.c2 * z * z - g.c3 * z * z * z;
}

double Atmosphere::saturationVapourPressure(double celsius)
{
    // Over water, the formula the WMO guide to instruments recommends.
    return 6.112 * std::exp(17.62 * celsius / (243.12 + celsius));
}

double Atmosphere::standardTemperature(double h)
{
    if (h < 11000.0)
        return 15.0 - 6.5 * h / 1000.0;
    if (h < 20000.0)
        return -56.5;
    if (h < 32000.0)
        return -56.5 + (h - 20000.0) / 1000.0;
    if (h < 47000.0)
        return -44.5 + 2.8 * (h - 32000.0) / 1000.0;
    return -2.5;
}

double Atmosphere::standard1976Temperature(double hg)
{
    hg = std::min(hg, kStandardTop);
    const Layer *layer = &kLayers[0];
    for (const Layer &l : kLayers)
        if (hg >= l.base)
            layer = &l;
    return layer->temperature + layer->lapse * (hg - layer->base) - kKelvin;
}

double Atmosphere::geopotentialHeight(double z) const
{
    if (params_.model == AtmosphereModel::Station)
        return z;
    // The integral of the gravity polynomial from sea level, in units of the
    // standard gravity.
    const GravityPolynomial g = gravityPolynomial(params_.latitude);
    const double phi = g.c0 * z - g.c1 * z * z / 2.0 + g.c2 * z * z * z / 3.0 - g.c3 * z * z * z * z / 4.0;
    return phi / kStandardGravity;
}

double Atmosphere::profileTemperature(double h) const
{
    if (params_.model == AtmosphereModel::Station)
        return standardTemperature(h);
    return standard1976Temperature(geopotentialHeight(h)) + params_.temperatureOffset;
}

Atmosphere::Atmosphere(double groundAltitude, double surfaceTemperature, double surfacePressure,
                       double surfaceHumidity, const AtmosphereParams &params)
    : params_(params), ground_(groundAltitude),
      surfaceHumidity_(std::clamp(surfaceHumidity, 0.0, 100.0)),
      offset_(0)
{
    if (params_.model == AtmosphereModel::Station) {
        params_.temperatureOffset = 0;
        params_.moist = true;
    }
    offset_ = surfaceTemperature - profileTemperature(groundAltitude);
    size_t n = static_cast<size_t>(kTableTop / kTableStep) + 2;
    logPressure_.resize(n);
    double p = surfacePressure > 0 ? surfacePressure : 1013.25;
    logPressure_[0] = std::log(p);
    const bool real = params_.model == AtmosphereModel::Real;
    auto virtualTemperature = [this, real](double h, double pHpa) {
        double t = temperature(h);
        if (!real) {
            double e = humidity(h) / 100.0 * 6.1078 * std::exp(17.2695 * t / (t + 237.3));
            double q = 0.622 * e / std::max(pHpa, 1e-3);
            return (t + kKelvin) * (1.0 + 0.61 * q);
        }
        if (!params_.moist)
            return t + kKelvin;
        // Tv = T / (1 - (e/p)(1 - epsilon)), the vapour pressure from the
        // relative humidity over water.
        double e = humidity(h) / 100.0 * saturationVapourPressure(t);
        return (t + kKelvin) / (1.0 - std::min(e / std::max(pHpa, 1e-3), 1.0) * (1.0 - kEpsilon));
    };
    for (size_t i = 1; i < n; ++i) {
        double h0 = ground_ + (i - 1) * kTableStep;
        double pPrev = std::exp(logPressure_[i - 1]);
        double tv = 0.5 * (virtualTemperature(h0, pPrev) + virtualTemperature(h0 + kTableStep, pPrev));
        // d(ln p) = -g dz / (R Tv); with the local gravity in the real model,
        // the standard gravity in the old one.
        double g = real ? gravity(params_.latitude, h0 + kTableStep / 2.0) : kStandardGravity;
        double r = real ? kDryAirGasConstant : kOldGasConstant;
        logPressure_[i] = logPressure_[i - 1] - g * kTableStep / (r * tv);
    }
}

double Atmosphere::temperature(double h) const
{
    // The surface departure from the profile fades out through the
    // troposphere, gone at the tropopause (11 km).
    const double full = ground_ + 2000.0, gone = std::max(11000.0, full + 1000.0);
    double fade = h <= full ? 1.0 : std::max(0.0, (gone - h) / (gone - full));
    return profileTemperature(h) + offset_ * fade;
}

double Atmosphere::humidity(double h) const
{
    double z = std::max(0.0, h - ground_);
    double base = 5.0 + (surfaceHumidity_ - 5.0) * std::exp(-z / 5000.0);
    double cloud = (95.0 - base) * std::exp(-std::pow((z - 1800.0) / 400.0, 2));
    return std::clamp(base + std::max(0.0, cloud), 1.0, 100.0);
}

double Atmosphere::pressure(double h) const
{
    double x = (h - ground_) / kTableStep;
    if (x <= 0) {
        // Below the ground (a launch site lower than the antenna): same lapse.
        double slope = logPressure_[1] - logPressure_[0];
        return std::exp(logPressure_[0] + slope * x);
    }
    size_t i = static_cast<size_t>(x);
    if (i + 1 >= logPressure_.size()) {
        size_t last = logPressure_.size() - 1;
        double slope = logPressure_[last] - logPressure_[last - 1];
        return std::exp(logPressure_[last] + slope * (x - static_cast<double>(last)));
    }
    double f = x - static_cast<double>(i);
    return std::exp(logPressure_[i] + (logPressure_[i + 1] - logPressure_[i]) * f);
}

double Atmosphere::density(double h) const
{
    const double r = params_.model == AtmosphereModel::Real ? kDryAirGasConstant : kOldGasConstant;
    return pressure(h) * 100.0 / (r * (temperature(h) + kKelvin));
}

} // namespace sim
