// WEXA_E2E WEXA_USES_SERVICE_PORTS
// The station program ended by SIGTERM (a system shutdown, a service
// manager), SIGHUP (its terminal gone) or SIGINT (Ctrl-C): it runs the same
// shutdown as a confirmed close, without the question, and exits normally:
// the sonde type's kill command runs, so the telemetry decoder does not
// outlive the station. Also while a dialog or a message box is open, and
// while the sonde type selection of the start-up is still open.
#include "fault_flight.h"
#include "virtual_display.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {
const QString kSondeName = QStringLiteral("MRZ-3AK");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything the station journalled in `archive` (one file per run).
QByteArray journalIn(const QString &archive)
{
    QByteArray text;
    for (const QString &name : QDir(archive).entryList({QStringLiteral("*.wexa")}, QDir::Files, QDir::Name))
        text += readFile(archive + QLatin1Char('/') + name);
    return text;
}

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
} // namespace

class TestE2EShutdownSignals : public QObject
{
    Q_OBJECT

    QPoint telegrammButtonCentre;

private slots:
    void initTestCase()
    {
        WEXA_REQUIRE_STATION_ON_DISPLAY();
        // Where the report program's button sits in the window.
        QString failure;
        QVERIFY2(FaultFlight::buttonCentre(QStringLiteral("telegrammButton"), telegrammButtonCentre, failure),
                 qPrintable(failure));
    }

    void signalRunsTheOrderlyShutdown_data()
    {
        QTest::addColumn<int>("signalNumber");
        // "running": the main window up; "box": a message box open on it;
        // "selection": the sonde type selection of the start-up still open.
        QTest::addColumn<QString>("moment");
        QTest::newRow("SIGTERM, running") << int(SIGTERM) << "running";
        QTest::newRow("SIGHUP, running") << int(SIGHUP) << "running";
        QTest::newRow("SIGINT, running") << int(SIGINT) << "running";
        QTest::newRow("SIGTERM, a message box open") << int(SIGTERM) << "box";
        QTest::newRow("SIGTERM, the sonde type selection open") << int(SIGTERM) << "selection";
    }
    void signalRunsTheOrderlyShutdown()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, moment);

        VirtualDisplay display;
        QVERIFY2(display.start(), "Xvfb did not start");

        TestStation station;
        QTemporaryDir work;
        const QString pidFile = work.filePath(QStringLiteral("decoder.pid"));
        const QString killed = work.filePath(QStringLiteral("kill-command-ran"));
        station.writeSettings(FaultFlight::settingsXml(0, {{"telemetryEnabled=\"1\"", "telemetryEnabled=\"0\""}}));
        // The decoder runs until the kill command ends it, as a real one does.
        QByteArray sondes = TestStation::defaultSondesIni();
        sondes.replace("KillProcCmd =\n", "KillProcCmd = kill $(cat '" + pidFile.toUtf8() + "'); touch '"
                                              + killed.toUtf8() + "'\n");
        station.writeSondes(sondes);
        for (const char *name : {"anglesvc.exe", "distance.exe", "motor.exe"})
            station.addService(QString::fromLatin1(name));
        station.addService(QStringLiteral("tlmdecoder.exe"),
                           "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 300\n");
        const QString binary = station.installStationBinary();
        QVERIFY2(!binary.isEmpty(), "the station binary could not be installed");
        const QString archive = station.archiveDir();
        FaultFlight services;
        QVERIFY(services.startServicesOnly());

        QProcess wexa;
        wexa.setProcessEnvironment(display.clientEnvironment());
        wexa.setWorkingDirectory(work.path());
        wexa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&wexa, &QProcess::readyReadStandardOutput, this, [&] { wexa.readAllStandardOutput(); });
        wexa.start(binary, QStringList());
        QVERIFY2(wexa.waitForStarted(5000), qPrintable(wexa.errorString()));

        const QByteArray selection = display.waitForWindow(QStringLiteral("Подготовка к пуску"), 20000);
        QVERIFY2(!selection.isEmpty(), "no sonde type selection");
        FaultFlight::run(300);
        if (moment != QLatin1String("selection")) {
            display.answerSondeSelection(selection, kSondeName, VirtualDisplay::SelectionKeys::ToWindow);
            const QByteArray window = display.waitForWindow(QStringLiteral("TVIZA"), 10000, true);
            QVERIFY2(!window.isEmpty(), "no main window");
            QVERIFY2(FaultFlight::waitFor([&] { return QFile::exists(pidFile) && !readFile(pidFile).trimmed().isEmpty(); },
                                          10000),
                     "the telemetry decoder did not start");
            FaultFlight::run(500);
            if (moment == QLatin1String("box")) {
                // No report program in this installation: the button brings
                // up the modal "Fatal error" box.
                display.click(window, telegrammButtonCentre);
                QVERIFY2(!display.waitForWindow(QStringLiteral("Fatal error"), 10000).isEmpty(), "no message box");
                FaultFlight::run(300);
            }
        }

        QVERIFY(::kill(pid_t(wexa.processId()), signalNumber) == 0);
        QVERIFY2(wexa.waitForFinished(15000), "the station did not end after the signal");
        QCOMPARE(wexa.exitStatus(), QProcess::NormalExit);
        QCOMPARE(wexa.exitCode(), 0);

        // The shutdown of a confirmed close: the kill command ran, and the
        // decoder is gone with the station.
        QVERIFY2(QFile::exists(killed), "the sonde type's kill command did not run");
        const QByteArray journal = journalIn(archive);
        const QByteArray name = signalNumber == SIGTERM ? "SIGTERM" : signalNumber == SIGHUP ? "SIGHUP" : "SIGINT";
        QCOMPARE(FaultFlight::countLines(journal, name + " received: the station shuts down"), 1);
        if (moment == QLatin1String("selection")) {
            QVERIFY2(!QFile::exists(pidFile), "a decoder was started for a station that was shutting down");
            QCOMPARE(FaultFlight::countLines(journal, "Shutting down: telemetry decoder not started"), 1);
        } else {
            const qint64 decoder = readFile(pidFile).trimmed().toLongLong();
            QVERIFY(decoder > 0);
            QVERIFY2(FaultFlight::waitFor([&] { return processGone(decoder); }, 5000), "the decoder outlived the station");
        }
    }
};

WEXA_TEST_MAIN(TestE2EShutdownSignals)
#include "tst_e2e_shutdown_signals.moc"
