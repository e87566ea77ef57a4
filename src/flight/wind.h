#pragma once

#include "flight/profile_array.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// Horizontal position, wind, vertical speed and the vertical profiles of a
// flight.

constexpr double kDegreesToRadians = 0.017453292519444445;
constexpr double kRadiansToDegrees = 57.29577951471995;

// Position over the ground: x along azimuth 0, z along azimuth 90°, metres.
struct HorizontalPosition
{
    float x = 0;
    float z = 0;
};
HorizontalPosition horizontalPosition(double distance, double elevationDegrees, double azimuthDegrees);

struct WindVector
{
    float vx = 0; // m/s
    float vz = 0; // m/s
};
// Wind between two positions taken at flight times in milliseconds. False when
// the later time is not after the earlier one (no speed can be derived; a new
// flight restarts the flight clock while the previous position is kept).
bool windVector(HorizontalPosition position, float timeMs, HorizontalPosition previous,
                float previousTimeMs, WindVector &wind);
// Direction the wind blows from, degrees in 0...360 (360 excluded).
float windDirection(float vx, float vz);
float windSpeed(float vx, float vz);
// Value at `at` of the straight line fitted through the two points; with equal
// abscissas the slope is 0 and the result is the mean of the two values. At
// the mid height this is the mean of the two values.
float midProfileValue(float fromHeight, float fromValue, float toHeight, float toValue, float at);
// Mid direction of two wind steps: the direction of their mean wind vector,
// degrees in 0...360 (360 excluded). Directions are angles, so 350° and 10°
// give 0°, not the 180° of a plain mean. When the two winds cancel (calm, or
// equal speeds from opposite sides) the mean of the two unit vectors decides,
// and for exactly opposite directions the later one is kept.
float midWindDirection(float fromSpeed, float fromDirection, float toSpeed, float toDirection);

// Vertical speed, every main cycle in flight.
constexpr int kVerticalSpeedIntervalMs = 30000;
struct VerticalSpeedState
{
    float vsHeightPrev = 0;
    float vsHeight = 0;
    bool skipFirstVSpeed = true;
};
struct VerticalSpeedStep
{
    bool computed = false;          // the clock is to be restarted and the style set
    float speed = 0;                // m/s
    std::optional<QByteArray> text; // for vSpeedLabel; none for the first value of a run
    bool alarm = false;             // falling or rising faster than 10 m/s: red height
};
// `clockElapsedMs` is the time since the vertical-speed clock was restarted;
// `add100mbMs` is the setting 100mbVadd, added once the pressure is below 80 hPa.
VerticalSpeedStep verticalSpeedStep(VerticalSpeedState &state, const QString &heightText,
                                    qint64 clockElapsedMs, bool pressureBelow80, int add100mbMs,
                                    bool perMinute);

// The four profiles and the state of the profile step.
class FlightProfiles
{
public:
    enum ValueColumn { Value = 0, ValueHeight = 1 };            // tempProfile, humProfile
    enum TrackColumn { TrackTime = 0, TrackHeight = 1 };        // heightTrack
    enum WindColumn { WindHeight = 0, WindSpeed, WindDirection, MidHeight, MidSpeed, MidDirection };

    ProfileArray<2> tempProfile;  // °C; km
    ProfileArray<2> humProfile;   // %; km
    ProfileArray<6> windProfile;  // km; m/s; degrees; mid km; mid m/s; mid degrees
    ProfileArray<2> heightTrack;  // s; km

    int fallCount = 0;
    float lastCheckedHeight = 0;
    bool firstWindStep = true;
    float prevPosX = 0;
    float prevPosZ = 0;
    float prevPosTime = 0; // ms

    // Entry 0 of the temperature and humidity profiles, at every settings load.
    void setSurfacePoints(double surfaceTemperature, double surfaceHumidity, double stationAltitudeM);

    struct StepInputs
    {
        qint32 elapsedMs = 0;
        QString heightText;   // textLabel4_4, m
        QString tempText;     // calcTempLabel
        QString humText;      // calcHumLabel
        QString distText;     // distLabel, m
        QString elevationText; // eldegLabel, degrees
        QString azimuthText;   // azdegLabel, degrees
        // The over-station manoeuvre turns the antenna: range and angles are
        // not the sonde's position, and the step takes no point from them.
        bool antennaTurning = false;
        // Launch point of the flight record, for the first wind step of a run.
        float launchDistance = 0;
        float launchAzimuthDegrees = 0;
        float launchElevationDegrees = 0;
    };
    struct StepResult
    {
        bool checked = false;        // the height passed the ascent check
        bool skippedTurning = false; // checked, but the antenna was turning
        bool windComputed = false;
        QByteArray trace;            // console trace lines
        QByteArrayList fullProfiles; // profiles that have just run out of room: log each once
    };
    // The profile step of every 10th main cycle in flight.
    StepResult profileStep(const StepInputs &inputs);

private:
    void windStep(const StepInputs &inputs, double height, StepResult &result);
};
