// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the autosearch at launch against the
// simulator. With "Автопоиск при пуске" checked the launch turns the antenna
// right; the station records the reports whose frequency field falls inside
// the search window (the simulator puts it there while the beam passes the
// sonde), takes the sonde as found after three agreeing samples, stops the
// antenna on its next turn, switches the lock on and goes back to standard
// flight. Station and simulator run on one accelerated clock.
#include "accelerated_clock.h"
#include "simulated_station.h"
#include "tracking/form1_tracking_units.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QtTest>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);

double azimuthDifference(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

QList<QByteArray> fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}
} // namespace

class TestE2EAutosearch : public QObject
{
    Q_OBJECT

private slots:
    void autosearchAtLaunchFindsTheSonde()
    {
        SimulatedStation s;
        // The station checks that the antenna turned more than 20° within 22
        // angle reports. The drive turns 6°/s, so the reports come 5 per
        // second here (at 20 per second 22 reports last 1.1 s and the search
        // is always cancelled). The sonde is launched 8 km out and climbs
        // slowly, so it stays near the beam's elevation, which the search
        // does not change.
        QVERIFY2(s.build(s.settings({{"distance=\"150\"", "distance=\"8000\""},
                                     {"elevation=\"2\" distance", "elevation=\"0\" distance"}}),
                         {QStringLiteral("--angle-rate"), QStringLiteral("5"), QStringLiteral("--ascent-rate"),
                          QStringLiteral("3"), QStringLiteral("--seed"), QStringLiteral("11")}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        ui->checkBox5->setChecked(true);
        QVERIFY(ui->searchButton->isEnabled());
        const int logStart = eventLogText().size();
        QVERIFY(s.launch() >= 0);

        // The rotation is seen and the search runs.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 2; }, 15000),
                 qPrintable(QStringLiteral("mode %1").arg(s.w->trackingMode)));
        QVERIFY(s.w->autosearchRunning);
        QVERIFY(ui->searchButton->text().startsWith(QStringLiteral("ИДЕТ АВТОПОИСК...")));

        // Found within one turn (60 s at 6°/s), near the sonde's true bearing.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 4; }, 75000), "the sonde was not found");
        const double trueAzimuth = s.sim.statusNumber("azimuth");
        QVERIFY2(std::fabs(azimuthDifference(s.w->asAzimuth, trueAzimuth)) < 4,
                 qPrintable(QStringLiteral("found %1, sonde at %2").arg(s.w->asAzimuth).arg(trueAzimuth)));
        const QList<QByteArray> samples = fileLines(s.w->crdFilePath + QStringLiteral(".autosearch"));
        QVERIFY2(samples.size() >= 5, qPrintable(QString::number(samples.size())));
        const int crdAtFind = fileLines(s.w->crdFilePath).size();

        // The antenna goes round once more and stops some 30° before the
        // sonde; the lock is switched on and standard flight resumes.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 1; }, 75000), "the search did not end");
        QVERIFY(!s.w->autosearchRunning);
        QVERIFY(ui->LockButton->isChecked());
        QCOMPARE(ui->searchButton->text(), QStringLiteral("Завершить автопоиск"));
        QTest::qWait(1500);
        const QHash<QByteArray, QByteArray> stopped = s.sim.status();
        const double stopOffset = azimuthDifference(stopped.value("mechanical").toDouble(), s.w->asAzimuth);
        QVERIFY2(std::fabs(stopOffset + 30) < 8, qPrintable(QString::number(stopOffset)));
        // The samples (all but the first) were written into the coordinate
        // file right behind the lines before the search, with their times
        // and directions; standard flight's own lines follow them.
        const AutosearchSamples &found = s.w->trackingUnits->searchSamples;
        const QList<QByteArray> crd = fileLines(s.w->crdFilePath);
        QVERIFY(crd.size() >= crdAtFind + found.searchSampleCount - 1);
        for (int k = 1; k < found.searchSampleCount; ++k) {
            const QList<QByteArray> c = crd.at(crdAtFind + k - 1).split('\t');
            QVERIFY2(c.size() == 4, crd.at(crdAtFind + k - 1).constData());
            QCOMPARE(c.at(0).toInt(), static_cast<int>(std::lround(found.searchTimes[k])));
            QVERIFY(std::fabs(c.at(2).toDouble() - found.searchAzimuths[k] * 0.017453292519444445) < 0.0006);
        }

        QVERIFY(s.waitFor([&] { return eventLogText().mid(logStart).contains("Auto search completed"); }, 5000));
        const QByteArray log = eventLogText().mid(logStart);
        for (const char *line : {"mode ASBEGIN begin autosearch", "mode ASCHECK autosearch check",
                                 "mode ASFLIGHT autosearch flight", "Autosearch: find 3 maximum",
                                 "mode ASSTOP stop autosearch", "autosearch is about to finish"})
            QVERIFY2(log.contains(line), line);
        QVERIFY(!log.contains("mode ASCANCEL"));

        // Tracking would resume once the service's lock has the sonde. The
        // simulator's drive stops within a degree, so the antenna rests
        // where the station stopped it, 30° short of the sonde and beyond
        // the lock's reach (1.5 beam widths).
        QEXPECT_FAIL("", "the simulated drive does not coast the 30° the stop leaves to the sonde", Continue);
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 10000));
        QVERIFY2(s.sim.unusableInput().isEmpty(), s.sim.unusableInput().value(0).constData());
    }
};

WEXA_TEST_MAIN(TestE2EAutosearch)
#include "tst_e2e_autosearch.moc"
