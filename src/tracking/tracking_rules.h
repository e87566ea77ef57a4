#pragma once

#include <QString>

// The tracking modes (program-wide `trackingMode`) and the small decisions of
// the mode handlers, kept free of widgets so that they can be checked alone.

enum TrackingMode : int {
    NOFLIGHT = 0,
    STFLIGHT = 1,
    ASFLIGHT = 2,
    OSFLIGHT = 3,
    ASSTOP = 4,
    ASCANCEL = 5,
    ASBEGIN = 6,
    ASCHECK = 7,
    STATIONAIM = 8
};

// The handler that runs for a mode value; unknown values run NOFLIGHT's.
TrackingMode handlerModeFor(int trackingMode);

// Beam deflection, degrees: at or beyond the fast threshold the drive catches
// up at speed, at or beyond the slow threshold it follows slowly, and a slow
// rotation stops once the deflection is back within the stop threshold.
constexpr float kFastThresholdDegrees = 6.0f;
constexpr float kSlowThresholdDegrees = 3.0f;
constexpr float kSlowStopThresholdDegrees = 1.0f;
// Aiming at the launch point or the Sun is done within this many degrees.
constexpr float kAimReachedDegrees = 2.0f;
// The deflection command is stepped by a degree and held within +-10 degrees.
constexpr int kDeflectionStepArcMinutes = 60;
constexpr int kDeflectionLimitArcMinutes = 600;
// Range switches of the standard flight, metres.
constexpr float kNearBeamOffRange = 1100.0f;
constexpr float kAttenuatorOffRange = 3100.0f;
// The azimuth display alarm is shown only for ranges below this, metres.
constexpr double kAlarmRangeLimit = 10000.0;

// One degree of deflection toward the target: up when `direction` > 0 and the
// command is below +600, otherwise down unless it is at -600 already.
int stepDeflectionToward(int azimuthCommand, float direction);

bool isFastCatchUp(float deflectionDegrees);      // |d| >= 6
bool isSlowFollowStart(float deflectionDegrees);  // |d| >= 3
bool isSlowFollowStop(float deflectionDegrees);   // |d| <= 1

// The aiming difference is not reduced to +-180: the antenna turns the way
// that does not cross north.
float stationAimDifference(double aimAzimuth, float azimuth);

// Sonde check against the surface values before launch.
bool sondeTemperatureFails(double sondeTemperature, double surfaceTemperature, double errorT);
bool sondeHumidityFails(double sondeHumidity, double surfaceHumidity, double errorH);

// Time left to an armed launch as minutes ":" seconds, no padding ("2:5").
QString launchCountdownText(long long secondsToLaunch);

// The main window title for the flight state and the elapsed flight time.
QString flightWindowTitle(bool inFlight, bool overStation, long long elapsedMilliseconds);

// Colour and value of the bar level indicator.
struct LevelBar
{
    int red = 0;
    int green = 0;
    int value = 0;   // tenths of the level; the bar's range is 0..40
};
LevelBar levelBarFor(float level, bool wideBeam, bool attenuator);
QString levelBarStyleSheet(int red, int green);

// Alarm colour of the azimuth display: marker lost in standard flight while
// the sonde is still near (a range that is not a number counts as 0).
bool azimuthDisplayAlarm(bool markerOff, int trackingMode, double range);
