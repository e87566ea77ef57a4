#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cmath>

// The station simulator (wexa_sim) as a child process on the service ports,
// driven through its control port. Its path comes from WEXA_SIM_BINARY.
class SimProcess
{
public:
    SimProcess();
    ~SimProcess();

    static QString binary();
    // A stand-in program built beside the simulator ("telegramm", "tlmdecoder").
    static QString standIn(const QString &name);

    // Starts the simulator with `arguments` and waits until it serves.
    bool start(const QStringList &arguments, int timeoutMs = 10000);
    // The arguments of the last start.
    QStringList arguments() const { return m_arguments; }
    // SIGTERM and wait; true when it stopped cleanly (exit code 0).
    bool stop(int timeoutMs = 10000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // One control command and its one-line answer ("" when none came).
    QByteArray command(const QByteArray &line, int timeoutMs = 5000);
    // The `status` answer as name/value pairs.
    QHash<QByteArray, QByteArray> status();
    double statusNumber(const QByteArray &name);

    // Everything the simulator wrote on stderr since the first start.
    QByteArray diagnostics();
    // Its complaints about station input it could not use.
    QList<QByteArray> unusableInput();

private:
    // A simulator whose test died must not keep the service ports: the
    // child is told to stop when its parent goes.
    class ChildProcess : public QProcess
    {
    protected:
        void setupChildProcess() override;
    };
    ChildProcess m_process;
    QStringList m_arguments;
    QByteArray m_stderr;
    quint16 m_controlPort = 4250;
};

// One line of the simulator's truth log.
struct TruthRow
{
    double time = 0;       // s since the simulator started
    double flightTime = 0; // s since the launch (0 before)
    QByteArray phase;      // waiting, ascent, descent, landed
    double height = 0;     // m above sea level
    double range = 0;      // m
    double azimuth = 0;    // degrees
    double elevation = 0;  // degrees
    double temperature = 0; // °C
    double humidity = 0;   // %
    double pressure = 0;   // hPa
    double beamAzimuth = 0;
    double beamElevation = 0;
    bool tracking = false; // the service's lock follows the sonde
};

// Difference of two azimuths in -180..180 degrees.
inline double azimuthDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

// Reads a truth log; rows whose columns cannot be read are dropped.
QVector<TruthRow> readTruthLog(const QString &path);

// The smallest and largest value of `value(row)` over the rows whose flight
// time lies in [from, to] (and the rows just outside, so that a window
// between two rows still brackets the truth). False when there is none.
template <typename Value>
bool truthRange(const QVector<TruthRow> &rows, double from, double to, Value value, double &low, double &high)
{
    bool any = false;
    for (int i = 0; i < rows.size(); ++i) {
        const bool inside = rows[i].flightTime >= from && rows[i].flightTime <= to;
        const bool before = i + 1 < rows.size() && rows[i].flightTime < from && rows[i + 1].flightTime >= from;
        const bool after = i > 0 && rows[i].flightTime > to && rows[i - 1].flightTime <= to;
        if (rows[i].phase == "waiting" || !(inside || before || after))
            continue;
        const double v = value(rows[i]);
        if (!any || v < low)
            low = v;
        if (!any || v > high)
            high = v;
        any = true;
    }
    return any;
}
