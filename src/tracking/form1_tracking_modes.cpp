// The flight-following handlers (before launch, standard flight, over the
// station), the indicator refresh they end with, and the two timed sequences
// after the over-station manoeuvre.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/flight_numbers.h"
#include "flight/range_message.h"
#include "tracking/angle_report.h"
#include "tracking/angles.h"
#include "tracking/form1_tracking_units.h"
#include "tracking/tracking_rules.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui/speedometer_dial.h"
#include "ui/speedometer_progress_bar.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QTimer>
#include <qwt_slider.h>

#include <cmath>

namespace {
const int kLockSequenceMs = 2000;
const int kOverstSequenceMs = 5000;

const QString kRedText = QStringLiteral("QLabel { color : red; }");
const QString kBlackText = QStringLiteral("QLabel { color : black; }");

// Re-applying an unchanged style sheet re-polishes the widget; the handlers
// run with every report, so only a change is applied.
void setStyleSheetIfChanged(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

QString twoDecimals(double v)
{
    return QString::number(v, 'f', 2);
}
} // namespace

void Form1::noFlightControl(UPC *upcData)
{
    if (!upcData)
        return;
    StationSettings *s = StationSettings::instance();

    // Sonde check against the surface values.
    const bool tFail = sondeTemperatureFails(currentSondeTemperature(),
                                             flight::labelNumberOr0(s->meteo->temperature), s->errorT);
    const bool uFail = sondeHumidityFails(currentSondeHumidity(),
                                          flight::labelNumberOr0(s->meteo->humidity), s->errorH);
    setStyleSheetIfChanged(ui->calcTempLabel, tFail ? kRedText : kBlackText);
    setStyleSheetIfChanged(ui->calcHumLabel, uFail ? kRedText : kBlackText);

    // Armed launch.
    if (launchArmed) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime launchAt = ui->launchdateTimeEdit->dateTime();
        if (now > launchAt) {
            startButtonClicked();
            if (ui->lockAfterLaunch->isChecked())
                ui->LockButton->setChecked(true);
            launchArmed = false;
            ui->label_3->setText(QString());
        } else {
            showValue(ui->label_3, launchCountdownText(now.secsTo(launchAt)));
        }
    }

    // Keep the antenna under the beam.
    if (isFastCatchUp(upcData->eAzimuth) && !motorBlocked) {
        if (upcData->eAzimuth > 0)
            motorFastRightAndStop();
        else
            motorFastLeftAndStop();
        if (!ui->LockButton->isChecked())
            azimuthCommand = 0;
        writeToUpperMachine();
    }

    if (!motorBlocked)
        setVis(upcData);
}

void Form1::stFlightControl(UPC *upcData)
{
    if (!upcData)
        return;
    EventLog *log = EventLog::instance();
    const float deflection = upcData->eAzimuth;

    // Slow following under the lock.
    if (ui->LockButton->isChecked()) {
        if (manualMotion && isSlowFollowStop(deflection)) {
            log->write(cFormat("Motor stop because abs(upcData->eAzimuth)=%f", std::fabs(static_cast<double>(deflection))));
            motorStop();
            manualMotion = false;
        }
        if (!manualMotion && isSlowFollowStart(deflection)) {
            log->write("Motor slow rot because (upcData->eAzimuth>0)");
            if (deflection > 0)
                motorSlowRight();
            else
                motorSlowLeft();
            manualMotion = true;
        }
    }

    // Range switches, once per run.
    double range = 0;
    if (flight::labelNumber(ui->distLabel->text(), range)) {
        if (range > kNearBeamOffRange && !nearBeamSwitched) {
            ui->farnearBox->setChecked(false);
            nearBeamSwitched = true;
            farNearToggle();
        }
        if (range > kAttenuatorOffRange && !attenuatorSwitched) {
            ui->farnearBox->setChecked(false);
            ui->cbAtt->setChecked(false);
            cbAttToggle();
            attenuatorSwitched = true;
        }
    }

    // Fast catch-up.
    if (isFastCatchUp(deflection) && !motorBlocked) {
        if (deflection > 0)
            motorFastRightAndStop();
        else
            motorFastLeftAndStop();
        manualMotion = false;
        if (!ui->LockButton->isChecked())
            azimuthCommand = 0;
        writeToUpperMachine();
    }

    // The sonde passes over the station: turn the antenna round.
    if (!overstHold && upcData->elevation >= overStationAngle && ui->LockButton->isChecked() && !motorBlocked) {
        log->write("mode OSFLIGHT flight over station. Expect next stop at position. ");
        logCurrentState();
        trackingMode = OSFLIGHT;
        overstTurning = true;
        ui->label_7->setText(label7Caption);
        goalAzimuth = overStationGoalAzimuth(upcData->azimuth);
        manualMotion = false;
        ui->LockButton->setChecked(false);
        elevationCommand = static_cast<int>(newOverStationAngle * kArcMinutesPerDegree);
        azimuthCommand = 0;
        writeToUpperMachine();
    }

    setVis(upcData);
}

