#pragma once

// A short flight over the standard atmosphere with a spurious warm bump of
// the sensor (+4 K at 3100 gpm, back by 3200 gpm): an inversion under it, and a reader of the significant temperature levels
// that the TEMP part B carries, for the quality-control checks.

#include "synthetic_flight.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace inversion {

constexpr double kBottom = 3000, kTop = 3200, kStep = 4; // gpm, K
constexpr double kAscentRate = 6;                        // m/s
constexpr double kStationAltitude = 100;

inline double temperature(double z)
{
    const double base = synthetic::isaTemperature(z);
    if (z <= kBottom)
        return base;
    const double middle = 0.5 * (kBottom + kTop);
    if (z <= middle)
        return base + kStep * (z - kBottom) / (middle - kBottom);
    if (z <= kTop)
        return base + kStep * (kTop - z) / (kTop - middle);
    return base;
}

inline synthetic::Flight flight(double top = 12500)
{
    synthetic::Flight f;
    f.stationAltitude = kStationAltitude;
    f.surfacePressure = 1001.3;
    f.ascentRate = kAscentRate;
    f.topHeight = top;
    f.humidity = 60;
    f.temperature = temperature;
    return f;
}

// Seconds after launch at which the sonde passes a height (m above sea level).
inline double secondsAt(double z) { return (z - kStationAltitude) / kAscentRate; }

// (pressure hPa, temperature °C) of the significant temperature levels of a
// TEMP part B ("TTBB YYGGa4 IIiii nnPPP TTTDD ... 21212 ...").
inline std::vector<std::pair<double, double>> partBTemperatures(const QString &partB)
{
    std::vector<std::pair<double, double>> out;
    const QStringList g = partB.simplified().remove(QLatin1Char('=')).split(QLatin1Char(' '));
    for (int i = 3; i + 1 < g.size(); i += 2) {
        const QString nn = g[i].left(2);
        if (g[i].size() != 5 || nn[0] != nn[1] || g[i] == QLatin1String("21212") || g[i] == QLatin1String("31313"))
            break;
        const int ppp = g[i].mid(2).toInt();
        const double p = ppp < 100 ? ppp + 1000 : ppp;
        if (g[i + 1].startsWith(QLatin1String("///")))
            continue;
        const int ttt = g[i + 1].left(3).toInt();
        const double t = (ttt % 2 ? -1 : 1) * ttt / 10.0;
        out.emplace_back(p, t);
    }
    return out;
}

// Whether the temperature rises with height between two consecutive levels
// whose pressures lie within (pLow, pHigh).
inline bool hasInversion(const std::vector<std::pair<double, double>> &levels, double pLow, double pHigh)
{
    for (size_t i = 1; i < levels.size(); ++i) {
        const auto &a = levels[i - 1], &b = levels[i];
        if (a.first <= pHigh && b.first >= pLow && b.second > a.second + 0.5)
            return true;
    }
    return false;
}

} // namespace inversion
