#pragma once

// The sounding rebuilt from the flight's files: one level per coordinate
// line, with heights, displacement, pressure, temperature, humidity, dew
// point and wind. Missing values are NaN (physics.h).

#include "flight_input.h"
#include "physics.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <vector>

namespace report {

struct ProfileOptions
{
    // Effective earth radius factor of the ray geometry.
    double radiusFactor = kStandardRefractionFactor;
    // Wind: least-squares slope of the positions over this window, centred.
    double windWindowSeconds = 60;
    // Longer silences of a channel make the values between missing.
    double maxGapSeconds = 20;
    // Coordinates rounded to 0.001 rad and whole seconds (the coordinate
    // file without its companion): height and position are the local
    // least-squares line over this window, centred, before anything is
    // derived from them. 0.001 rad is 100 m of height at 100 km range, a
    // step every 20 s at 5 m/s: the window spans three such steps.
    double roundedSmoothingSeconds = 60;
};

struct ProfileLevel
{
    double seconds = 0;       // since launch
    double height = 0;        // geometric, m above sea level
    double geopotential = 0;  // gpm
    double north = 0, east = 0; // displacement from the station, m
    double latitudeDisplacement = 0, longitudeDisplacement = 0; // degrees
    double pressure = 0;      // hPa
    double temperature = 0;   // °C
    double humidity = 0;      // %
    double dewPoint = 0;      // °C
    double windDirection = 0; // degrees, blowing from
    double windSpeed = 0;     // m/s
};

struct Profile
{
    InfoFile info;
    QDateTime launchUtc;        // to the minute, as reported
    std::vector<ProfileLevel> levels; // level 0 is the surface
    int burstIndex = 0;         // highest level (lowest pressure) of the ascent
    // Level 0 is not a coordinate line: the files lost their launch line, and
    // the surface was made from the info file (station height, surface
    // pressure and wind) at 0 s.
    bool surfaceFromInfo = false;
    // Seconds since launch of the first level above the surface with a
    // measured temperature, when the sounding has no data from the ground
    // up to it (a layer of missing data at the bottom); 0 when it has.
    double missingBottomUntil = 0;
};

// The launch time in UTC from the info file's local date and time, read in
// the given time zone (the station machine's).
QDateTime launchTimeUtc(const InfoFile &info, const QTimeZone &zone);

// One level per coordinate line. Without a launch line (the first line
// after 0 s) a surface level at 0 s is put in front, from the info file;
// its temperature and humidity are the meteo file's at 0 s only when the
// coordinates go on from the ground (first line within maxGapSeconds).
Profile buildProfile(const FlightInput &input, const QDateTime &launchUtc, const ProfileOptions &options = {});

// The profile file: a header line and one tab-separated line per level.
QByteArray profileFileText(const Profile &profile);

} // namespace report
