#pragma once

#include <QDateTime>

// Where the Sun stands for the station: azimuth counted from north through
// east, 0 <= azimuth < 360, and altitude above the horizon, both in degrees.
// No refraction is applied.
struct SunPosition
{
    double azimuth = 0;
    double altitude = 0;
};

// `moment` is converted to UTC; longitude is positive to the east.
SunPosition sunPosition(const QDateTime &moment, double latitudeDegrees, double longitudeDegrees);

// libnova counts azimuths from the south, westward; the station from north.
double azimuthFromNorth(double southBasedAzimuth);
