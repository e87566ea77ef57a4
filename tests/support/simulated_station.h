#pragma once

#include "app/form1.h"
#include "sim_process.h"
#include "test_station.h"
#include "http_receiver.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QAbstractButton;
class QLabel;

// The station run in this process against the simulator: a temporary
// installation (settings, catalogue, services, manifest, the report
// program's stand-in), the simulator on the service ports with its truth
// log, a local data server, the event log in the archive folder, and the
// main window with the sonde type chosen at start-up.
class SimulatedStation
{
public:
    SimulatedStation();
    ~SimulatedStation();

    TestStation station;
    HttpReceiver dataServer;
    SimProcess sim;
    // The report program laid out as services/telegramm; empty for the
    // simulator's stand-in, which records how it was started.
    QString reportProgram;
    std::unique_ptr<Form1> w;
    // What went wrong when build() returned false.
    QString failure;

    // The test station's settings with a calibration the simulator can
    // invert, this data server, and the attribute texts of `edits` replaced.
    QByteArray settings(const QList<QPair<QByteArray, QByteArray>> &edits = {}) const;

    // Lays out the installation with `settingsXml` (the report program's
    // stand-in included), makes it this process's application directory and
    // working directory, and starts the event log in its archive folder.
    bool install(const QByteArray &settingsXml);
    // Installs as above, starts the simulator with
    // `simArguments` (the settings and the truth log are added), builds the
    // window and waits until the four links are up and the simulator holds
    // the sonde coefficients.
    bool build(const QByteArray &settingsXml, const QStringList &simArguments,
               const QString &sondeName = QStringLiteral("MRZ-3AK"));

    QString truthPath() const { return station.filePath(QStringLiteral("truth.csv")); }
    QString reportArgumentsPath() const { return station.filePath(QStringLiteral("services/telegramm-args.txt")); }

    bool linksUp() const;
    // Presses the start button and releases the balloon in the simulator.
    // Returns the station's flight time (ms) when the simulator confirmed the
    // release, or -1 when it did not.
    int launch();

    QAbstractButton *button(const char *objectName) const;
    QLabel *label(const char *objectName) const;
    // The number a value field shows; false for a placeholder.
    bool labelValue(const char *objectName, double &value) const;

    // Spins the event loop until `condition` holds or `timeoutMs` passed.
    template <typename Condition>
    static bool waitFor(Condition condition, int timeoutMs)
    {
        return waitUntil(condition, timeoutMs);
    }

    // Lines of `log` that contain `text`.
    static int countLogLines(const QByteArray &log, const QByteArray &text);

private:
    QString m_previousDirectory;
};
