#pragma once
// True meteo of the simulated sky.
//
// Real model: the temperature of the U.S. Standard Atmosphere 1976 over
// geopotential height (heights from gravity that varies with latitude and
// height), shifted to the surface value and, above the boundary layer, by a
// configurable offset; a humidity profile with a low cloud layer; pressure
// integrated upward with the hypsometric equation on the virtual temperature
// and the local gravity. Station model: the old simulator sky, the standard
// temperature on geometric height and the standard gravity 9.80665 m/s^2
// throughout (the station's own pressure formula assumes the same).

#include <vector>

namespace sim {

enum class AtmosphereModel { Real, Station };

struct AtmosphereParams {
    AtmosphereModel model = AtmosphereModel::Real;
    double latitude = 45.0;         // degrees, for gravity
    double temperatureOffset = 0.0; // K added to the standard profile above the boundary layer
    bool moist = true;              // false: no water vapour in the pressure integration
};

class Atmosphere {
public:
    Atmosphere(double groundAltitude, double surfaceTemperature, double surfacePressure,
               double surfaceHumidity, const AtmosphereParams &params = AtmosphereParams{});

    double temperature(double height) const; // degrees Celsius
    double humidity(double height) const;    // relative humidity over water, percent
    double pressure(double height) const;    // hPa
    double density(double height) const;     // kg/m^3
    // Geopotential height (standard geopotential metres) of a geometric
    // height above sea level, at the model's latitude.
    double geopotentialHeight(double height) const;

    const AtmosphereParams &params() const { return params_; }

    // The old model's temperature over geometric height.
    static double standardTemperature(double height);
    // U.S. Standard Atmosphere 1976, degrees Celsius at a geopotential height
    // (gpm) up to 84852 gpm (the top layer's value above).
    static double standard1976Temperature(double geopotentialHeight);
    // Gravity, m/s^2, at a latitude (degrees) and geometric height (m).
    static double gravity(double latitude, double height);
    // Saturation vapour pressure over water, hPa.
    static double saturationVapourPressure(double celsius);

private:
    static constexpr double kTableStep = 10.0;
    static constexpr double kTableTop = 50000.0;

    double profileTemperature(double height) const;

    AtmosphereParams params_;
    double ground_;
    double surfaceHumidity_;
    double offset_;
    std::vector<double> logPressure_; // ln(hPa) every kTableStep metres from the ground
};

} // namespace sim
