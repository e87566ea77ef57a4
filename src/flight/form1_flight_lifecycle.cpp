// Launch, flight start-up, the operator's finish, the armed launch and the
// 10-second report and fall check of a flight.
#include "app/form1.h"

#include "app/event_log.h"
#include "config/station_settings.h"
#include "tracking/tracking_rules.h"
#include "ui/beam_display.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kTelegramTimerMs = 10000;
const char kBlackDistanceStyle[] = "QLabel { color : black; }";
} // namespace

void Form1::startButtonClicked()
{
    if (!inFlight) {
        launchFlight();
        return;
    }
    // A click that reaches a disabled button (or a script) finishes nothing
    // unless the operator has armed the finish.
    if (ui->allowFinish->isChecked())
        finishByOperator();
}

void Form1::launchFlight()
{
    launchFlightAt(QDateTime(), 0);
}

void Form1::launchFlightAt(const QDateTime &releaseMoment, qint64 releaseAgoMs)
{
    // An automatic start (a recognised release) names the flight after the
    // release, shows no box and starts no autosearch.
    const bool automatic = releaseMoment.isValid();
    automaticLaunchMoment = releaseMoment;
    automaticLaunchLeadMs = automatic ? releaseAgoMs : 0;
    EventLog *log = EventLog::instance();
    inFlight = true;
    pressureBelow80 = false;
    log->write("mode STFLIGHT standard flightmode");
    trackingMode = STFLIGHT;
    overstTurning = false;
    ui->startButton->setText(QStringLiteral("Закончить пуск"));

    flightStartUp();

    for (QWidget *w : {static_cast<QWidget *>(ui->armButton), static_cast<QWidget *>(ui->AimButton),
                       static_cast<QWidget *>(ui->SolarAimButton), static_cast<QWidget *>(ui->configButton),
                       static_cast<QWidget *>(ui->startButton)})
        w->setEnabled(false);
    ui->allowFinish->setEnabled(true);
    ui->allowFinish->setChecked(false);

    automaticLaunchMoment = QDateTime();
    automaticLaunchLeadMs = 0;
    if (autoSearchThen && !automatic) {
        modeBeforeSearch = trackingMode;
        log->write("mode ASBEGIN begin autosearch");
        trackingMode = ASBEGIN;
    }
    writeToUpperMachine();
}

void Form1::flightStartUp()
{
    EventLog::instance()->write("**** !!!START UP!!! ****");
    const QDateTime now = automaticLaunchMoment.isValid() ? automaticLaunchMoment : QDateTime::currentDateTime();
    checkArchiveDirectory();

    const StationSettings *s = StationSettings::instance();
    FlightRecord::LaunchTexts texts;
    texts.index = ui->indexLabel->text();
    texts.longitude = ui->longLabel->text();
    texts.latitude = ui->latLabel->text();
    texts.altitude = ui->altLabel->text();
    texts.pressure = ui->pLabel->text();
    texts.temperature = ui->tempLabel->text();
    texts.humidity = ui->hLabel->text();
    texts.windDirection = ui->windLabel->text();
    texts.windSpeed = ui->windSpeedLabel->text();
    texts.groundHumidity = s->meteo->humidity;
    texts.groundTemperature = s->meteo->temperature;
    texts.sondeHumidity = tlm.sondeHumidity;
    texts.sondeTemperature = tlm.sondeTemperature;
    texts.pointDistance = ui->pointDistLabel->text();
    texts.azimuth = ui->azLabel->text();
    texts.elevation = ui->elLabel->text();
    texts.cloudCode = ui->clLabel->text();
    flightRecord->fillAtLaunch(texts, now);

    pressurePrev = flightRecord->surfacePressure;
    heightPrev = static_cast<float>(flightRecord->stationAltitude);

    writeLaunchFiles();

    restartVsClock();
    flightTime.restartWithLead(automaticLaunchLeadMs);
    telegramTimer->start(kTelegramTimerMs);
    coordCadence = 0;
    meteoCadence = 0;
}

void Form1::finishByOperator()
{
    EventLog::instance()->write("**** End of flight ****");
    ui->distLabel->setStyleSheet(QLatin1String(kBlackDistanceStyle));
    ui->startButton->setText(QStringLiteral("Пуск"));
    launchArmed = false;

    finishFlight();

    for (QWidget *w : {static_cast<QWidget *>(ui->AimButton), static_cast<QWidget *>(ui->SolarAimButton),
                       static_cast<QWidget *>(ui->armButton), static_cast<QWidget *>(ui->configButton)})
        w->setEnabled(true);
    ui->allowFinish->setChecked(false);
    ui->allowFinish->setEnabled(false);
    ui->allowFinish->setProperty("checked", 0);
    ui->startButton->setEnabled(true);
}

void Form1::finishFlight()
{
    EventLog *log = EventLog::instance();
    // The report program reads the info file: a last try before it is offered.
    if (!retryInfoFile()) {
        log->write("Info file missing: " + infoFilePath.toUtf8());
        pendingInfoText.clear();
    }
    inFlight = false;
    log->write("mode NOFLIGHT");
    trackingMode = NOFLIGHT;
    overstTurning = false;
    telegramTimer->stop();
    runTelegramm(false);
    if (beamDisplay)
        beamDisplay->setLocked(false);
    log->write("**** !!!FINISH FLIGHT!!! ****");
}

void Form1::allowFinishClicked()
{
    if (ui->allowFinish->isChecked()) {
        ui->startButton->setEnabled(true);
        EventLog::instance()->write("Finish button disarmed.");
    } else {
        EventLog::instance()->write("Finish button armed.");
        ui->startButton->setEnabled(false);
    }
}

void Form1::armButton()
{
    launchArmed = true;
}

void Form1::resetLaunchCounter()
{
    launchArmed = false;
    ui->launchdateTimeEdit->setDateTime(QDateTime::currentDateTime());
    ui->label_3->setText(QString());
}

void Form1::TelegrammTimerHandler()
{
    if (pressureBelow80 && !telegramPartStarted) {
        telegramPartStarted = true;
        runTelegramm(true);
    }
    const StationSettings *s = StationSettings::instance();
    if (profiles.fallCount < s->stopFlightCount || s->noFallWindows)
        return;
    profiles.fallCount = 0;
    telegramTimer->stop();

    // Only the two buttons answer: no escape button, so Escape or closing the
    // box cannot end a flight by accident.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Падение Зонда"),
                    QStringLiteral("Вертикальная скорость отрицательная в течении длительного времени.\n "
                                   "Закончить пуск ?"),
                    QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::AcceptRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == no) {
        telegramTimer->start(kTelegramTimerMs);
        return;
    }

    ui->distLabel->setStyleSheet(QLatin1String(kBlackDistanceStyle));
    ui->startButton->setText(QStringLiteral("Пуск"));
    launchArmed = false;
    finishFlight();
    for (QWidget *w : {static_cast<QWidget *>(ui->searchButton), static_cast<QWidget *>(ui->AimButton),
                       static_cast<QWidget *>(ui->SolarAimButton), static_cast<QWidget *>(ui->armButton),
                       static_cast<QWidget *>(ui->configButton)})
        w->setEnabled(true);
    ui->allowFinish->setChecked(false);
    ui->allowFinish->setEnabled(false);
    ui->allowFinish->setProperty("checked", 0);
    // Enabled after allowFinish is cleared: clearing an armed finish disables
    // the button, which would leave no way to launch the next sonde.
    ui->startButton->setEnabled(true);
    profiles.fallCount = 0;
}
