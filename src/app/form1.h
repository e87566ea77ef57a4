#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTime>

#include "flight/archive_loss.h"
#include "flight/flight_record.h"
#include "flight/request_manager.h"
#include "flight/telemetry_parsers.h"
#include "flight/flight_time.h"
#include "flight/range_message.h"
#include "flight/wind.h"

class AzimuthDisplay;
class BeamDisplay;
class Client;
class HealthPanel;
class MyDialogCheck;
class QCloseEvent;
class QLabel;
class QProcess;
class QThread;
class QTimer;
class QwtPlotCurve;
class ReleaseWatch;
class RepaintThrottle;
class RequestManager;
class SimpleServer;
class SpeedoMeter;
class SunCalibrationLog;

namespace services {
enum class Link;
}
namespace drive {
enum class Command;
}

namespace Ui {
class Form1;
}

// The station's main window and the owner of every long-lived object: the
// designed widgets, the four service links, the timers, the indicators, the
// uploader and the flight state. Its methods live in the subsystem that owns
// them: construction and shutdown in src/app, settings in src/config,
// tracking in src/tracking, flight data in src/flight.
// State of one unit of the main window behind a pointer, so that form1.h
// needs none of its declarations. The unit's own source file defines the
// constructor and destructor for its state.
template <class State>
class HeldState
{
public:
    HeldState();
    ~HeldState();
    HeldState(const HeldState &) = delete;
    HeldState &operator=(const HeldState &) = delete;
    State *operator->() const { return state; }
    State &operator*() const { return *state; }

private:
    State *state;
};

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
    // Gathers the window's repaints to the display rate.
    RepaintThrottle *repaintThrottle = nullptr;
    static constexpr int kIndicatorPaintIntervalMs = 200;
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
    // The close needs no question (set by closeWithoutQuestion).
    bool closeConfirmed = false;

    // ---- settings applied ----
    float windowGain = 0.1f;
    QString archiveDir;

    // ---- launch preparation ----
    double sondeTDeltaAtSetup = -999.0;
    double sondeUDeltaAtSetup = -999.0;

    // ==== tracking: angle exchange, modes, autosearch, drive, aiming ====
    // Mode of the tracking handlers (TrackingMode values); NOFLIGHT at start.
    int trackingMode = 0;
    // Mode the launch saved before an autosearch (restored when it ends).
    int modeBeforeSearch = 0;
    // Reply values: beam deflection and true elevation, arc-minutes.
    int azimuthCommand = 0;
    int elevationCommand = 0;
    // The autosearch rotation runs (fourth reply flag) / a search is in progress.
    bool autosearchActive = false;
    bool autosearchRunning = false;
    float averageAzimuth = 0;
    float averageElevation = 0;
    // Level recorded for the state line.
    float levelValue = 0;
    // Main cycles since the last angle report; capped at 99.
    int upperSilence = 0;
    // One-shot switch-offs of standard flight at 1100 m and 3100 m.
    bool nearBeamSwitched = false;
    bool attenuatorSwitched = false;
    // Beam azimuth the over-station manoeuvre turns to, degrees.
    float goalAzimuth = 0;
    // From the over-station entry until tracking resumes (the over-station
    // sequence has ended with the lock on): the angle fields show where the
    // turning antenna and the settling beam point, not where the sonde is,
    // so the profile step takes no point from them.
    bool overstTurning = false;
    // Autosearch: reports counted in ASCHECK, the start then latest sample
    // direction, and the wide-beam state recorded at ASBEGIN.
    int searchCheckCount = 0;
    float asAzimuth = 0;
    float aselevation = 0;
    bool savedFarNear = false;
    // Range channel.
    float filteredRange = 0;
    // The values the range and angle labels were last set from, before the
    // labels rounded them: the coordinate file's companion is written from them.
    double shownRange = 0;
    double shownAzimuth = 0;   // degrees
    double shownElevation = 0; // degrees
    bool rangeFresh = false;
    int rangeAge = 99;
    bool highAltitude = false;
    int lastWindow = 0;
    // Journal of non-numeric range streaks and of a silent range link, on
    // its own monotonic clock; checked once a second by rangeWatchTimer.
    RangeLinkWatch rangeWatch;
    QElapsedTimer rangeWatchClock;
    QTimer *rangeWatchTimer = nullptr;
    // Last colours given to the level bar, so that the style sheet is only
    // re-applied (and the bar re-polished) when they change.
    int levelBarRed = -1;
    int levelBarGreen = -1;
    // Set while a modal box or a blocking wait of a handler is in progress:
    // reports arriving meanwhile through the nested event loop are not
    // handled, as if the loop were blocked.
    bool trackingHandlerBusy = false;
    // The rings and autosearch tables of the tracking units
    // (src/tracking/form1_tracking_units.h), held behind a pointer so that
    // this header needs none of their declarations.
    struct TrackingUnits;
    HeldState<TrackingUnits> trackingUnits;
    // (tracking members)

    // ==== flight data: range, telemetry, lifecycle, profiles, archive, upload, report ====
    // Median filter histories and the recent ranges of the range channel
    // (src/flight/form1_range_channel_state.h).
    struct RangeChannelState;
    HeldState<RangeChannelState> rangeChannel;
    // The echo profile drawn by rangeCurve (396 of the 400 samples are shown).
    double rangeProfileX[400] = {};
    double rangeProfileY[400] = {};
    // The temperature, humidity, wind and height profiles of the flight.
    FlightProfiles profiles;
    // Telemetry values kept across messages: temperature, humidity, the last
    // frequencies, the token-stream parser state, the time-out age.
    TelemetryState tlm;
    // Pressure step.
    float vapourPressure = 0;
    float sondePressure = 0;
    bool pressureBelow80 = false;
    float pressurePrev = 0;
    float heightPrev = 0;
    // Launch and report program.
    bool telegramPartStarted = false;
    // Vertical speed: the clock restarted at launch and after every speed.
    // vsClockLeadMs is added to what the clock shows (tests advance it).
    VerticalSpeedState vspeed;
    QElapsedTimer vsClock;
    qint64 vsClockLeadMs = 0;
    int profileCycle = 0;
    int plotCycle = 0;
    // Archive files of the current flight and the upload texts of the run.
    QString infoFilePath;
    QString meteoFilePath;
    QString crdFilePath;
    QString crdCompanionPath;
    QString tuTestFilePath;
    QString tlmFilePath;
    QString crdText;
    QString tuText;
    QList<float> tempHistory;
    QList<float> humHistory;
    int coordCadence = 0;
    int meteoCadence = 0;
    bool tlmPathPending = true;
    // The first failed upload of a streak and the recovery go to the log.
    UploadFailureStreak uploadStreak;
    // Archive lines the disk refused wait here and are written in order once
    // it takes them; the first refusal of a streak and the recovery with the
    // counts go to the log, for each file on its own.
    ArchiveLossStreak archiveLoss;
    // The info file's bytes as composed at the launch, while the file could
    // not be written; written as they are once the disk takes them.
    QByteArray pendingInfoText;
    // The warning about the info file, while it is open.
    QPointer<QWidget> infoWarningBox;
    // Why the archive directory cannot be written (for the operator), or
    // empty; and the status-bar line that tells it and the journal's trouble.
    QString archiveProblem;
    QLabel *storageProblemLabel = nullptr;
    // Set while an automatic start runs: the recognised release moment and
    // how long ago it was.
    QDateTime automaticLaunchMoment;
    qint64 automaticLaunchLeadMs = 0;
    // (flight members)

    // ==== operator aids (each null unless its setting is on) ====
    ReleaseWatch *releaseWatch = nullptr;
    HealthPanel *healthPanel = nullptr;
    SunCalibrationLog *sunCalibrationLog = nullptr;
    // Creates the aids the settings switch on (end of construction).
    void setUpOperatorAids();
    // One range message for the release watch (`fresh`: it carried a range).
    void releaseWatchStep(bool fresh, float height);
    // The operator confirms the beam is centred on the Sun: the offsets go to
    // the calibration log.
    void recordSunCentred();
    // (operator aids)

    // The telemetry decoder last started (0: none) and since when.
    qint64 decoderPid = 0;
    QElapsedTimer decoderStarted;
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
    // The same for the time of this angle report, computed when the labels
    // are next shown or read (showPendingSunPosition).
    void refreshSunPositionLater();
    void showPendingSunPosition();
    struct PendingSunPosition
    {
        bool pending = false;
        QDateTime at;                 // time of the latest angle report
        QString latitude, longitude;  // the station's place then
        QString azimuth, altitude;    // the labels' texts then
    } pendingSun;
    QObject *sunLabelsShown = nullptr;
    // Writes the "WEXA_DATA " state line to the event log.
    void logCurrentState();
    // Mode handlers, one per trackingMode, called with each accepted report.
    void noFlightControl(struct UPC *upcData);
    void stFlightControl(struct UPC *upcData);
    void asFlightControl(struct UPC *upcData);
    void overFlightControl(struct UPC *upcData);
    void asStopControl(struct UPC *upcData);
    void asCancelControl(struct UPC *upcData);
    void asBeginControl(struct UPC *upcData);
    void asCheckControl(struct UPC *upcData);
    void stationAim(struct UPC *upcData);
    // Refreshes the angle fields, the dial, the beam and the level indicator.
    void setVis(struct UPC *upcData);
    // A value field's new text, as QLabel::setText(); the window's layouts
    // run only when the text changes the field's size hints.
    void showValue(QLabel *field, const QString &text);
    // Single-shot timers after the over-station manoeuvre (lock back, re-entry).
    void lockSequencePrepare();
    void overstSequencePrepare();
    // The slow rotate-and-stop commands of the over-station handler.
    void motorSlowRightAndStop();
    void motorSlowLeftAndStop();
    // Holds back automatic drive commands for 500 ms.
    void blockMotor();
    // Every drive command passes here: sends the row's text, journals it and
    // the state line, sets the rotation flag, starts the block when the row
    // says so, and counts it.
    void sendDriveCommand(drive::Command command);
    // Drive commands given since the window was built, and when the last one
    // went out (monotonic, ms; -1 before the first).
    int driveCommandCount = 0;
    qint64 lastDriveCommandMs = -1;
    // Range channel: the link watch's periodic check.
    void rangeLinkCheck();
    // Range channel: consistency of the recent ranges and the median filters.
    void checkDistanceDataForAuto();
    float medianFilterDistance(float data);
    float medianFilterElevation(float data);
    // (tracking methods)

    // ==== flight methods ====
    // Opens the telemetry log of the run (once, when tlmLogActive).
    void setupTelemetryLog();
    // Parts of the main cycle's flight steps below.
    void verticalSpeedCycle();  // every cycle, in flight
    void coordinateCadenceStep();
    void meteoCadenceStep();    // with the pressure step
    void profileStep();
    void plotProfiles();
    void coordinateStep();
    void meteoStep();
    // The lines of one cycle from its values (also the cycles an automatic
    // start writes after the fact).
    // The coordinate line and its companion; the companion takes the values as
    // computed, the coordinate line those the labels show.
    void writeCoordinateLine(qint64 elapsedMs, double distance, double azimuth, double elevation, double exactRange,
                             double exactAzimuth, double exactElevation);
    void writeMeteoLines(qint32 elapsedMs, const QString &tempText, const QString &humText, float lastHumidity);
    void pressureStep();
    // Launch, start-up, finish.
    void launchFlight();
    // The launch of a release recognised `releaseAgoMs` ago, at
    // `releaseMoment` (local time); a null moment is the operator's launch.
    void launchFlightAt(const QDateTime &releaseMoment, qint64 releaseAgoMs);
    void flightStartUp();
    void finishByOperator();
    void finishFlight();
    void writeLaunchFiles(); // names, info file, first lines, first uploads
    // The warning box of an info file that could not be written, shown
    // without waiting for it.
    void showInfoFileWarning();
    // Makes the archive directory when `create` (a folder made in a shared
    // archive is shared as well) and checks that files can be made in it;
    // a change is told on standard error, in the journal, in the status bar
    // and on the health panel.
    void checkArchiveDirectory(bool create = true);
    // The status bar's line about the archive and the journal.
    void showStorageProblems();
    // Writes the info file kept back at the launch; true when nothing is
    // left to write (written, or journalled as missing for good).
    bool retryInfoFile();
    // Uploads of the run's texts (nothing without an uploader or with
    // telemetryEnabled off).
    void uploadCoordinateText();
    void uploadMeteoText();
    // The vertical-speed clock.
    void restartVsClock();
    qint64 vsClockElapsedMs() const;
    // "Fatal error" box for a report program that would not start.
    void reportProgramStartFailed();
    // Main cycle step 2: vertical speed, and in flight the profile step every 10th cycle.
    void verticalSpeedAndProfileStep();
    // Main cycle step 3: plot refresh every 11th cycle.
    void plotRefreshStep();
    // Main cycle step 7 (before the range time-out): telemetryAge + 1, the telemetry time-out, the cap at 290.
    void telemetryTimeoutStep();
    // Main cycle step 9: coordinate and meteo cadences with the pressure step.
    void archiveCadenceStep();
    // Last sonde temperature and humidity from telemetry, for the pre-launch check colours.
    double currentSondeTemperature() const;
    double currentSondeHumidity() const;
    // The flight's coordinate file path (empty before the first launch); autosearch writes beside it.
    QString currentCoordFilePath() const;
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
    // The close of a confirmed close, without the question (a termination
    // signal).
    void closeWithoutQuestion();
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
    // The lock is on again: the angle means start afresh and, once the
    // over-station turn is over, the profile step uses the angles again.
    void trackingResumed();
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
    // The member that holds the link of a row of the service table.
    Client *&linkFor(services::Link link);
    void makeConnections();
    void createLevelIndicator();
    // Receives the uploader's outcome reports on the GUI thread.
    void connectUploader();
};
