#pragma once
// What the simulator takes from the station's settings.xml: where the
// antenna stands and how it is corrected, where the sonde is launched, the
// surface weather and the sonde coefficients (until the station sends its
// own on the telemetry link).

#include <array>

#include <QByteArray>
#include <QString>

namespace sim {

struct StationConfig {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;       // m above sea level, the station's ground
    // Station/exeeding: the antenna above the station's ground, m. A
    // settings file without the attribute gives the station's default, 10;
    // a configuration made in code has its antenna on the ground.
    double radarAboveStation = 0;
    double antennaAltitude() const { return altitude + radarAboveStation; }
    double north = 0;          // degrees the station adds to the azimuth
    double vangleshift = 0;    // degrees the station adds to the elevation
    double startAzimuth = 0;   // launch point seen from the antenna
    double startElevation = 0;
    double startDistance = 0;  // slant, m
    double surfaceTemperature = 15.0;
    double surfacePressure = 1013.25;
    double surfaceHumidity = 70.0;
    double surfaceWindSpeed = 3.0;
    double surfaceWindFrom = 270.0;
    std::array<QByteArray, 8> coefficients; // A, B, C, R1, R2, K, N, M as texts

    // Reads the file; false (and *error set) when it cannot be read or is
    // not a settings file. Missing attributes keep the defaults above;
    // later sections win, as in the station.
    bool load(const QString &path, QString *error = nullptr);
    bool loadXml(const QByteArray &xml, QString *error = nullptr);
};

} // namespace sim
