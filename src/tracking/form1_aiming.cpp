// Pointing the antenna at the launch point or at the Sun, and the Sun's
// position shown for the station.
#include "app/form1.h"

#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/flight_numbers.h"
#include "tracking/angle_report.h"
#include "tracking/sun_position.h"
#include "tracking/tracking_rules.h"
#include "ui/repaint_throttle.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>

#include <cmath>

namespace {
const float kAimFastDegrees = 6.0f;

// Brings the Sun's labels up to date right before they are painted, however
// the paint came about.
class SunLabelsShown : public QObject
{
public:
    SunLabelsShown(Form1 *window, QObject *parent) : QObject(parent), window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && window->pendingSun.pending)
            window->showPendingSunPosition();
        return false;
    }

private:
    Form1 *window;
};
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
    showPendingSunPosition();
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
    pendingSun.pending = false;
    const double longitude = flight::labelNumberOr0(ui->longLabel->text());
    const double latitude = flight::labelNumberOr0(ui->latLabel->text());
    const SunPosition sun = sunPosition(QDateTime::currentDateTimeUtc(), latitude, longitude);
    ui->sunAzLabel->setText(QString::number(sun.azimuth, 'f', 2));
    ui->sunAltLabel->setText(QString::number(sun.altitude, 'f', 2));
}

// The angle reports come twenty times a second and the labels are painted at
// the display rate: the Sun's place is worked out for the time of the latest
// report when the labels are next painted or the Sun aim reads them, so they
// show and give what a refresh at every report would.
void Form1::refreshSunPositionLater()
{
    if (!sunLabelsShown) {
        sunLabelsShown = new SunLabelsShown(this, this);
        ui->sunAzLabel->installEventFilter(sunLabelsShown);
        ui->sunAltLabel->installEventFilter(sunLabelsShown);
        if (repaintThrottle)
            repaintThrottle->setBeforePaint([this]() { showPendingSunPosition(); });
    }
    pendingSun.pending = true;
    pendingSun.at = QDateTime::currentDateTimeUtc();
    pendingSun.latitude = ui->latLabel->text();
    pendingSun.longitude = ui->longLabel->text();
    pendingSun.azimuth = ui->sunAzLabel->text();
    pendingSun.altitude = ui->sunAltLabel->text();
}

void Form1::showPendingSunPosition()
{
    if (!pendingSun.pending)
        return;
    pendingSun.pending = false;
    // Labels written after the report keep what was written: the report's
    // refresh came before.
    if (ui->sunAzLabel->text() != pendingSun.azimuth || ui->sunAltLabel->text() != pendingSun.altitude)
        return;
    const SunPosition sun = sunPosition(pendingSun.at, flight::labelNumberOr0(pendingSun.latitude),
                                        flight::labelNumberOr0(pendingSun.longitude));
    showValue(ui->sunAzLabel, QString::number(sun.azimuth, 'f', 2));
    showValue(ui->sunAltLabel, QString::number(sun.altitude, 'f', 2));
}
