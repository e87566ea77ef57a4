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

constexpr double kDegree = M_PI / 180.0;

// Angle on the sky between two pointings, degrees (a plain azimuth
// difference means nothing near the zenith).
double skyAngle(double az1, double el1, double az2, double el2)
{
    const double c = std::sin(el1 * kDegree) * std::sin(el2 * kDegree)
                     + std::cos(el1 * kDegree) * std::cos(el2 * kDegree) * std::cos((az1 - az2) * kDegree);
    return std::acos(std::max(-1.0, std::min(1.0, c))) / kDegree;
}
} // namespace

class TestE2EOverStation : public QObject
{
    Q_OBJECT

private slots:
    void passageOverTheStation()
    {
        SimulatedStation s;
        // An ascent of 8 m/s from a launch point 400 m out: the sonde turns
        // back at 3 km and crosses the zenith near 5 km after some ten
        // minutes. It rises slower than the 10 m/s mean that the profile step
        // takes for a range jump, so the wind and profile points run through
        // the passage. The
        // scenario keeps the track within some 20 m of the antenna's
        // vertical whatever the gusts: passing 100 m or more beside it, the
        // sonde would swing round in azimuth slowly enough for the fast
        // catch-up to follow it, and the beam would never go over the top.
        QVERIFY2(s.build(s.settings({{"distance=\"150\"", "distance=\"400\""}}),
                         {QStringLiteral("--scenario"), QStringLiteral("over-station"), QStringLiteral("--ascent-rate"),
                          QStringLiteral("8"), QStringLiteral("--seed"), QStringLiteral("3")}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        ui->LockButton->setChecked(true);
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 10000));
        const int logStart = eventLogText().size();
        QVERIFY(s.launch() >= 0);

        // Standard flight up to the zenith, then the passage begins.
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 3; }, 900000), "no passage over the station");
        const double entryAzimuth = s.w->goalAzimuth - 180 < 0 ? s.w->goalAzimuth + 180 : s.w->goalAzimuth - 180;
        const QHash<QByteArray, QByteArray> atEntry = s.sim.status();
        const int windStepsAtEntry = s.w->profiles.windProfile.count();
        const int tempPointsAtEntry = s.w->profiles.tempProfile.count();
        const int fallCountAtEntry = s.w->profiles.fallCount;
        QVERIFY(!ui->LockButton->isChecked());
        // The main cycle puts the warning into the title at the next range message.
        QVERIFY(s.waitFor(
            [&] { return s.w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС АЗИМУТА, НЕ ПЕРЕМЕЩАЙТЕ ЛОКАТОР")); }, 5000));
        QVERIFY(!ui->label_7->text().isEmpty());
        const double mechanicalAtEntry = atEntry.value("mechanical").toDouble();

        // The turn: back in standard flight with the antenna turned round and
        // the beam at 85°; the lock comes back two seconds later. While the
        // antenna turns, its angles are not the sonde's: no wind step and no
        // profile point, and the fall check waits.
        int fallCountInTurn = fallCountAtEntry;
        QVERIFY2(s.waitFor(
                     [&] {
                         if (s.w->profiles.fallCount != fallCountAtEntry)
                             fallCountInTurn = s.w->profiles.fallCount;
                         return s.w->trackingMode == 1;
                     },
                     120000),
                 "the passage did not end");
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
        QVERIFY(s.waitFor(
            [&] {
                if (s.w->profiles.fallCount != fallCountAtEntry)
                    fallCountInTurn = s.w->profiles.fallCount;
                return ui->LockButton->isChecked();
            },
            10000));
        // Tracking resumes when the over-station sequence ends, three seconds
        // later, with the service's lock on the sonde again.
        int windStepsInTurn = windStepsAtEntry, tempPointsInTurn = tempPointsAtEntry;
        QVERIFY(s.waitFor(
            [&] {
                if (!s.w->overstHold)
                    return true;
                if (s.w->profiles.fallCount != fallCountAtEntry)
                    fallCountInTurn = s.w->profiles.fallCount;
                windStepsInTurn = std::max(windStepsInTurn, s.w->profiles.windProfile.count());
                tempPointsInTurn = std::max(tempPointsInTurn, s.w->profiles.tempProfile.count());
                return false;
            },
            10000));
        const double resumedAt = s.w->flightTime.elapsedMs() / 1000.0;
        QCOMPARE(windStepsInTurn, windStepsAtEntry);
        QCOMPARE(tempPointsInTurn, tempPointsAtEntry);
        QCOMPARE(fallCountInTurn, fallCountAtEntry);
        QVERIFY(s.waitFor([&] { return !s.w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС")); }, 5000));

        // The service's lock finds the sonde on the far side, and standard
        // flight follows it from there.
        QVERIFY2(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 20000), "the lock did not come back");
        QTest::qWait(10000);
        // Enough coordinate lines after the resumption to hold to the truth
        // below, however slowly a loaded machine lets the flight go on.
        const auto linesAfterResumption = [&] {
            int n = 0;
            for (const QByteArray &line : fileLines(s.w->crdFilePath)) {
                const QList<QByteArray> c = line.split('\t');
                if (c.size() == 4 && c[0].toDouble() >= resumedAt + 1)
                    ++n;
            }
            return n;
        };
        QVERIFY2(s.waitFor([&] { return linesAfterResumption() >= 10; }, 30000),
                 qPrintable(QStringLiteral("%1 coordinate lines after the resumption").arg(linesAfterResumption())));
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

        // The first wind step after the turn spans it, from the last position
        // before it: the sonde's own speed over the ground (10 m/s back along
        // the axis, gusts of 0.4 m/s), not the antenna's sweep.
        QVERIFY2(s.w->profiles.windProfile.count() > windStepsAtEntry, "no wind step after the turn");
        const double firstSpeed = s.w->profiles.windProfile.at(FlightProfiles::WindSpeed, windStepsAtEntry);
        QVERIFY2(std::fabs(firstSpeed - 10) < 4, qPrintable(QString::number(firstSpeed)));

        // Coordinate lines once tracking has resumed: the angles are the mean
        // of the reports since then (at most 5 s of them) and so lie on the
        // sonde's track of that time, never on the turn before it. Each line
        // is held to the truth it can stand for: the lines hold whole
        // seconds (±0.5 s), the mean reaches back to the resumption (or 5.1 s),
        // and the sonde moves some 0.1° in the truth's 1 s steps.
        const QVector<TruthRow> truth = readTruthLog(s.truthPath());
        const QList<QByteArray> crdLines = fileLines(s.w->crdFilePath);
        int checkedLines = 0;
        for (const QByteArray &line : crdLines) {
            const QList<QByteArray> c = line.split('\t');
            if (c.size() != 4)
                continue;
            const double t = c[0].toDouble();
            if (t < resumedAt + 1)
                continue;
            const double azimuth = c[2].toDouble() / kDegree, elevation = c[3].toDouble() / kDegree;
            const double from = std::max(resumedAt - 0.7, t - 5.1 - 0.7), to = t + 0.5;
            double nearest = 360;
            for (const TruthRow &r : truth)
                if (r.flightTime >= from - 1 && r.flightTime <= to + 1)
                    nearest = std::min(nearest, skyAngle(azimuth, elevation, r.azimuth, r.elevation));
            QVERIFY2(nearest < 0.35, qPrintable(QStringLiteral("crd line \"%1\" is %2° from the truth of %3..%4 s")
                                                     .arg(QString::fromLatin1(line))
                                                     .arg(nearest)
                                                     .arg(from)
                                                     .arg(to)));
            ++checkedLines;
        }
        QVERIFY2(checkedLines >= 8, qPrintable(QString::number(checkedLines)));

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
