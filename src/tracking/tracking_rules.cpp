/*
 * Turns measured values into the decisions and texts used by the tracking handlers: which mode
 * applies, when the motor should act, whether the sonde check fails, and what the title, countdown
 * and level bar show. Each function works from its arguments and fixed limits alone and keeps no
 * state, so the handlers hold the flags and do the sending.
 */
#include "tracking/tracking_rules.h"

#include "core/c_format.h"
#include "tracking/wire_numbers.h"

#include <algorithm>
#include <cmath>

// The range test relies on NOFLIGHT being the first mode and STATIONAIM the last, with no gaps
// between them.
TrackingMode handlerModeFor(int trackingMode)
{
    if (trackingMode < NOFLIGHT || trackingMode > STATIONAIM)
        return NOFLIGHT;
    return static_cast<TrackingMode>(trackingMode);
}

// The limit is tested before the step, so the result may lie one step beyond it. A direction of
// exactly 0 takes the downward branch.
int stepDeflectionToward(int azimuthCommand, float direction)
{
    if (direction > 0) {
        if (azimuthCommand < kDeflectionLimitArcMinutes)
            return azimuthCommand + kDeflectionStepArcMinutes;
    } else if (azimuthCommand > -kDeflectionLimitArcMinutes) {
        return azimuthCommand - kDeflectionStepArcMinutes;
    }
    return azimuthCommand;
}

bool isFastCatchUp(float deflectionDegrees)
{
    return std::fabs(deflectionDegrees) >= kFastThresholdDegrees;
}

bool isSlowFollowStart(float deflectionDegrees)
{
    return std::fabs(deflectionDegrees) >= kSlowThresholdDegrees;
}

bool isSlowFollowStop(float deflectionDegrees)
{
    return std::fabs(deflectionDegrees) <= kSlowStopThresholdDegrees;
}

float stationAimDifference(double aimAzimuth, float azimuth)
{
    return static_cast<float>(aimAzimuth - static_cast<double>(azimuth));
}

bool sondeTemperatureFails(double sondeTemperature, double surfaceTemperature, double errorT)
{
    // A reading below -150 fails however wide the tolerance is.
    return std::fabs(sondeTemperature - surfaceTemperature) > errorT || sondeTemperature < -150.0;
}

bool sondeHumidityFails(double sondeHumidity, double surfaceHumidity, double errorH)
{
    // Readings outside 0 to 100 percent fail even when they are within the tolerance.
    return std::fabs(sondeHumidity - surfaceHumidity) > errorH || sondeHumidity < 0.0
           || sondeHumidity > 100.0;
}

QString launchCountdownText(long long secondsToLaunch)
{
    // Minutes and seconds without leading zeros: 125 seconds gives "2:5".
    return QString::fromLatin1(cFormat("%lld:%lld", secondsToLaunch / 60, secondsToLaunch % 60));
}

QString flightWindowTitle(bool inFlight, bool overStation, long long elapsedMilliseconds)
{
    if (!inFlight)
        return QString::fromUtf8("TVIZA Подготовка к пуску");
    // 3725000 ms is 3725 s, which gives 1 hour, 2 minutes and 5 seconds, shown as 01:02:05.
    const long long seconds = elapsedMilliseconds / 1000;
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const long long rest = seconds % 60;
    const char *pattern = overStation
        ? "TVIZA Время пуска: %0.2lld:%0.2lld:%0.2lld ПЕРЕБРОС АЗИМУТА, НЕ ПЕРЕМЕЩАЙТЕ ЛОКАТОР"
        : "TVIZA Время пуска: %0.2lld:%0.2lld:%0.2lld";
    return QString::fromUtf8(cFormat(pattern, hours, minutes, rest));
}

LevelBar levelBarFor(float level, bool wideBeam, bool attenuator)
{
    // Thresholds (high, low) of the level for the four receiver set-ups.
    float high = 2.5f, low = 1.25f;
    if (wideBeam && attenuator) {
        high = 0.7f;
        low = 0.2f;
    } else if (wideBeam) {
        high = 2.4f;
        low = 0.8f;
    } else if (attenuator) {
        high = 0.8f;
        low = 0.35f;
    }
    LevelBar bar;
    // The colour slides from red to green as the level rises. With neither switch on, level 2.0
    // gives red (2.5 - 2.0) * 300 = 150, green (2.0 - 1.25) * 300 = 225 and a bar value of 20.
    bar.red = std::clamp(wire::truncateToInt((high - level) * 300.0f), 0, 255);
    bar.green = std::clamp(wire::truncateToInt((level - low) * 300.0f), 0, 255);
    bar.value = wire::truncateToInt(level * 10.0f);
    return bar;
}

QString levelBarStyleSheet(int red, int green)
{
    return QStringLiteral("             QProgressBar::chunk {                 border: 1px solid "
                          "black;                 background-color: rgb(%1,%2,0);            "
                          "                 }")
        .arg(red)
        .arg(green);
}

bool azimuthDisplayAlarm(bool markerOff, int trackingMode, double range)
{
    // The alarm belongs to standard flight only, and a report with markerOff set suppresses it.
    return !markerOff && trackingMode == STFLIGHT && range < kAlarmRangeLimit;
}
