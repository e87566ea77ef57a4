#pragma once

// A flight written the way the station writes its archive, from a known
// atmosphere and wind: the standard atmosphere, a sonde rising at a fixed
// rate and drifting with a wind that turns with height. The test compares
// what the report program makes of the files with the known values.

#include "physics.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>

namespace synthetic {

// ICAO standard atmosphere temperature (°C) at a geopotential height (gpm).
inline double isaTemperature(double z)
{
    if (z <= 11000)
        return 15 - 0.0065 * z;
    if (z <= 20000)
        return -56.5;
    if (z <= 32000)
        return -56.5 + 0.001 * (z - 20000);
    return -44.5 + 0.0028 * (z - 32000);
}

struct Flight
{
    double stationAltitude = 0;
    double latitude = 45;
    double longitude = 30;
    double radarAbove = 0;
    double surfacePressure = 1013.25;
    double ascentRate = 5;       // m/s
    double topHeight = 31500;    // m above sea level
    double humidity = 0;         // %, constant
    // Wind towards which the sonde drifts, by height: east and north m/s.
    std::function<void(double z, double &east, double &north)> drift = [](double z, double &e, double &n) {
        e = 5 + z / 1000.0;  // westerly growing with height
        n = 2;
    };
    std::function<double(double z)> temperature = [](double z) { return isaTemperature(z); };
    double coordStep = 1.1;      // s
    double meteoStep = 2;        // s
    QString cloudCode = QStringLiteral("38//5");
    QString l616 = QStringLiteral("27");
    QString wmoType = QStringLiteral("27"); // WmoRadiosondeType; empty: no such line
    QString wigosId;                         // StationWigosIdentifier; empty: no such line
};

// The report settings of a station that has all its metadata: centre 34
// (as an example of a national centre), headings and radiation correction.
inline QByteArray settingsText()
{
    return "[Report]\nOriginatingCentre = 34\nOriginatingSubCentre = 0\nCCCC = RUMS\n"
           "HeadingPartA = USRS01\nHeadingPartB = UKRS01\nHeadingPartC = ULRS01\nHeadingPartD = UERS01\n"
           "HeadingBufr = IUSN01\nSolarCorrection = 0\nTrackingTechnique = 3\nMeasuringEquipment = 3\n";
}

struct Written
{
    QString base;   // ends with "."
    double endSeconds = 0;
};

inline QByteArray fmt(const char *f, double a, double b, double c)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}
inline QByteArray fmt4(const char *f, double a, double b, double c, double d)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// Writes .info, .crd, .tu and, when asked, the full-precision companion.
inline Written write(const Flight &f, const QString &dir, bool companion, bool crd = true)
{
    Written w;
    w.base = dir + QStringLiteral("/2.4.2016-10.36.");
    QByteArray info;
    info += "StationSynopticIndex:\t61052\n";
    info += fmt("StationLongitude:\t%.4f\n", f.longitude, 0, 0);
    info += fmt("StationLattitude:\t%.4f\n", f.latitude, 0, 0);
    info += fmt("StationHeightAboveSeaLevel:\t%.0f\n", f.stationAltitude, 0, 0);
    info += fmt("RadarAboveStationExeeding:\t%.0f\n", f.radarAbove, 0, 0);
    info += fmt("OnGroundPressure:\t%.2f\n", f.surfacePressure, 0, 0);
    info += "OnGroundWindDirection:\t250\nOnGroundWindVelocity:\t5\n";
    info += "OnGroundHumidityError:\t0.0\nOnGroundTemperatureError:\t0.0\n";
    info += "StartYear:\t2016\nStartMonth:\t4\nStartDay:\t2\nStartHour:\t10\nStartMinute:\t36\n";
    info += "NebulosityCode:\t" + f.cloudCode.toUtf8() + "\n";
    info += "RadioZondType:\t89\nSondeTDeltaAtSetup:\t0.1\nSondeUDeltaAtSetup:\t0.5\n";
    info += "SondeTDeltaAtLaunch:\t0.1\nSondeUDeltaAtLaunch:\t0.5\nSondeSerialNumber:\t123456\n";
    info += "ZondL616Type:\t" + f.l616.toUtf8() + "\n";
    if (!f.wmoType.isEmpty())
        info += "WmoRadiosondeType:\t" + f.wmoType.toUtf8() + "\n";
    if (!f.wigosId.isEmpty())
        info += "StationWigosIdentifier:\t" + f.wigosId.toUtf8() + "\n";

    // Geometric height from geopotential (the atmosphere is defined in gpm).
    const double antenna = f.stationAltitude + f.radarAbove;
    const double re = report::kEarthRadius * report::kStandardRefractionFactor;
    QByteArray crdText, crdfText, tuText;
    // Launch line: the sonde on the ground beside the antenna.
    const double launchRange = 50, launchAz = 1.0, launchEl = std::atan2(-f.radarAbove, 50.0);
    crdText += fmt("0.00\t%.2f\t%.2f\t", launchRange, launchAz, 0) + fmt("%.2f\n", launchEl, 0, 0);
    crdfText += fmt4("%.0f\t%.3f\t%.9f\t%.9f\n", 0, launchRange, launchAz, launchEl);
    tuText += fmt("0.00\t%.2f\t%.2f\n", f.temperature(report::geopotentialHeight(f.stationAltitude, f.latitude)), f.humidity, 0);
    double east = launchRange * std::sin(launchAz), north = launchRange * std::cos(launchAz);
    double z = f.stationAltitude;
    double t = 0, nextMeteo = f.meteoStep;
    const double dt = f.coordStep;
    while (z < f.topHeight) {
        // Move over one step with the wind at the middle of it.
        const double zm = z + f.ascentRate * dt / 2;
        double ue, vn;
        f.drift(zm, ue, vn);
        east += ue * dt;
        north += vn * dt;
        z += f.ascentRate * dt;
        t += dt;
        const double s = std::hypot(east, north);
        const double h = z - antenna;
        const double theta = s / re;
        const double x = (re + h) * std::sin(theta), y = (re + h) * std::cos(theta) - re;
        const double range = std::hypot(x, y), el = std::atan2(y, x);
        double az = std::atan2(east, north);
        if (az < 0)
            az += 2 * M_PI;
        crdText += fmt4("%.0f\t%.0f\t%.3f\t%.3f\n", t, range, az, el);
        crdfText += fmt4("%.0f\t%.3f\t%.9f\t%.9f\n", std::round(t * 1000), range, az, el);
        while (nextMeteo <= t) {
            // Meteo at the height the sonde had at that time.
            const double zt = z - f.ascentRate * (t - nextMeteo);
            const double gz = report::geopotentialHeight(zt, f.latitude);
            tuText += fmt("%.0f\t%.2f\t%.1f\n", nextMeteo, f.temperature(gz), f.humidity);
            nextMeteo += f.meteoStep;
        }
    }
    w.endSeconds = t;
    auto save = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    };
    save(w.base + QStringLiteral("info"), info);
    if (crd)
        save(w.base + QStringLiteral("crd"), crdText);
    if (companion)
        save(w.base + QStringLiteral("crdf"), crdfText);
    save(w.base + QStringLiteral("tu"), tuText);
    return w;
}

} // namespace synthetic
