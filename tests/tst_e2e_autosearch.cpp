// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the autosearch at launch against the
// simulator. With "Автопоиск при пуске" checked the launch turns the antenna
// right; the station records the reports whose frequency field falls inside
// the search window (the simulator puts it there while the beam passes the
// sonde), takes the sonde as found after three agreeing samples, stops the
// antenna on its next turn some 30° before the sonde, switches the lock on
// and goes back to standard flight while the heavy antenna coasts on to the
// sonde, where the service's lock takes it. Station and simulator run on one
// accelerated clock.
#include "accelerated_clock.h"
#include "simulated_station.h"
#include "tracking/form1_tracking_units.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);

// The smallest azimuth difference, in degrees, between `azimuth` and the
// truth over the instants a coordinate line of flight second `t` can stand
// for (whole seconds, the station's flight clock a moment ahead of the
// release); 360 when the truth has no row there.
double offTruth(const QVector<TruthRow> &truth, double t, double azimuth)
{
    double best = 360;
    for (const TruthRow &r : truth)
        if (r.phase != "waiting" && r.flightTime >= t - 1.5 && r.flightTime <= t + 1.0)
            best = std::min(best, std::fabs(azimuthDifference(azimuth, r.azimuth)));
    return best;
}
} // namespace

class TestE2EAutosearch : public QObject
{
    Q_OBJECT

private slots:
    void autosearchAtLaunchFindsTheSonde()
    {
        SimulatedStation s;
        // The sonde is launched 8 km out and climbs slowly, so it stays near
        // the beam's elevation, which the search does not change.
        QVERIFY2(s.build(s.settings({{"distance=\"150\"", "distance=\"8000\""},
                                     {"elevation=\"2\" distance", "elevation=\"0\" distance"}}),
                         {QStringLiteral("--ascent-rate"), QStringLiteral("3"), QStringLiteral("--seed"),
                          QStringLiteral("11")}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        ui->checkBox5->setChecked(true);
        QVERIFY(ui->searchButton->isEnabled());
        // The station must have seen the sonde's range before the launch:
        // the search switches the attenuator on, which hides the sonde 8 km
        // out, and only a range beyond 3100 m shown when standard flight
        // resumes switches it off again for the lock.
        double shownRange = 0;
        QVERIFY2(s.waitFor([&] { return s.labelValue("distLabel", shownRange) && shownRange > 7000; }, 10000),
                 qPrintable(ui->distLabel->text()));
        const int logStart = eventLogText().size();
        QVERIFY(s.launch() >= 0);

        // The rotation is seen (the drive turns at its full 36°/s, more
        // than the 20° the station asks for within 22 reports) and the
        // search runs.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 2; }, 15000),
                 qPrintable(QStringLiteral("mode %1").arg(s.w->trackingMode)));
        QVERIFY(s.w->autosearchRunning);
        QVERIFY(ui->searchButton->text().startsWith(QStringLiteral("ИДЕТ АВТОПОИСК...")));

        // Found within a few turns (10 s each), near the sonde's true bearing.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 4; }, 75000), "the sonde was not found");
        const double trueAzimuth = s.sim.statusNumber("azimuth");
        QVERIFY2(std::fabs(azimuthDifference(s.w->asAzimuth, trueAzimuth)) < 4,
                 qPrintable(QStringLiteral("found %1, sonde at %2").arg(s.w->asAzimuth).arg(trueAzimuth)));
        const QList<QByteArray> samples = fileLines(s.w->crdFilePath + QStringLiteral(".autosearch"));
        QVERIFY2(samples.size() >= 5, qPrintable(QString::number(samples.size())));
        const int crdAtFind = fileLines(s.w->crdFilePath).size();

        // The antenna goes round once more and is stopped some 30° before
        // the sonde; the lock is switched on and standard flight resumes.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 1; }, 75000), "the search did not end");
        QVERIFY(!s.w->autosearchRunning);
        QVERIFY(ui->LockButton->isChecked());
        QCOMPARE(ui->searchButton->text(), QStringLiteral("Завершить автопоиск"));
        // From its 36°/s the antenna coasts (1.7 s) and comes to rest by the
        // sonde; slower than the pulses' run-down it has done so.
        QHash<QByteArray, QByteArray> stopped;
        QVERIFY2(s.waitFor(
                     [&] {
                         stopped = s.sim.status();
                         return std::fabs(stopped.value("drive_rate").toDouble()) < 3;
                     },
                     20000),
                 stopped.value("drive_rate").constData());
        const double stopOffset = azimuthDifference(stopped.value("mechanical").toDouble(), s.w->asAzimuth);
        QVERIFY2(std::fabs(stopOffset) < 8, qPrintable(QString::number(stopOffset)));
        qInfo("the antenna came to rest %.1f° from the found azimuth", stopOffset);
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

        // Tracking resumes: the service's lock has the sonde, the station
        // follows it in standard flight with the lock on, and its coordinate
        // lines from then on point at the sonde.
        QVERIFY2(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 20000),
                 "the lock did not take the sonde");
        const double trackedAt = s.w->flightTime.elapsedMs() / 1000.0;
        QCOMPARE(s.w->trackingMode, 1);
        QVERIFY(ui->LockButton->isChecked());
        const int firstTracked = crdAtFind + found.searchSampleCount - 1;
        auto trackedLines = [&] {
            QList<QByteArray> lines;
            const QList<QByteArray> all = fileLines(s.w->crdFilePath);
            for (int i = firstTracked; i < all.size(); ++i)
                if (all.at(i).split('\t').value(0).toDouble() >= trackedAt + 3)
                    lines.append(all.at(i));
            return lines;
        };
        QVERIFY2(s.waitFor([&] { return trackedLines().size() >= 5; }, 40000),
                 qPrintable(QString::number(trackedLines().size())));
        const QHash<QByteArray, QByteArray> tracking = s.sim.status();
        QCOMPARE(tracking.value("tracking"), QByteArray("1"));
        QCOMPARE(s.w->trackingMode, 1);
        QVERIFY(ui->LockButton->isChecked());
        const QVector<TruthRow> truth = readTruthLog(s.truthPath());
        for (const QByteArray &line : trackedLines()) {
            const QList<QByteArray> c = line.split('\t');
            QVERIFY2(c.size() == 4, line.constData());
            const double off = offTruth(truth, c.at(0).toDouble(), c.at(2).toDouble() / 0.017453292519444445);
            QVERIFY2(off < 3, qPrintable(QStringLiteral("%1: %2° off the sonde").arg(line.constData()).arg(off)));
        }
        QVERIFY2(s.sim.unusableInput().isEmpty(), s.sim.unusableInput().value(0).constData());
        qInfo("search checked after %.1f s of wall time (%.0f s of flight)", e2e::wallSeconds(),
              s.w->flightTime.elapsedMs() / 1000.0);
    }
};

WEXA_TEST_MAIN(TestE2EAutosearch)
#include "tst_e2e_autosearch.moc"
