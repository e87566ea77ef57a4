#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTime>

#include "flight/flight_record.h"
#include "flight/flight_time.h"
#include "flight/wind.h"

class AzimuthDisplay;
class BeamDisplay;
class Client;
class MyDialogCheck;
class QCloseEvent;
class QLabel;
class QProcess;
class QThread;
class QTimer;
class QwtPlotCurve;
class RequestManager;
class SimpleServer;
class SpeedoMeter;

namespace Ui {
class Form1;
}

// The station's main window and the owner of every long-lived object: the
// designed widgets, the four service links, the timers, the indicators, the
// uploader and the flight state. Its methods live in the subsystem that owns
// them: construction and shutdown in src/app, settings in src/config,
// tracking in src/tracking, flight data in src/flight.
class Form1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    Ui::Form1 *ui = nullptr;

    // ---- links, timers and owned objects ----
    Client *angleClient = nullptr;
    Client *rangeClient = nullptr;
    Client *driveClient = nullptr;
    Client *telemetryClient = nullptr;
    SimpleServer *localServer = nullptr;
    QThread *uploadThread = nullptr;
    RequestManager *uploader = nullptr;
    QProcess *telegramProcess = nullptr;
    QTimer *clockTimer = nullptr;
    QTimer *telegramTimer = nullptr;
    QTimer *motorTimer = nullptr;
    QTimer *asTimer = nullptr;
    QTimer *startupTimer = nullptr;
    QTimer *lockTimer = nullptr;
    QTimer *overstTimer = nullptr;
    AzimuthDisplay *azimuthDisplay = nullptr;
    BeamDisplay *beamDisplay = nullptr;
    QWidget *levelIndicator = nullptr; // SpeedoMeterProgressBar or SpeedoMeterDial
    SpeedoMeter *levelMeter = nullptr;  // the same object, its shared part
    QLabel *levelLabel = nullptr;
    QwtPlotCurve *rangeCurve = nullptr;
    flighttime flightTime;
    FlightRecord *flightRecord = nullptr;

    // ---- frame state ----
    QString serviceHost = QStringLiteral("localhost");
    QString servicesDir;
    quint8 upcCounter = 0;
    bool inFlight = false;
    bool launchArmed = false;
    int indicatorType = 0;
    bool tlmLogActive = false;
    QString label7Caption;
    bool motorBlocked = false;
    bool overstHold = false;
    bool autoSearchThen = false;
    bool pllOn = false;
    bool manualMotion = false;
    int freqCode = 0;
    float overStationAngle = 95.0f;
    float newOverStationAngle = 85.0f;
    bool rangeConsistent = true;
    bool rangeCheckDisabled = true;
    double aimAzimuth = 0;
    double aimElevation = 0;
    MyDialogCheck *checkDialog = nullptr;

    // ---- settings applied ----
    float windowGain = 0.1f;
    QString archiveDir;

    // ---- launch preparation ----
    double sondeTDeltaAtSetup = -999.0;
    double sondeUDeltaAtSetup = -999.0;

    // ==== tracking: angle exchange, modes, autosearch, drive, aiming ====
    // (tracking members)

    // ==== flight data: range, telemetry, lifecycle, profiles, archive, upload, report ====
    // The echo profile drawn by rangeCurve (396 of the 400 samples are shown).
    double rangeProfileX[400] = {};
    double rangeProfileY[400] = {};
    // The temperature, humidity, wind and height profiles of the flight.
    FlightProfiles profiles;
    // (flight members)

    // The sonde type's kill command, when the selected type names one.
    void runSondeKillCommand();
    void startSondeDecoder();
    // The sonde type's name and the frequency fields that depend on its format.
    void showSelectedSondeName();
    void showFrequencyFields();
    // Builds the coefficient message sent to the telemetry service.
    static QByteArray sondeCoefficientMessage(const QStringList &coefficients);

    // ==== tracking methods ====
    // Sends the reply with deflection, elevation, frequency word and flags.
    void writeToUpperMachine();
    // Shows the Sun's position for the station (labels sunAz, sunAlt).
    void refreshSunPosition();
    // (tracking methods)

    // ==== flight methods ====
    // Opens the telemetry log of the run (once, when tlmLogActive).
    void setupTelemetryLog();
    // (flight methods)

signals:
    void motorFRStop();
    void motorFLStop();
    void motorSL();
    void motorSp();
    void motorSR();
    void motorFR();
    void motorFL();
    void writeCoordSignal();
    void telegramRun(bool);

public slots:
    // frame
    void updateTime();
    void configDialog();
    void startupSequencePrepare();
    void startupSequenceRun();
    void loadCfg();
    void changeRZOTypeClicked();
    // launch preparation
    void runSondeSetup();

    // tracking
    void readUpperMachine();
    void timerHandler();
    void lockSequenceRun();
    void overstSequenceRun();
    void motorTimerHandler();
    void asTimerHandler();
    void motorFastLeftAndStop();
    void motorFastRightAndStop();
    void motorSlowLeft();
    void motorSlowRight();
    void motorStop();
    void motorFastRight();
    void motorFastLeft();
    void butRightAlwaysSlot();
    void bStop();
    void bLeftAlwaysSlot();
    void LockOn();
    void farNearToggle();
    void bUp();
    void bDown();
    void bLeftOnce();
    void bRightOnce();
    void autoSearch();
    void cbAttToggle();
    void AutoSearchThenToggled();
    void freqChanged();
    void PllOn();
    void AimPressed();
    void SolarAimPressed();
    // (tracking slots)

    // flight data
    void readDistance();
    void changeState();
    void sliderVal();
    void readTelemetry();
    void telemetryConnected();
    void TelegrammTimerHandler();
    void runTelegramm(bool);
    void startButtonClicked();
    void allowFinishClicked();
    void armButton();
    void runTelegrammNoData();
    void resetLaunchCounter();
    // (flight slots)

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void makeConnections();
    void createLevelIndicator();
    // Receives the uploader's outcome reports on the GUI thread.
    void connectUploader();
};