void Form1::overFlightControl(UPC *upcData)
{
    if (!upcData)
        return;
    EventLog *log = EventLog::instance();
    const float err = static_cast<float>(
        angleDifference(static_cast<int>(goalAzimuth), static_cast<int>(upcData->azimuth)));
    const float size = std::fabs(err);

    if (size >= kFastThresholdDegrees && !motorBlocked) {
        log->write(cFormat("A error(%c):%ggoalAzimuth:%gazimuth:%g", err > 0 ? 'r' : 'l', static_cast<double>(err),
                           static_cast<double>(goalAzimuth), static_cast<double>(upcData->azimuth)));
        if (err > 0)
            motorFastRightAndStop();
        else
            motorFastLeftAndStop();
        azimuthCommand = 0;
        writeToUpperMachine();
    }
    if (size >= kSlowThresholdDegrees && !motorBlocked) {
        // The slow-and-stop commands send each other's letters: this one
        // turns right ("w").
        if (err > 0)
            motorSlowLeftAndStop();
        else
            motorSlowRightAndStop();
        azimuthCommand = 0;
        writeToUpperMachine();
    }
    if (size < kSlowThresholdDegrees && !motorBlocked) {
        azimuthCommand = stepDeflectionToward(azimuthCommand, err);
        writeToUpperMachine();
        log->write("flight over station finished - stop motor");
        logCurrentState();
        ui->label_7->setText(QString());
        motorStop();
        elevationCommand = static_cast<int>(newOverStationAngle * kArcMinutesPerDegree);
        overstHold = true;
        lockSequencePrepare();
        overstSequencePrepare();
        trackingMode = STFLIGHT;
    }

    setVis(upcData);
}

void Form1::setVis(UPC *v)
{
    if (!v)
        return;
    StationSettings *s = StationSettings::instance();

    showValue(ui->freqControl, twoDecimals(v->frequency));

    if (indicatorType != 0) {
        auto *dial = static_cast<SpeedoMeterDial *>(levelIndicator);
        dial->setValue(v->level);
        dial->setLabel(twoDecimals(v->level));
        levelValue = v->level;
    } else {
        auto *bar = static_cast<SpeedoMeterProgressBar *>(levelIndicator);
        const LevelBar level = levelBarFor(v->level, ui->farnearBox->isChecked(), ui->cbAtt->isChecked());
        if (level.red != levelBarRed || level.green != levelBarGreen) {
            levelBarRed = level.red;
            levelBarGreen = level.green;
            bar->setStyleSheet(levelBarStyleSheet(level.red, level.green));
        }
        bar->setValue(level.value);
    }
    showValue(levelLabel, twoDecimals(v->level));

    if (ui->PllButton->isChecked())
        ui->qwtSlider1->setValue(v->frequency);

    // The error point first: the display repaints at setAzimuth() only when
    // the needle or the point moved.
    azimuthDisplay->errorAzimuth = v->azimuthError;
    azimuthDisplay->errorElevation = v->elevationError;
    azimuthDisplay->errorValid = true;
    azimuthDisplay->setAzimuth(static_cast<int>(std::lround(v->azimuth)));
    beamDisplay->setElevation(static_cast<int>(v->elevation));

    if (highAltitude && ui->LockButton->isChecked()) {
        showValue(ui->azdegLabel, twoDecimals(averageAzimuth));
        showValue(ui->azduLabel, twoDecimals(averageAzimuth / 6));
        showValue(ui->eldegLabel, twoDecimals(averageElevation));
        shownAzimuth = averageAzimuth;
        shownElevation = averageElevation;
        showValue(ui->elduLabel, twoDecimals(averageElevation / 6));
    } else {
        float e = v->elevation;
        if (s->distanceFilterType == RangeFilterMedian)
            e = medianFilterElevation(e);
        showValue(ui->azdegLabel, twoDecimals(v->azimuth));
        showValue(ui->azduLabel, twoDecimals(v->azimuth / 6));
        showValue(ui->eldegLabel, twoDecimals(e));
        shownAzimuth = v->azimuth;
        shownElevation = e;
        showValue(ui->elduLabel, twoDecimals(e / 6));
    }

    const bool alarm = azimuthDisplayAlarm(v->markerOff, trackingMode, flight::labelNumberOr0(ui->distLabel->text()));
    if (alarm != azimuthDisplay->alarm) {
        azimuthDisplay->alarm = alarm;
        azimuthDisplay->update();
    }

    if (!inFlight)
        showValue(ui->textLabel4_4_4, ui->pLabel->text());
}

void Form1::lockSequencePrepare()
{
    lockTimer->setSingleShot(true);
    lockTimer->start(kLockSequenceMs);
}

void Form1::lockSequenceRun()
{
    // An operator who switched the lock on during the turn gets no toggle
    // from this; tracking resumes here all the same.
    if (ui->LockButton->isChecked())
        trackingResumed();
    else
        ui->LockButton->setChecked(true);
}

void Form1::trackingResumed()
{
    trackingUnits->angleRings.restart();
    // Over the station the service's lock needs a moment to bring the beam
    // from where it was held onto the sonde; the over-station sequence ends
    // that wait (below).
    if (trackingMode != OSFLIGHT && !overstHold)
        overstTurning = false;
}

void Form1::overstSequencePrepare()
{
    overstTimer->setSingleShot(true);
    overstTimer->start(kOverstSequenceMs);
}

void Form1::overstSequenceRun()
{
    overstHold = false;
    // Three seconds after the lock came back the beam is on the sonde again:
    // the angle means and the profile points start from here.
    if (overstTurning && ui->LockButton->isChecked()) {
        trackingUnits->angleRings.restart();
        overstTurning = false;
    }
}
