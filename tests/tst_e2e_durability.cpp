// WEXA_E2E WEXA_USES_SERVICE_PORTS WEXA_NO_LOCALE
// The station program killed with SIGKILL at random moments of a flight,
// again and again: every archive file (and the journal) holds only whole
// lines and every line the station had written before the kill.
//
// How "every line written" is known: the station prints each coordinate
// line and each meteo line on its standard output right after the line's
// file was written and closed, and its output is flushed per line. So every
// line that reached this test's pipe before the kill was already in its
// file, and must be found there, in order, after the kill (the file may hold
// one line more: killed between the write and the print). In addition the
// test reads the archive files every few tens of milliseconds while the
// station runs: whatever it saw on disk before the kill must still be there
// afterwards, unchanged, as the start of the file.
//
// The station runs as its own process, from a copy of the built binary in a
// temporary installation, on a virtual X display; the sonde type selection
// is answered and the start button pressed from outside with xdotool, as an
// operator would. The services are stand-ins in this process.
#include "app/platform.h"
#include "fault_flight.h"
#include "virtual_display.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {
constexpr int kRounds = 10;
// Kill moments, from the click on the start button: the first ones fall
// into the launch itself (the launch files are being created).
constexpr int kLatestKillMs = 3500;
constexpr int kSnapshotEveryMs = 25;
const quint32 kDefaultSeed = 20240611;
const QString kSondeName = QStringLiteral("MRZ-3AK");

const QRegularExpression kCoordinateLine(QStringLiteral("^\\d+\\t\\d+\\t-?\\d+\\.\\d{3}\\t-?\\d+\\.\\d{3}$"));
const QRegularExpression kMeteoTrace(QStringLiteral("^-?\\d+\\.\\d{6} -?\\d+\\.\\d{6} -?\\d+\\.\\d{6}$"));

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    return lines;
}

// Every regular file under `dir`, by path, with its content.
QHash<QString, QByteArray> snapshot(const QString &dir)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readFile(path));
    }
    return files;
}

} // namespace

class TestE2EDurability : public QObject
{
    Q_OBJECT

    QPoint startButtonCentre;

private slots:
    void initTestCase()
    {
        WEXA_REQUIRE_STATION_ON_DISPLAY();
        // Where the start button sits in the window.
        QString failure;
        QVERIFY2(FaultFlight::buttonCentre(QStringLiteral("startButton"), startButtonCentre, failure), qPrintable(failure));
    }

