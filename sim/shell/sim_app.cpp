#include "sim_app.h"

#include <cmath>
#include <cstdio>

#include <QTcpSocket>

#include "sim_format.h"

namespace {

int intervalMs(double perSecond)
{
    if (!(perSecond > 0))
        return 1000;
    return std::max(1, static_cast<int>(std::lround(1000.0 / perSecond)));
}

std::string_view view(const QByteArray &b)
{
    return std::string_view(b.constData(), static_cast<size_t>(b.size()));
}

bool blank(const QByteArray &line)
{
    return simfmt::trimmed(view(line)).empty();
}

} // namespace

SimApp::SimApp(const sim::StationConfig &config, const sim::SimOptions &options,
               const ShellOptions &shell, QObject *parent)
    : QObject(parent), sim_(config, options), shell_(shell),
      angle_("angle", shell.anglePort), range_("range", shell.rangePort),
      drive_("drive", shell.drivePort), telemetry_("telemetry", shell.telemetryPort)
{
    drive_.setByteMode(true);
    connect(&angle_, &ServicePort::lineReceived, this, [this](const QByteArray &line) {
        syncClock();
        if (!blank(line) && !sim_.handleAngleReply(view(line)))
            angle_.reportRejected(line);
    });
    connect(&drive_, &ServicePort::bytesReceived, this, [this](const QByteArray &bytes) {
        syncClock();
        for (char c : bytes) {
            if (c == '\n' || c == '\r' || c == ' ')
                continue;
            noteDriveLetter();
            if (!sim_.handleDriveLetter(c))
                drive_.reportRejected(QByteArray(1, c));
        }
    });
    connect(&range_, &ServicePort::lineReceived, this, [this](const QByteArray &line) {
        if (!blank(line) && !sim_.handleWindowCommand(view(line)))
            range_.reportRejected(line);
    });
    connect(&telemetry_, &ServicePort::lineReceived, this, [this](const QByteArray &line) {
        if (blank(line))
            return;
        if (sim_.handleCoefficientMessage(view(line)))
            std::fprintf(stderr, "wexa_sim: telemetry: sonde coefficients received\n");
        else
            telemetry_.reportRejected(line);
    });
    connect(&control_, &QTcpServer::newConnection, this, &SimApp::acceptControl);

    physicsTimer_.setTimerType(Qt::PreciseTimer);
    angleTimer_.setTimerType(Qt::PreciseTimer);
    rangeTimer_.setTimerType(Qt::PreciseTimer);
    telemetryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&physicsTimer_, &QTimer::timeout, this, &SimApp::syncClock);
    connect(&angleTimer_, &QTimer::timeout, this, &SimApp::sendAngleReport);
    connect(&rangeTimer_, &QTimer::timeout, this, &SimApp::sendRangeMessage);
    connect(&telemetryTimer_, &QTimer::timeout, this, &SimApp::sendTelemetry);
}

SimApp::~SimApp()
{
    stop();
}

bool SimApp::start(QString *error)
{
    for (ServicePort *port : {&angle_, &range_, &drive_, &telemetry_})
        if (!port->listen(error))
            return false;
    if (shell_.controlPort != 0 && !control_.listen(QHostAddress::LocalHost, shell_.controlPort)) {
        if (error)
            *error = QStringLiteral("control port %1: %2").arg(shell_.controlPort).arg(control_.errorString());
        return false;
    }
    if (!shell_.truthPath.isEmpty()) {
        truth_.setFileName(shell_.truthPath);
        if (!truth_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (error)
                *error = QStringLiteral("truth log %1: %2").arg(shell_.truthPath, truth_.errorString());
            return false;
        }
        truth_.write(sim::Simulator::truthHeader());
        writeTruth(true);
    }
    if (!shell_.latencyLogPath.isEmpty()) {
        latencyLog_.setFileName(shell_.latencyLogPath);
        if (!latencyLog_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (error)
                *error = QStringLiteral("latency log %1: %2").arg(shell_.latencyLogPath, latencyLog_.errorString());
            return false;
        }
        latencyLog_.write("sent_s,latency_ms\n");
        latencyLog_.flush();
    }
    if (!shell_.recordingPath.isEmpty()) {
        if (!recording_.open(shell_.recordingPath, error))
            return false;
        for (ServicePort *port : {&angle_, &range_, &drive_, &telemetry_})
            port->setRecording(&recording_);
    }
    wall_.start();
    lastWallNs_ = 0;
    physicsTimer_.start(50);
    angleTimer_.start(intervalMs(shell_.angleRate));
    rangeTimer_.start(intervalMs(shell_.rangeRate));
    telemetryTimer_.start(intervalMs(sim_.telemetrySlots() / std::max(0.05, shell_.telemetryPeriod)));
    return true;
}

