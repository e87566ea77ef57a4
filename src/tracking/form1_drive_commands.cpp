// Drive commands (single letters to the drive service) and the operator's
// antenna controls: the pad, the switches and the frequency slider. The pad's
// steps, the switches and the frequency only change the reply to the angle
// service.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "net/client.h"
#include "tracking/angle_report.h"
#include "tracking/drive_commands.h"
#include "tracking/tracking_rules.h"
#include "ui/beam_display.h"
#include "ui_form1.h"

#include <QElapsedTimer>
#include <QTimer>
#include <qwt_slider.h>

namespace {
// The count starts at the first call, so the first drive command is stamped at about 0 ms. Only
// the difference between two readings has a meaning, and a change of the system time does not
// disturb it.
const QElapsedTimer &monotonicClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

// Single-step sizes of the pad, arc-minutes.
const int kFineStep = 6;
// One degree per press; the fine step above is a tenth of a degree.
const int kCoarseStep = 60;
// Limits tested before a step, so a value may end one step beyond them.
const int kElevationUpLimit = 5880;
// In degrees the elevation range is -20 to 98. The value -1194 still passes the test, so a coarse
// step from there ends at -1254.
const int kElevationDownLimit = -1200;
const int kDeflectionLimit = 600;

const QString kRedText = QStringLiteral("QLabel { color : red; }");
const QString kBlackText = QStringLiteral("QLabel { color : black; }");
const QString kGreenButton = QStringLiteral("QPushButton { background-color : green; }");
} // namespace

// ---- drive commands ----

void Form1::blockMotor()
{
    // While this is set, the fast catch-ups and the over-station turn send nothing. The pad is not
    // held back, because sendDriveCommand() does not look at the flag.
    motorBlocked = true;
    if (motorTimer) {
        motorTimer->setSingleShot(true);
        // Starting a running timer restarts it, so a second blocking command counts the full time
        // again from its own start.
        motorTimer->start(drive::kBlockMs);
    }
}

void Form1::motorTimerHandler()
{
    motorBlocked = false;
}

// The one path by which the motor methods below reach the drive. The command's table row supplies
// the letter, the journal line, the new manualMotion and whether the motor is blocked afterwards.
// Without a drive client only the sending is skipped: the journal, the flags and the counter still
// change.
void Form1::sendDriveCommand(drive::Command command)
{
    const drive::CommandRow &row = drive::row(command);
    if (driveClient)
        driveClient->sendMessage(QString::fromLatin1(row.text));
    EventLog::instance()->write(row.logLine);
    logCurrentState();
    // This overwrites the flag with every command, so a caller that needs another value has to set
    // it after the call, as the always-buttons and stFlightControl() do.
    manualMotion = row.manualMotion;
    if (row.blocks)
        blockMotor();
    ++driveCommandCount;
    lastDriveCommandMs = monotonicClock().elapsed();
}

void Form1::motorFastRight() { sendDriveCommand(drive::Command::FastRight); }
void Form1::motorFastLeft() { sendDriveCommand(drive::Command::FastLeft); }
void Form1::motorFastRightAndStop() { sendDriveCommand(drive::Command::FastRightAndStop); }
void Form1::motorFastLeftAndStop() { sendDriveCommand(drive::Command::FastLeftAndStop); }
void Form1::motorSlowRight() { sendDriveCommand(drive::Command::SlowRight); }
void Form1::motorSlowLeft() { sendDriveCommand(drive::Command::SlowLeft); }
void Form1::motorSlowRightAndStop() { sendDriveCommand(drive::Command::SlowRightAndStop); }
void Form1::motorSlowLeftAndStop() { sendDriveCommand(drive::Command::SlowLeftAndStop); }
void Form1::motorStop() { sendDriveCommand(drive::Command::Stop); }

// ---- the pad ----

namespace {
// The box is read at each press, so switching it takes effect with the next step.
int padStep(const Ui::Form1 *ui)
{
    return ui->cbHalfDeg->isChecked() ? kFineStep : kCoarseStep;
}
} // namespace

void Form1::bUp()
{
    EventLog::instance()->write("Elevation angle button up.");
    logCurrentState();
    // At the limit the value stays as it is, but the reply is still written.
    if (elevationCommand < kElevationUpLimit)
        elevationCommand += padStep(ui);
    writeToUpperMachine();
}

void Form1::bDown()
{
    EventLog::instance()->write("Elevation angle button down.");
    logCurrentState();
    if (elevationCommand > kElevationDownLimit)
        elevationCommand -= padStep(ui);
    writeToUpperMachine();
}

void Form1::bRightOnce()
{
    // "Elevation" in the horizontal buttons' lines is what the journal has always said.
    EventLog::instance()->write("Elevation angle button right.");
    logCurrentState();
    // 600 arc-minutes allow 10 degrees to either side. Only the commanded deflection moves here;
    // no letter goes to the drive.
    if (azimuthCommand < kDeflectionLimit)
        azimuthCommand += padStep(ui);
    writeToUpperMachine();
}

void Form1::bLeftOnce()
{
    EventLog::instance()->write("Elevation angle button left.");
    logCurrentState();
    if (azimuthCommand > -kDeflectionLimit)
        azimuthCommand -= padStep(ui);
    writeToUpperMachine();
}

