// Pointing the antenna at the launch point or at the Sun, and the Sun's
// position shown for the station.
#include "app/form1.h"

#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/flight_numbers.h"
#include "tracking/angle_report.h"
#include "tracking/sun_position.h"
#include "tracking/tracking_rules.h"
#include "ui_form1.h"

#include <QDateTime>

#include <cmath>

namespace {
const float kAimFastDegrees = 6.0f;
} // namespace

void Form1::AimPressed()
{
    const StartPointRecord *point = StationSettings::instance()->startPoint;
    aimElevation = flight::labelNumberOr0(point->elevation);
    aimAzimuth = flight::labelNumberOr0(point->azimuth);
    elevationCommand = static_cast<int>(aimElevation * kArcMinutesPerDegree);
    writeToUpperMachine();
    motorFastRightAndStop();
    EventLog::instance()->write("mode STATIONAIM aim at station");
    trackingMode = STATIONAIM;
}

void Form1::SolarAimPressed()
{
    // The Sun as displayed, two decimals.
    aimElevation = flight::labelNumberOr0(ui->sunAltLabel->text());
    aimAzimuth = flight::labelNumberOr0(ui->sunAzLabel->text());
    elevationCommand = static_cast<int>(aimElevation * kArcMinutesPerDegree);
    writeToUpperMachine();
    motorFastRightAndStop();
    EventLog::instance()->write("mode STATIONAIM with solar option");
    trackingMode = STATIONAIM;
}

void Form1::stationAim(UPC *upcData)
{
    if (!upcData)
        return;
    // Not reduced to +-180: the antenna never turns across north.
    const float diff = stationAimDifference(aimAzimuth, upcData->azimuth);
    const float size = std::fabs(diff);
    if (size >= kAimFastDegrees && !motorBlocked) {
        if (diff > 0)
            motorFastRightAndStop();
        else
            motorFastLeftAndStop();
        azimuthCommand = 0;
        writeToUpperMachine();
    }
    if (size < kAimFastDegrees && !motorBlocked) {
        azimuthCommand = stepDeflectionToward(azimuthCommand, diff);
        writeToUpperMachine();
        if (size < kAimReachedDegrees) {
            motorStop();
            trackingMode = NOFLIGHT;
        }
    }
    setVis(upcData);
}

void Form1::refreshSunPosition()
{
    const double longitude = flight::labelNumberOr0(ui->longLabel->text());
    const double latitude = flight::labelNumberOr0(ui->latLabel->text());
    const SunPosition sun = sunPosition(QDateTime::currentDateTimeUtc(), latitude, longitude);
    ui->sunAzLabel->setText(QString::number(sun.azimuth, 'f', 2));
    ui->sunAltLabel->setText(QString::number(sun.altitude, 'f', 2));
}