void SimApp::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    physicsTimer_.stop();
    angleTimer_.stop();
    rangeTimer_.stop();
    telemetryTimer_.stop();
    for (ServicePort *port : {&angle_, &range_, &drive_, &telemetry_})
        port->finishSending(1000);
    if (truth_.isOpen()) {
        writeTruth(true);
        truth_.close();
    }
    if (latencyLog_.isOpen()) {
        writeLatencySummary();
        latencyLog_.close();
    }
    recording_.close();
    control_.close();
}

void SimApp::syncClock()
{
    if (stopped_)
        return;
    qint64 now = wall_.nsecsElapsed();
    double seconds = (now - lastWallNs_) * 1e-9;
    lastWallNs_ = now;
    // A stalled process (debugger, suspend) should not make the sonde jump.
    seconds = std::min(seconds, 1.0);
    sim_.advance(seconds * shell_.speed);
    writeTruth(false);
}

void SimApp::writeTruth(bool force)
{
    if (!truth_.isOpen())
        return;
    sim::FlightPhase phase = sim_.sonde().phase();
    if (force || phase != lastPhase_ || sim_.time() >= nextTruth_) {
        truth_.write(sim_.truthLine());
        truth_.flush();
        nextTruth_ = std::floor(sim_.time()) + 1.0;
        lastPhase_ = phase;
    }
}

void SimApp::sendAngleReport()
{
    syncClock();
    if (!angle_.isConnected())
        return;
    sim_.writeAngleReport(angleBuffer_);
    angle_.send(angleBuffer_, sizeof angleBuffer_);
    noteAngleReportSent();
}

void SimApp::noteAngleReportSent()
{
    if (!latencyLog_.isOpen())
        return;
    // The deflection as the station reads it: the report's first field.
    long long deflection = 0;
    if (!simfmt::parseInt(std::string_view(angleBuffer_, 5), deflection))
        return;
    sim::DriveState drive;
    drive.launched = sim_.launched();
    drive.lock = sim_.antenna().reply().lock;
    drive.targetRate = sim_.antenna().drive().targetRate();
    drive.slowRate = sim::AntennaParams().slowRate;
    latency_.reportSent(wallSeconds(), static_cast<int>(deflection), drive);
}

void SimApp::noteDriveLetter()
{
    if (!latencyLog_.isOpen())
        return;
    const double now = wallSeconds();
    const double latency = latency_.letterReceived(now);
    if (latency < 0)
        return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.3f,%.3f\n", now - latency, latency * 1e3);
    latencyLog_.write(line, n);
    latencyLog_.flush();
}

void SimApp::writeLatencySummary()
{
    const sim::LatencySummary s = latency_.summary();
    std::fprintf(stderr,
                 "wexa_sim: drive latency: %zu letters timed, p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
                 "%d demands unanswered, %d letters unrequested\n",
                 s.count, s.p50 * 1e3, s.p99 * 1e3, s.max * 1e3, s.unanswered, s.unrequested);
}

void SimApp::sendRangeMessage()
{
    syncClock();
    if (range_.isConnected())
        range_.send(sim_.rangeMessage());
}

void SimApp::sendTelemetry()
{
    syncClock();
    int slot = telemetrySlot_;
    telemetrySlot_ = (telemetrySlot_ + 1) % sim_.telemetrySlots();
    if (!telemetry_.isConnected())
        return;
    QByteArray message = sim_.telemetryMessage(slot);
    if (!message.isEmpty())
        telemetry_.send(message);
}

void SimApp::acceptControl()
{
    while (QTcpSocket *socket = control_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
            while (socket->canReadLine()) {
                QByteArray reply = controlCommand(socket->readLine(1024).trimmed());
                socket->write(reply);
                if (reply == "bye\n") {
                    socket->flush();
                    emit quitRequested();
                    return;
                }
            }
            if (socket->bytesAvailable() > 1024) // no line end in sight: not a command
                socket->readAll();
        });
    }
}

QByteArray SimApp::controlCommand(const QByteArray &line)
{
    syncClock();
    QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray word = words.value(0).toLower();
    if (word == "launch") {
        recording_.note("control", line.constData(), line.size());
        sim_.launch();
        writeTruth(true);
        return "ok\n";
    }
    if (word == "lose") {
        double seconds = -1;
        if (words.size() > 1 && !simfmt::parseNumber(view(words[1]), seconds))
            return "error: lose takes a number of seconds\n";
        if (words.size() > 1 && seconds < 0)
            return "error: lose takes a number of seconds\n";
        recording_.note("control", line.constData(), line.size());
        sim_.loseSignal(seconds);
        return "ok\n";
    }
    if (word == "status")
        return sim_.statusLine();
    if (word == "quit")
        return "bye\n";
    if (word.isEmpty())
        return "";
    return "error: unknown command (launch, lose [seconds], status, quit)\n";
}
