// WEXA_E2E WEXA_USES_SERVICE_PORTS
// The station program ended by SIGTERM (a system shutdown, a service
// manager), SIGHUP (its terminal gone) or SIGINT (Ctrl-C): it runs the same
// shutdown as a confirmed close, without the question, and exits normally:
// the sonde type's kill command runs, so the telemetry decoder does not
// outlive the station. Also while a dialog or a message box is open, and
// while the sonde type selection of the start-up is still open.
#include "fault_flight.h"
#include "virtual_display.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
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
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("Xvfb and xdotool are needed (scripts/install-deps installs them)");
        QVERIFY2(QFile::exists(qEnvironmentVariable("WEXA_BINARY")), "WEXA_BINARY names no station binary");
        // Where the report program's button sits: the same window built here.
        FaultFlight probe;
        QVERIFY2(probe.build(), qPrintable(probe.failure));
        QAbstractButton *button = probe.w->findChild<QAbstractButton *>(QStringLiteral("telegrammButton"));
        QVERIFY(button && button->isVisible() && button->isEnabled());
        telegrammButtonCentre = button->mapTo(probe.w.get(), button->rect().center());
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
        const QString binary = station.filePath(QStringLiteral("wexa"));
        QVERIFY(QFile::copy(qEnvironmentVariable("WEXA_BINARY"), binary));
        QVERIFY(QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        station.writeManifest();
        const QString archive = station.archiveDir();
        {
            QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
            store.setValue(QStringLiteral("ARCHIVE_PATH"), archive);
            store.remove(QStringLiteral("ZOND_TYPE_ID"));
            store.sync();
        }
        FaultFlight services;
        QVERIFY(services.startServicesOnly());

        QProcess wexa;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        wexa.setProcessEnvironment(env);
        wexa.setWorkingDirectory(work.path());
        wexa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&wexa, &QProcess::readyReadStandardOutput, this, [&] { wexa.readAllStandardOutput(); });
        wexa.start(binary, QStringList());
        QVERIFY2(wexa.waitForStarted(5000), qPrintable(wexa.errorString()));

        QByteArray selection;
        QVERIFY2(FaultFlight::waitFor(
                     [&] { return !(selection = display.findWindow(QStringLiteral("Подготовка к пуску"))).isEmpty(); },
                     20000),
                 "no sonde type selection");
        FaultFlight::run(300);
        if (moment != QLatin1String("selection")) {
            display.xdotool({QStringLiteral("type"), QStringLiteral("--window"), QString::fromLatin1(selection), kSondeName});
            display.xdotool({QStringLiteral("key"), QStringLiteral("--window"), QString::fromLatin1(selection),
                             QStringLiteral("Return")});
            QByteArray window;
            QVERIFY2(FaultFlight::waitFor([&] { return !(window = display.findWindow(QStringLiteral("TVIZA"), true)).isEmpty(); },
                                          10000),
                     "no main window");
            QVERIFY2(FaultFlight::waitFor([&] { return QFile::exists(pidFile) && !readFile(pidFile).trimmed().isEmpty(); },
                                          10000),
                     "the telemetry decoder did not start");
            FaultFlight::run(500);
            if (moment == QLatin1String("box")) {
                // No report program in this installation: the button brings
                // up the modal "Fatal error" box.
                display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                                 QString::number(telegrammButtonCentre.x()), QString::number(telegrammButtonCentre.y()),
                                 QStringLiteral("click"), QStringLiteral("1")});
                QVERIFY2(FaultFlight::waitFor([&] { return !display.findWindow(QStringLiteral("Fatal error")).isEmpty(); },
                                              10000),
                         "no message box");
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
