#include "atmosphere.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kGravity = 9.80665;
constexpr double kDryAirGasConstant = 287.05;
constexpr double kKelvin = 273.15;

double saturationVapourPressure(double celsius)
{
    return 6.1078 * std::exp(17.2695 * celsius / (celsius + 237.3));
}

} // namespace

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

Atmosphere::Atmosphere(double groundAltitude, double surfaceTemperature, double surfacePressure,
                       double surfaceHumidity)
    : ground_(groundAltitude),
      surfaceHumidity_(std::clamp(surfaceHumidity, 0.0, 100.0)),
      offset_(surfaceTemperature - standardTemperature(groundAltitude))
{
    size_t n = static_cast<size_t>(kTableTop / kTableStep) + 2;
    logPressure_.resize(n);
    double p = surfacePressure > 0 ? surfacePressure : 1013.25;
    logPressure_[0] = std::log(p);
    auto virtualTemperature = [this](double h, double pHpa) {
        double t = temperature(h);
        double e = humidity(h) / 100.0 * saturationVapourPressure(t);
        double q = 0.622 * e / std::max(pHpa, 1e-3);
        return (t + kKelvin) * (1.0 + 0.61 * q);
    };
    for (size_t i = 1; i < n; ++i) {
        double h0 = ground_ + (i - 1) * kTableStep;
        double pPrev = std::exp(logPressure_[i - 1]);
        double tv = 0.5 * (virtualTemperature(h0, pPrev) + virtualTemperature(h0 + kTableStep, pPrev));
        logPressure_[i] = logPressure_[i - 1] - kGravity * kTableStep / (kDryAirGasConstant * tv);
    }
}

double Atmosphere::temperature(double h) const
{
    // The surface departure from the standard atmosphere fades out through
    // the troposphere, gone at the tropopause (11 km).
    const double full = ground_ + 2000.0, gone = std::max(11000.0, full + 1000.0);
    double fade = h <= full ? 1.0 : std::max(0.0, (gone - h) / (gone - full));
    return standardTemperature(h) + offset_ * fade;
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
    return pressure(h) * 100.0 / (kDryAirGasConstant * (temperature(h) + kKelvin));
}

} // namespace sim
