#pragma once
// The simulator's network shell: the four service ports and the control
// port, the clocks that pace the messages, and the truth log.

#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include "service_recording.h"

#include "drive_latency.h"
#include "service_port.h"
#include "simulator.h"

struct ShellOptions {
    quint16 anglePort = 4243;
    quint16 rangePort = 30000;
    quint16 drivePort = 4244;
    quint16 telemetryPort = 5050;
    quint16 controlPort = 4250; // 0: no control port
    double angleRate = 20.0;    // reports per second
    double rangeRate = 10.0;    // range messages per second
    double telemetryPeriod = 1.0; // s per telemetry cycle
    double speed = 1.0;         // simulated seconds per wall second
    QString truthPath;
    QString latencyLogPath; // drive-letter latency samples (CSV)
    QString recordingPath;  // everything sent, for a replay (service_recording.h)
};

class SimApp : public QObject {
    Q_OBJECT
public:
    SimApp(const sim::StationConfig &config, const sim::SimOptions &options,
           const ShellOptions &shell, QObject *parent = nullptr);
    ~SimApp() override;

    bool start(QString *error);

signals:
    void quitRequested();

public slots:
    void stop();

private slots:
    void syncClock();
    void sendAngleReport();
    void sendRangeMessage();
    void sendTelemetry();
    void acceptControl();

private:
    void writeTruth(bool force);
    double wallSeconds() const { return wall_.nsecsElapsed() * 1e-9; }
    void noteAngleReportSent();
    void noteDriveLetter();
    void writeLatencySummary();
    QByteArray controlCommand(const QByteArray &line);

    sim::Simulator sim_;
    ShellOptions shell_;
    ServicePort angle_;
    ServicePort range_;
    ServicePort drive_;
    ServicePort telemetry_;
    QTcpServer control_;
    QTimer physicsTimer_;
    QTimer angleTimer_;
    QTimer rangeTimer_;
    QTimer telemetryTimer_;
    QElapsedTimer wall_;
    qint64 lastWallNs_ = 0;
    int telemetrySlot_ = 0;
    QFile truth_;
    double nextTruth_ = 0;
    sim::FlightPhase lastPhase_ = sim::FlightPhase::Waiting;
    char angleBuffer_[sim::kAngleReportLength + 1] = {};
    bool stopped_ = false;
    sim::DriveLatencyProbe latency_;
    ServiceRecording recording_;
    QFile latencyLog_;
};
