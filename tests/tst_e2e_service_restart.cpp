// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the services restarted in mid-flight.
// The simulator is stopped and started again while the station tracks a
// sonde beyond 9 km (so the range window follows it); every link must come
// back at its next reconnect attempt, the new services must get the range
// window and the sonde coefficients again, and the archive must go on.
// Station and simulator run on one accelerated clock.
#include "accelerated_clock.h"
#include "net/client.h"
#include "simulated_station.h"
#include "ui_form1.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);

// Window positions are steps of 45 m from 9 km; the window spans 6 km.
double windowCentre(double window)
{
    return (window + 200) * 45;
}
} // namespace

class TestE2EServiceRestart : public QObject
{
    Q_OBJECT

private slots:
    void servicesRestartedInFlight()
    {
        SimulatedStation s;
        // A launch point 9.5 km out; no lower bound on the window, so that it
        // can follow the sonde closely.
        const QStringList simArguments{QStringLiteral("--ascent-rate"), QStringLiteral("5"), QStringLiteral("--seed"),
                                       QStringLiteral("5")};
        QVERIFY2(s.build(s.settings({{"distance=\"150\"", "distance=\"9500\""},
                                     {"minDistanceWindow=\"60\"", "minDistanceWindow=\"0\""}}),
                         simArguments),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        ui->LockButton->setChecked(true);
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000));
        QVERIFY(s.launch() >= 0);

        // The window follows the sonde: centred within a kilometre of it.
        QTest::qWait(20000);
        QHash<QByteArray, QByteArray> status = s.sim.status();
        QVERIFY2(std::fabs(windowCentre(status.value("window").toDouble()) - status.value("range").toDouble()) < 1000,
                 status.value("window") + " for " + status.value("range"));
        QCOMPARE(status.value("window").toInt(), s.w->lastWindow);
        const int crdBefore = fileLines(s.w->crdFilePath).size();
        const int tuBefore = fileLines(s.w->meteoFilePath).size();
        QVERIFY(crdBefore > 10);
        const int windowBefore = s.w->lastWindow;

        // All four services go away and come back.
        QVERIFY(s.sim.stop());
        QVERIFY(s.waitFor(
            [&] {
                return !s.w->angleClient->connected && !s.w->rangeClient->connected && !s.w->driveClient->connected
                       && !s.w->telemetryClient->connected;
            },
            2000));
        // The restarted simulator's sonde is already on its way up again.
        QVERIFY(s.sim.start(QStringList(simArguments) << QStringLiteral("--launch-after") << QStringLiteral("0")
                                                     << QStringLiteral("--settings")
                                                     << s.station.filePath(QStringLiteral("settings.xml"))
                                                     << QStringLiteral("--truth")
                                                     << s.station.filePath(QStringLiteral("truth-2.csv"))));
        QElapsedTimer sinceServing;
        sinceServing.start();
        // Each link tries again every 2 s: the next attempt finds its service.
        QVERIFY(s.waitFor([&] { return s.linksUp(); }, 3000));
        qInfo("links back %lld ms after the services", static_cast<long long>(sinceServing.elapsed()));
        QVERIFY2(sinceServing.elapsed() <= Client::kReconnectIntervalMs + 200,
                 qPrintable(QString::number(sinceServing.elapsed())));

        // The new services get the window and the coefficients again, and the
        // lock of the reply makes the angle service follow the sonde.
        QVERIFY(s.waitFor([&] { return s.sim.statusNumber("coefficients") >= 1; }, 3000));
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000));
        QVERIFY(s.waitFor([&] { return std::abs(s.sim.status().value("window").toInt() - s.w->lastWindow) <= 2; }, 3000));
        QVERIFY(std::abs(s.w->lastWindow - windowBefore) < 40);

        // The archive goes on in the same files, the flight time with it.
        QTest::qWait(12000);
        QVERIFY(s.w->inFlight);
        const QList<QByteArray> crd = fileLines(s.w->crdFilePath);
        QVERIFY2(crd.size() >= crdBefore + 8, qPrintable(QStringLiteral("%1 -> %2").arg(crdBefore).arg(crd.size())));
        double previous = -1;
        for (const QByteArray &line : crd) {
            const double t = line.split('\t').value(0).toDouble();
            QVERIFY2(t >= previous, line.constData());
            previous = t;
        }
        const double lastRange = crd.last().split('\t').value(1).toDouble();
        QVERIFY2(std::fabs(lastRange - s.sim.statusNumber("range")) < 100, crd.last().constData());
        QVERIFY(fileLines(s.w->meteoFilePath).size() >= tuBefore + 3);
        QVERIFY(s.waitFor([&] { return s.dataServer.uploadsTo("/sonde/upc2.php").size() >= crd.size(); }, 5000));
        QVERIFY2(s.sim.unusableInput().isEmpty(), s.sim.unusableInput().value(0).constData());
    }
};

WEXA_TEST_MAIN(TestE2EServiceRestart)
#include "tst_e2e_service_restart.moc"
