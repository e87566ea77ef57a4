#pragma once
// True meteo of the simulated sky: the standard atmosphere's temperature
// shifted to the surface value, a humidity profile with a low cloud layer,
// and pressure integrated upward with the hypsometric equation.

#include <vector>

namespace sim {

class Atmosphere {
public:
    Atmosphere(double groundAltitude, double surfaceTemperature, double surfacePressure,
               double surfaceHumidity);

    double temperature(double height) const; // degrees Celsius
    double humidity(double height) const;    // relative humidity, percent
    double pressure(double height) const;    // hPa
    double density(double height) const;     // kg/m^3

    static double standardTemperature(double height);

private:
    static constexpr double kTableStep = 10.0;
    static constexpr double kTableTop = 50000.0;

    double ground_;
    double surfaceHumidity_;
    double offset_;
    std::vector<double> logPressure_; // ln(hPa) every kTableStep metres from the ground
};

} // namespace sim