    void killedAtRandomMoments()
    {
        bool seedOk = false;
        quint32 seed = qEnvironmentVariableIntValue("WEXA_DURABILITY_SEED", &seedOk);
        if (!seedOk)
            seed = kDefaultSeed;
        qInfo("kill moments from seed %u (WEXA_DURABILITY_SEED)", seed);
        QRandomGenerator random(seed);

        VirtualDisplay display;
        QVERIFY2(display.start(), "Xvfb did not start");

        TestStation station;
        station.writeSettings(FaultFlight::settingsXml(0, {{"telemetryEnabled=\"1\"", "telemetryEnabled=\"0\""}}));
        station.writeSondes(TestStation::defaultSondesIni());
        station.addServicePrograms();
        const QString binary = station.installStationBinary();
        QVERIFY2(!binary.isEmpty(), "the station binary could not be installed");
        const QString archive = station.archiveDir();

        FaultFlight services;
        QVERIFY(services.startServicesOnly());

        int printedCoordinateLines = 0;
        int roundsWithLines = 0;
        for (int round = 0; round < kRounds; ++round) {
            // The first two rounds are killed inside the launch.
            const int killAfterMs = round < 2 ? int(random.bounded(150)) : int(random.bounded(kLatestKillMs));
            QDir(archive).removeRecursively();
            QVERIFY(QDir().mkpath(archive));

            QProcess wexa;
            wexa.setProcessEnvironment(display.clientEnvironment());
            wexa.setWorkingDirectory(station.path());
            QByteArray output;
            connect(&wexa, &QProcess::readyReadStandardOutput, this, [&] { output += wexa.readAllStandardOutput(); });
            wexa.start(binary, QStringList());
            QVERIFY2(wexa.waitForStarted(5000), qPrintable(wexa.errorString()));

            // The sonde type selection, answered as an operator does.
            const QByteArray selection = display.waitForWindow(QStringLiteral("Подготовка к пуску"), 60000);
            QVERIFY2(!selection.isEmpty(), "no sonde type selection");
            FaultFlight::run(300);
            // The dialog is given the keyboard first: the killed station's
            // window had it, and the server then hands it to the root window,
            // not to the next window shown (there is no window manager).
            display.answerSondeSelection(selection, kSondeName, VirtualDisplay::SelectionKeys::FocusFirst);
            const QByteArray window = display.waitForWindow(QStringLiteral("TVIZA"), 30000, true);
            QVERIFY2(!window.isEmpty(), "no main window");
            QVERIFY2(FaultFlight::waitFor(
                         [&] {
                             return services.angle.hasConnection() && services.range.hasConnection()
                                    && services.drive.hasConnection() && services.telemetry.hasConnection();
                         },
                         30000),
                     "the station did not connect to the services");
            FaultFlight::run(500);

            // Launch, fly, kill.
            display.click(window, startButtonCentre);
            QHash<QString, QByteArray> seen;
            QDeadlineTimer killAt(killAfterMs);
            while (!killAt.hasExpired()) {
                seen = snapshot(archive);
                FaultFlight::run(qMin<qint64>(kSnapshotEveryMs, qMax<qint64>(0, killAt.remainingTime())));
            }
            seen = snapshot(archive);
            ::kill(pid_t(wexa.processId()), SIGKILL);
            QVERIFY(wexa.waitForFinished(5000));
            QCOMPARE(wexa.exitStatus(), QProcess::CrashExit);
            output += wexa.readAllStandardOutput();

            // What the station had written is all there, in whole lines.
            const QHash<QString, QByteArray> after = snapshot(archive);
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
                QVERIFY2(after.value(it.key()).startsWith(it.value()), qPrintable(it.key()));
            }
            QString crdPath, tuPath, tu1Path;
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                QVERIFY2(it.value().isEmpty() || it.value().endsWith('\n'), qPrintable(it.key()));
                if (it.key().endsWith(QLatin1String(".crd")))
                    crdPath = it.key();
                else if (it.key().endsWith(QLatin1String(".tu")))
                    tuPath = it.key();
                else if (it.key().endsWith(QLatin1String(".tu1")))
                    tu1Path = it.key();
            }
            if (killAfterMs >= 1500)
                QVERIFY2(!crdPath.isEmpty(), "no launch: did the click reach the start button?");

            QList<QByteArray> printedCoordinates;
            int printedMeteo = 0;
            for (const QByteArray &line : linesOf(output)) {
                const QString text = QString::fromLatin1(line);
                if (kCoordinateLine.match(text).hasMatch())
                    printedCoordinates << line;
                else if (kMeteoTrace.match(text).hasMatch())
                    ++printedMeteo;
            }
            QList<QByteArray> fileCoordinates = linesOf(after.value(crdPath));
            if (!printedCoordinates.isEmpty())
                QVERIFY(!fileCoordinates.isEmpty());
            if (!fileCoordinates.isEmpty())
                fileCoordinates.removeFirst(); // the launch line is not printed
            QVERIFY2(fileCoordinates.size() - printedCoordinates.size() >= 0
                         && fileCoordinates.size() - printedCoordinates.size() <= 1,
                     qPrintable(QStringLiteral("round %1: %2 lines printed, %3 in the file")
                                    .arg(round)
                                    .arg(printedCoordinates.size())
                                    .arg(fileCoordinates.size())));
            QCOMPARE(fileCoordinates.mid(0, printedCoordinates.size()), printedCoordinates);
            // The meteo step prints after the meteo file, then after its test file.
            QVERIFY(linesOf(after.value(tuPath)).size() - 1 >= (printedMeteo + 1) / 2);
            QVERIFY(linesOf(after.value(tu1Path)).size() - 1 >= printedMeteo / 2);

            qInfo("round %d: killed %d ms after the click, %d coordinate and %d meteo lines printed, files: %s",
                  round, killAfterMs, int(printedCoordinates.size()), printedMeteo,
                  qPrintable(QStringList(after.keys()).replaceInStrings(archive + QLatin1Char('/'), QString()).join(QLatin1Char(' '))));
            printedCoordinateLines += printedCoordinates.size();
            if (!printedCoordinates.isEmpty())
                ++roundsWithLines;
        }
        // The kills fell into flights that had written lines.
        QVERIFY2(roundsWithLines >= kRounds / 2, qPrintable(QString::number(roundsWithLines)));
        QVERIFY(printedCoordinateLines >= kRounds);
    }
};

WEXA_TEST_MAIN(TestE2EDurability)
#include "tst_e2e_durability.moc"
