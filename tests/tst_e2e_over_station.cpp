// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the passage over the station against the
// simulator's over-station winds. The sonde drifts out, comes back and passes
// the zenith; the station leaves standard flight at 95° elevation, turns the
// antenna by 180° with the beam held at 85°, returns to standard flight and
// switches the lock on again, and the service's lock finds the sonde on the
// other side. Station and simulator run on one accelerated clock.
#include "accelerated_clock.h"
#include "simulated_station.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);
} // namespace

class TestE2EOverStation : public QObject
{
    Q_OBJECT

private slots:
    void passageOverTheStation()
    {
        SimulatedStation s;
        // A quick ascent from a launch point 400 m out: the sonde turns back
        // at 3 km and crosses the zenith near 5.5 km after some four minutes,
        // while the beam (6°/s) still keeps up with the first climb. The
        // scenario keeps the track within some 20 m of the antenna's
        // vertical whatever the gusts: passing 100 m or more beside it, the
        // sonde would swing round in azimuth slowly enough for the fast
        // catch-up to follow it, and the beam would never go over the top.
        QVERIFY2(s.build(s.settings({{"distance=\"150\"", "distance=\"400\""}}),
                         {QStringLiteral("--scenario"), QStringLiteral("over-station"), QStringLiteral("--ascent-rate"),
                          QStringLiteral("25"), QStringLiteral("--seed"), QStringLiteral("3")}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        ui->LockButton->setChecked(true);
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 10000));
        const int logStart = eventLogText().size();
        QVERIFY(s.launch() >= 0);

        // Standard flight up to the zenith, then the passage begins.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 3; }, 400000), "no passage over the station");
        const double entryAzimuth = s.w->goalAzimuth - 180 < 0 ? s.w->goalAzimuth + 180 : s.w->goalAzimuth - 180;
        const QHash<QByteArray, QByteArray> atEntry = s.sim.status();
        QVERIFY(!ui->LockButton->isChecked());
        // The main cycle puts the warning into the title at the next range message.
        QVERIFY(s.waitFor(
            [&] { return s.w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС АЗИМУТА, НЕ ПЕРЕМЕЩАЙТЕ ЛОКАТОР")); }, 5000));
        QVERIFY(!ui->label_7->text().isEmpty());
        const double mechanicalAtEntry = atEntry.value("mechanical").toDouble();

        // The turn: back in standard flight with the antenna turned round and
        // the beam at 85°; the lock comes back two seconds later.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 1; }, 120000), "the passage did not end");
        const QHash<QByteArray, QByteArray> atReturn = s.sim.status();
        const double turned = azimuthDifference(atReturn.value("mechanical").toDouble(), mechanicalAtEntry);
        QVERIFY2(std::fabs(std::fabs(turned) - 180) < 10, qPrintable(QString::number(turned)));
        QVERIFY2(std::fabs(azimuthDifference(atReturn.value("mechanical").toDouble()
                                                 + atReturn.value("deflection").toDouble(),
                                             s.w->goalAzimuth))
                     < 4,
                 atReturn.value("mechanical").constData());
        QVERIFY2(std::fabs(atReturn.value("beam_elevation").toDouble() - 85) < 1,
                 atReturn.value("beam_elevation").constData());
        QVERIFY(ui->label_7->text().isEmpty());
        QVERIFY(s.waitFor([&] { return ui->LockButton->isChecked(); }, 10000));
        QVERIFY(s.waitFor([&] { return !s.w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС")); }, 5000));

        // The service's lock finds the sonde on the far side, and standard
        // flight follows it from there.
        QVERIFY2(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 20000), "the lock did not come back");
        QTest::qWait(10000);
        const QHash<QByteArray, QByteArray> after = s.sim.status();
        QCOMPARE(after.value("tracking"), QByteArray("1"));
        QCOMPARE(s.w->trackingMode, 1);
        double shownAzimuth = 0, shownElevation = 0;
        QVERIFY(s.labelValue("azdegLabel", shownAzimuth) && s.labelValue("eldegLabel", shownElevation));
        // The angle fields show 5 s means above 2500 m; the sonde moves well
        // under a degree in that time.
        QVERIFY2(std::fabs(azimuthDifference(shownAzimuth, after.value("azimuth").toDouble())) < 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(shownAzimuth).arg(after.value("azimuth").constData())));
        QVERIFY2(std::fabs(shownElevation - after.value("elevation").toDouble()) < 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(shownElevation).arg(after.value("elevation").constData())));
        QVERIFY(std::fabs(azimuthDifference(after.value("azimuth").toDouble(), entryAzimuth)) > 150);

        const QByteArray log = eventLogText().mid(logStart);
        for (const char *line : {"mode OSFLIGHT flight over station. Expect next stop at position.",
                                 "flight over station finished - stop motor"})
            QVERIFY2(log.contains(line), line);
        // The turn is made of fast pulses and ended with a stop.
        QVERIFY(SimulatedStation::countLogLines(log, "right and stop") + SimulatedStation::countLogLines(log, "left and stop")
                >= 10);
        QVERIFY2(s.sim.unusableInput().isEmpty(), s.sim.unusableInput().value(0).constData());
        qInfo("passage checked after %.1f s of wall time (%.0f s of flight)", e2e::wallSeconds(),
              s.w->flightTime.elapsedMs() / 1000.0);
    }
};

WEXA_TEST_MAIN(TestE2EOverStation)
#include "tst_e2e_over_station.moc"
