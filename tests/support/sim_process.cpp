#include "sim_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

void SimProcess::ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

SimProcess::SimProcess()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_stderr += m_process.readAllStandardError(); });
}

SimProcess::~SimProcess()
{
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString SimProcess::binary()
{
    return qEnvironmentVariable("WEXA_SIM_BINARY");
}

QString SimProcess::standIn(const QString &name)
{
    return QFileInfo(binary()).absolutePath() + QLatin1Char('/') + name;
}

bool SimProcess::start(const QStringList &arguments, int timeoutMs)
{
    m_arguments = arguments;
    const int c = arguments.indexOf(QStringLiteral("--control-port"));
    if (c >= 0 && c + 1 < arguments.size())
        m_controlPort = static_cast<quint16>(arguments.at(c + 1).toUInt());
    const int from = m_stderr.size();
    m_process.start(binary(), arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!m_stderr.mid(from).contains("wexa_sim: serving")) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(50);
        QCoreApplication::processEvents();
    }
    return true;
}

bool SimProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return false;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }
    m_stderr += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray SimProcess::command(const QByteArray &line, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_controlPort);
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write(line + '\n');
    QDeadlineTimer deadline(timeoutMs);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return QByteArray();
    }
    return socket.readLine().trimmed();
}

QHash<QByteArray, QByteArray> SimProcess::status()
{
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &pair : command("status").split(' ')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return values;
}

double SimProcess::statusNumber(const QByteArray &name)
{
    return status().value(name).toDouble();
}

QByteArray SimProcess::diagnostics()
{
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

QList<QByteArray> SimProcess::unusableInput()
{
    QList<QByteArray> lines;
    for (const QByteArray &line : diagnostics().split('\n'))
        if (line.contains("unusable input"))
            lines.append(line);
    return lines;
}

QVector<TruthRow> readTruthLog(const QString &path)
{
    QVector<TruthRow> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> header = f.readLine().trimmed().split(',');
    auto index = [&header](const char *name) { return header.indexOf(QByteArray(name)); };
    const int iTime = index("time_s"), iFlight = index("flight_time_s"), iPhase = index("phase"),
              iHeight = index("height_m"), iRange = index("range_m"), iAz = index("azimuth_deg"),
              iEl = index("elevation_deg"), iT = index("temperature_c"), iU = index("humidity_pct"),
              iP = index("pressure_hpa"), iBeamAz = index("beam_azimuth_deg"),
              iBeamEl = index("beam_elevation_deg"), iTracking = index("tracking");
    while (!f.atEnd()) {
        const QList<QByteArray> c = f.readLine().trimmed().split(',');
        if (c.size() != header.size())
            continue;
        bool ok = true;
        auto number = [&c, &ok](int i) {
            bool good = false;
            const double v = i >= 0 ? c.at(i).toDouble(&good) : 0;
            ok = ok && good;
            return v;
        };
        TruthRow r;
        r.time = number(iTime);
        r.flightTime = number(iFlight);
        r.phase = iPhase >= 0 ? c.at(iPhase) : QByteArray();
        r.height = number(iHeight);
        r.range = number(iRange);
        r.azimuth = number(iAz);
        r.elevation = number(iEl);
        r.temperature = number(iT);
        r.humidity = number(iU);
        r.pressure = number(iP);
        r.beamAzimuth = number(iBeamAz);
        r.beamElevation = number(iBeamEl);
        r.tracking = number(iTracking) != 0;
        if (ok)
            rows.append(r);
    }
    return rows;
}