// Checking the button starts a fast turn that lasts until a stop; unchecking it goes through
// bStop(). The button itself stays enabled so that a second press can end the turn.
void Form1::butRightAlwaysSlot()
{
    if (ui->btnRightAlways->isChecked()) {
        ui->btnRightOnce->setEnabled(false);
        ui->btnLeftOnce->setEnabled(false);
        ui->btnLeftAlways->setEnabled(false);
        motorFastRight();
        // Set after motorFastRight(), which has just put the table's value there.
        manualMotion = true;
    } else {
        bStop();
    }
    logCurrentState();
}

void Form1::bLeftAlwaysSlot()
{
    EventLog *log = EventLog::instance();
    if (ui->btnLeftAlways->isChecked()) {
        ui->btnRightOnce->setEnabled(false);
        ui->btnLeftOnce->setEnabled(false);
        ui->btnRightAlways->setEnabled(false);
        motorFastLeft();
        manualMotion = true;
        log->write("Left always.");
    } else {
        bStop();
        log->write("Left always stop.");
    }
    logCurrentState();
}

// Stops the drive, brings the commanded deflection back to zero and leaves the modes in which the
// program was aiming or turning by itself.
void Form1::bStop()
{
    EventLog::instance()->write("button stop");
    // Under the lock the pad stays disabled, as LockOn() left it; only the stop itself is carried
    // out.
    if (!ui->LockButton->isChecked()) {
        ui->btnLeftAlways->setEnabled(true);
        ui->btnRightAlways->setEnabled(true);
        // Unchecking a checked always-button runs its slot, which stops once more.
        ui->btnRightAlways->setChecked(false);
        ui->btnLeftAlways->setChecked(false);
        ui->btnRightOnce->setEnabled(true);
        ui->btnLeftOnce->setEnabled(true);
    }
    motorStop();
    azimuthCommand = 0;
    // Station aiming falls back to the state before launch, whereas an interrupted over-station
    // turn returns to standard flight, since the flight goes on.
    if (trackingMode == STATIONAIM)
        trackingMode = NOFLIGHT;
    else if (trackingMode == OSFLIGHT) {
        // The operator ends the turn: the antenna stops where it is.
        trackingMode = STFLIGHT;
        overstTurning = false;
    }
    // Written after the deflection and the mode have changed, so the reply is built from the new
    // values.
    writeToUpperMachine();
    manualMotion = false;
    logCurrentState();
}

// ---- switches and frequency ----

void Form1::farNearToggle()
{
    EventLog *log = EventLog::instance();
    if (ui->farnearBox->isChecked()) {
        log->write("Wide electronic beam angle on.");
        ui->farnearBox->setStyleSheet(kRedText);
    } else {
        log->write("Wide electronic beam angle off.");
        ui->farnearBox->setStyleSheet(kBlackText);
    }
    logCurrentState();
    logCurrentState();
    // freqChanged() returns at once while the PLL is on, so the write below is needed for the
    // switch to reach the angle service in that case too.
    freqChanged();
    writeToUpperMachine();
}

void Form1::cbAttToggle()
{
    ui->cbAtt->setStyleSheet(ui->cbAtt->isChecked() ? kRedText : kBlackText);
    freqChanged();
    writeToUpperMachine();
}

void Form1::LockOn()
{
    EventLog *log = EventLog::instance();
    // The button's state is read once and drives everything below: the display, the pad and the
    // restart of tracking.
    const bool on = ui->LockButton->isChecked();
    if (on) {
        log->write("Aim lock on.");
        ui->LockButton->setStyleSheet(kGreenButton);
        trackingResumed();
    } else {
        ui->LockButton->setStyleSheet(QString());
        log->write("Aim lock off.");
    }
    if (beamDisplay)
        beamDisplay->setLocked(on);
    // The pad would work against the automatic following, so it is disabled for as long as the
    // lock is on. The casts give the list one element type whatever the buttons' own classes are.
    for (QWidget *w : {static_cast<QWidget *>(ui->btnLeftAlways), static_cast<QWidget *>(ui->btnRightAlways),
                       static_cast<QWidget *>(ui->btnLeftOnce), static_cast<QWidget *>(ui->btnRightOnce),
                       static_cast<QWidget *>(ui->ButtonUp), static_cast<QWidget *>(ui->ButtonDown)})
        w->setEnabled(!on);
    freqChanged();
    writeToUpperMachine();
}

void Form1::PllOn()
{
    EventLog *log = EventLog::instance();
    log->write("PLL button processing.");
    if (ui->PllButton->isChecked()) {
        log->write("PLL on.");
        // The slider's last manual value becomes the starting frequency. From here on setVis()
        // moves the slider, and freqChanged() no longer takes a code from it.
        freqCode = freqCodeFromMegahertz(ui->qwtSlider1->value());
        pllOn = true;
        ui->PllButton->setStyleSheet(kGreenButton);
    } else {
        log->write("PLL off.");
        ui->PllButton->setStyleSheet(QString());
        // Still sees pllOn and so reports the "auto" change.
        freqChanged();
        pllOn = false;
    }
    writeToUpperMachine();
}

void Form1::freqChanged()
{
    // With the PLL on the slider follows the reported frequency.
    if (ui->PllButton->isChecked())
        return;
    const double v = ui->qwtSlider1->value();
    EventLog::instance()->write(pllOn ? cFormat("Radar freq auto changed to: %g", v)
                                      : cFormat("Radar freq manually changed to: %g", v));
    // Reached only with the PLL button unchecked, so the slider is the source of the frequency
    // here.
    freqCode = freqCodeFromMegahertz(v);
    writeToUpperMachine();
}
