// WEXA_E2E, WEXA_USES_SERVICE_PORTS, WEXA_NO_LOCALE (run without a locale):
// a complete short flight of the real station against the simulator, from
// the sonde type selection to the finish, with a local HTTP data server. The sonde bursts near 3 km; the fall question
// is answered "Да" and the end-of-flight report offer "OK". The archive is
// then checked against the simulator's truth log.
//
// The station and the simulator run on one accelerated clock (faketime), so
// the flight keeps its real timing while taking a fraction of the wall time.
#include "accelerated_clock.h"
#include "file_bytes.h"
#include "app/event_log.h"
#include "modal_answer.h"
#include "simulated_station.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);

constexpr double kDegree = 0.017453292519444445;
// The station's effective Earth radius for heights (seven eighths of 6371 km),
// not the simulator's.
constexpr double kEarthRadius = 5574625.0;
constexpr double kStationAltitude = 4.0;
constexpr double kBurstHeight = 3000.0;
// Above this height the angle fields show the mean of the last 100 reports.
constexpr double kAveragingHeight = 2500.0;

// Tolerances of the archive against the truth. Each archived value must lie
// within the truth's range over the instants the line can stand for, widened
// by the measurement's own error:
// - time: the files hold whole seconds ("%.0f", ±0.5 s), the station's flight
//   clock starts a moment before the simulator's release (the launch offset,
//   measured), and a value shown was read from the latest message (angle
//   reports 50 ms apart, range 100 ms, telemetry up to one 1 s cycle old);
//   above 2500 m the angles are 5 s means (100 reports at 20 per second).
// - value: range noise 5 m standard deviation, so 25 m is five sigma; angle
//   fields in radians with 3 decimals (0.03°) on top of the tracking error of
//   the service's lock (well below 0.1°); telemetry noise 0.05 °C and 0.3 %
//   (five sigma: 0.25 °C, 1.5 %) plus the 8-digit frequency texts.
// - heights from range and elevation: 25 m of range and 0.1° of elevation at
//   up to 4 km make about 15 m; the archive's 3-decimal radians add up to
//   0.0005 rad, 4 m at 8 km. The simulator's world is not the station's: its
//   radar ray bends over 4/3 of the WGS84 earth's radius while the station's
//   formula (used here on the archived range and elevation) assumes 7/8 of
//   6371 km, so the station finds heights too high by about
//   (r cos E)^2 / 2 * (1/(7/8 R) - 1/(4/3 R)): 3 m at 10 km, beyond the farthest this
//   flight goes (checked below), 300 m at 100 km (docs/accuracy.md). 30 m
//   allowed.
constexpr double kRangeTolerance = 25.0;
constexpr double kAngleToleranceDeg = 0.1;
constexpr double kHeightTolerance = 30.0;
constexpr double kTemperatureTolerance = 0.25;
constexpr double kHumidityTolerance = 1.5;

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<double> columns(const QByteArray &line)
{
    QList<double> values;
    for (const QByteArray &c : line.split('\t')) {
        bool ok = false;
        values.append(c.toDouble(&ok));
        if (!ok)
            return {};
    }
    return values;
}

// The station's height above sea level from slant range and elevation.
double heightFrom(double range, double elevationRad)
{
    const double c = kStationAltitude + kEarthRadius;
    return std::sqrt(c * c + range * range + 2 * c * range * std::sin(elevationRad)) - kEarthRadius;
}

// Checks that `value` lies in the truth's range of `field` over [from, to],
// widened by `tolerance`; a message names the line otherwise.
template <typename Field>
bool matchesTruth(const QVector<TruthRow> &truth, double from, double to, Field field, double value,
                  double tolerance, const QByteArray &what, QByteArray &message)
{
    double low = 0, high = 0;
    if (!truthRange(truth, from, to, field, low, high)) {
        message = what + ": no truth between " + QByteArray::number(from) + " and " + QByteArray::number(to) + " s";
        return false;
    }
    if (value >= low - tolerance && value <= high + tolerance)
        return true;
    message = what + ": " + QByteArray::number(value, 'f', 3) + " outside the truth " + QByteArray::number(low, 'f', 3)
              + " .. " + QByteArray::number(high, 'f', 3) + " (± " + QByteArray::number(tolerance) + ") between "
              + QByteArray::number(from, 'f', 1) + " and " + QByteArray::number(to, 'f', 1) + " s";
    return false;
}
} // namespace

class TestE2EFlight : public QObject
{
    Q_OBJECT

private slots:
    void completeShortFlight()
    {
        SimulatedStation s;
        // A fresh surface wind carries the sonde across the antenna's view
        // faster than the slow rotation turns, so the drive also catches up.
        QVERIFY2(s.build(s.settings({{"windspeed=\"3\"", "windspeed=\"12\""}}), {QStringLiteral("--burst-height"), QString::number(kBurstHeight),
                                        QStringLiteral("--ascent-rate"), QStringLiteral("8"),
                                        QStringLiteral("--seed"), QStringLiteral("7")}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d, built after %.1f s of wall time", kClockRate, e2e::wallSeconds());

        // Before the launch the sonde's telemetry comes in and the antenna
        // looks at the launch point; the operator switches the lock on.
        double value = 0;
        QVERIFY(s.waitFor([&] { return s.labelValue("calcTempLabel", value) && s.labelValue("calcHumLabel", value); },
                          10000));
        QVERIFY(s.waitFor([&] { return s.labelValue("distLabel", value) && std::fabs(value - 150) < 30; }, 10000));
        ui->LockButton->setChecked(true);
        QVERIFY(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000));

        // The two boxes of the end of a flight, answered as the operator would.
        QStringList boxTitles;
        ModalAnswerer answers(
            [&boxTitles](QWidget *modal) {
                QMessageBox *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return false;
                boxTitles << box->windowTitle();
                return clickButtonWithText(box, QStringLiteral("Да")) || clickButtonWithText(box, QStringLiteral("OK"));
            },
            2);

        const int logStart = eventLogText().size();
        const int launchOffsetMs = s.launch();
        QVERIFY(launchOffsetMs >= 0);
        QVERIFY(s.w->inFlight);
        const double offset = launchOffsetMs / 1000.0;
        const QDate launchDate = QDate::currentDate();

        // The flight: the station follows the sonde up through the burst and
        // ends the flight itself when its height keeps falling. The range
        // window is sampled on the way.
        double maxShownHeight = 0;
        QVERIFY2(s.waitFor(
                     [&] {
                         double h = 0;
                         if (s.w->inFlight && s.labelValue("textLabel4_4", h))
                             maxShownHeight = std::max(maxShownHeight, h);
                         return !s.w->inFlight;
                     },
                     600000),
                 "the flight did not end");
        qInfo("flight of %.0f s ended after %.1f s of wall time", s.w->flightTime.elapsedMs() / 1000.0,
              e2e::wallSeconds());
        QVERIFY(answers.done());
        QCOMPARE(boxTitles, (QStringList{QStringLiteral("Падение Зонда"), QStringLiteral("Окончание пуска")}));
        const QVector<TruthRow> truth = readTruthLog(s.truthPath());
        QVERIFY(truth.size() > 300);

        // The burst: the truth went up to the burst height and down again,
        // and the station saw the top.
        double truthTop = 0;
        for (const TruthRow &r : truth)
            truthTop = std::max(truthTop, r.height);
        QVERIFY(std::fabs(truthTop - kBurstHeight) < 5);
        // The height tolerance counts on a short range (the station's earth
        // radius costs 3 m of height at 10 km, and grows with its square).
        double farthest = 0;
        for (const TruthRow &r : truth)
            farthest = std::max(farthest, r.range);
        QVERIFY2(farthest < 10000, qPrintable(QString::number(farthest)));
        QCOMPARE(truth.last().phase, QByteArray("descent"));
        QVERIFY2(std::fabs(maxShownHeight - truthTop) < kHeightTolerance,
                 qPrintable(QStringLiteral("top shown %1, truth %2").arg(maxShownHeight).arg(truthTop)));

        // Tracking: the service's lock followed the sonde all the way.
        int tracked = 0, inFlight = 0;
        for (const TruthRow &r : truth)
            if (r.phase != "waiting") {
                ++inFlight;
                tracked += r.tracking;
            }
        QVERIFY2(tracked >= inFlight * 0.98, qPrintable(QStringLiteral("%1 of %2").arg(tracked).arg(inFlight)));
        // The drive followed slowly, started and stopped by the deflection
        // (the passage over the station exercises the fast commands), and the
        // range switches went off on the way.
        const QByteArray log = eventLogText().mid(logStart);
        QVERIFY(SimulatedStation::countLogLines(log, "Motor slow rot because") > 0);
        QVERIFY(SimulatedStation::countLogLines(log, "Motor stop because") > 0);
        QVERIFY(!ui->farnearBox->isChecked());
        QVERIFY(s.w->nearBeamSwitched && s.w->attenuatorSwitched);
        for (const char *line : {"mode STFLIGHT standard flightmode", "**** !!!START UP!!! ****", "mode NOFLIGHT",
                                 "**** !!!FINISH FLIGHT!!! ****"})
            QVERIFY2(log.contains(line), line);
        // The journal of a flight without faults is that of the station's
        // own lines: no flood counted, nothing of the range link's watch, no
        // archive loss, no name taken.
        const QByteArray runLog = eventLogText();
        for (const char *line : {"Line repeated ", "Range message", "Range service", "Archive line", "Archive lines",
                                 "Info file could not", "Info file written", "Info file missing",
                                 "Files of an earlier flight"})
            QVERIFY2(!runLog.contains(line), line);

        // Coordinate file: the launch line, then a line every 1.1 s whose
        // range, angles and height match the truth.
        const QByteArray crd = readAll(s.w->crdFilePath);
        const QList<QByteArray> crdLines = linesOf(crd);
        QCOMPARE(crdLines.value(0), QByteArray("0.00\t150.00\t2.09\t0.03"));
        const double flightSeconds = truth.last().flightTime;
        QVERIFY2(crdLines.size() > flightSeconds / 1.1 - 5,
                 qPrintable(QStringLiteral("%1 lines in %2 s").arg(crdLines.size()).arg(flightSeconds)));
        double previousTime = 0;
        int checked = 0;
        for (int i = 1; i < crdLines.size(); ++i) {
            const QList<double> c = columns(crdLines.at(i));
            QVERIFY2(c.size() == 4, crdLines.at(i).constData());
            const double t = c[0];
            QVERIFY2(t >= previousTime && t - previousTime <= 2, crdLines.at(i).constData());
            previousTime = t;
            const double from = t - 0.5 - offset - 0.2, to = t + 0.5;
            const double height = heightFrom(c[1], c[3]);
            const double angleFrom = height > kAveragingHeight - 100 ? from - 5.1 : from;
            QByteArray why;
            const QByteArray what = "crd line " + QByteArray::number(i) + " \"" + crdLines.at(i) + "\" range";
            QVERIFY2(matchesTruth(truth, from, to, [](const TruthRow &r) { return r.range; }, c[1], kRangeTolerance,
                                  what, why),
                     why.constData());
            QVERIFY2(matchesTruth(truth, angleFrom, to, [](const TruthRow &r) { return r.azimuth * kDegree; }, c[2],
                                  kAngleToleranceDeg * kDegree + 0.0005, "azimuth of " + what, why),
                     why.constData());
            QVERIFY2(matchesTruth(truth, angleFrom, to, [](const TruthRow &r) { return r.elevation * kDegree; }, c[3],
                                  kAngleToleranceDeg * kDegree + 0.0005, "elevation of " + what, why),
                     why.constData());
            QVERIFY2(matchesTruth(truth, angleFrom, to, [](const TruthRow &r) { return r.height; }, height,
                                  kHeightTolerance, "height of " + what, why),
                     why.constData());
            ++checked;
        }
        QVERIFY(checked > 300);

        // Meteo file and its test copy: the surface line, then a line every
        // 2.5 s with the telemetry's temperature and humidity.
        const QByteArray tu = readAll(s.w->meteoFilePath);
        const QList<QByteArray> tuLines = linesOf(tu);
        QCOMPARE(tuLines.value(0), QByteArray("0.00\t-5.20\t81.00"));
        QVERIFY2(tuLines.size() > flightSeconds / 2.5 - 5, qPrintable(QString::number(tuLines.size())));
        QCOMPARE(linesOf(readAll(s.w->tuTestFilePath)).size(), tuLines.size());
        for (int i = 1; i < tuLines.size(); ++i) {
            const QList<double> c = columns(tuLines.at(i));
            QVERIFY2(c.size() == 3, tuLines.at(i).constData());
            const double from = c[0] - 0.5 - offset - 1.2, to = c[0] + 0.5;
            QByteArray why;
            const QByteArray what = "tu line " + QByteArray::number(i) + " \"" + tuLines.at(i) + "\"";
            QVERIFY2(matchesTruth(truth, from, to, [](const TruthRow &r) { return r.temperature; }, c[1],
                                  kTemperatureTolerance, "temperature of " + what, why),
                     why.constData());
            QVERIFY2(matchesTruth(truth, from, to, [](const TruthRow &r) { return r.humidity; }, c[2],
                                  kHumidityTolerance, "humidity of " + what, why),
                     why.constData());
        }

        // Profiles: temperature, humidity and wind were drawn up to the top.
        QVERIFY(s.w->profiles.tempProfile.count() > 20);
        QVERIFY(s.w->profiles.humProfile.count() > 20);
        QVERIFY(s.w->profiles.windProfile.count() > 5);
        double topOfTrack = 0;
        for (int i = 0; i < s.w->profiles.heightTrack.count(); ++i)
            topOfTrack = std::max(topOfTrack, s.w->profiles.heightTrack.at(1, i) * 1000.0);
        QVERIFY2(std::fabs(topOfTrack - truthTop) < kHeightTolerance, qPrintable(QString::number(topOfTrack)));

        // Info file: the station, surface and sonde data of the launch, with
        // the sonde's ground check near zero (the sonde reads the true surface).
        const QList<QByteArray> info = linesOf(readAll(s.w->infoFilePath));
        QStringList keys;
        QHash<QByteArray, QByteArray> fields;
        for (const QByteArray &line : info) {
            const int colon = line.indexOf(":\t");
            QVERIFY2(colon > 0, line.constData());
            keys << QString::fromLatin1(line.left(colon));
            fields.insert(line.left(colon), line.mid(colon + 2));
        }
        QCOMPARE(keys, (QStringList{"StationSynopticIndex", "StationLongitude", "StationLattitude",
                                    "StationHeightAboveSeaLevel", "RadarAboveStationExeeding", "OnGroundPressure",
                                    "OnGroundWindDirection", "OnGroundWindVelocity", "OnGroundHumidityError",
                                    "OnGroundTemperatureError", "StartYear", "StartMonth", "StartDay", "StartHour",
                                    "StartMinute", "NebulosityCode", "RadioZondType", "SondeTDeltaAtSetup",
                                    "SondeUDeltaAtSetup", "SondeTDeltaAtLaunch", "SondeUDeltaAtLaunch",
                                    "SondeSerialNumber", "ZondL616Type", "CoeffA", "CoeffB", "CoeffC", "CoeffR1",
                                    "CoeffR2", "CoeffK", "CoeffN", "CoeffM"}));
        const QList<QPair<QByteArray, QByteArray>> expected = {
            {"StationSynopticIndex", "26063"}, {"StationLongitude", "30.30"}, {"StationLattitude", "59.97"},
            {"StationHeightAboveSeaLevel", "4"}, {"RadarAboveStationExeeding", "10"}, {"OnGroundPressure", "1012.3"},
            {"OnGroundWindDirection", "270"}, {"OnGroundWindVelocity", "12"},
            {"StartYear", QByteArray::number(launchDate.year())}, {"StartMonth", QByteArray::number(launchDate.month())},
            {"StartDay", QByteArray::number(launchDate.day())}, {"RadioZondType", "89"}, {"ZondL616Type", "09"},
            {"CoeffA", "0.02"}, {"CoeffB", "3400"}, {"CoeffC", "0"}, {"CoeffR1", "10"}, {"CoeffR2", "0"},
            {"CoeffK", "-10"}, {"CoeffN", "20"}, {"CoeffM", "0"}};
        for (const auto &e : expected)
            QVERIFY2(fields.value(e.first) == e.second, e.first + " is " + fields.value(e.first));
        for (const char *key : {"OnGroundTemperatureError", "SondeTDeltaAtLaunch"})
            QVERIFY2(std::fabs(fields.value(key).toDouble()) <= kTemperatureTolerance + 0.05, key);
        for (const char *key : {"OnGroundHumidityError", "SondeUDeltaAtLaunch"})
            QVERIFY2(std::fabs(fields.value(key).toDouble()) <= kHumidityTolerance + 0.05, key);

        // Uploads: one coordinate upload per coordinate line (the launch line
        // included) and one meteo upload per meteo line; the latest of each
        // carries exactly its file.
        QVERIFY(s.waitFor(
            [&] {
                return s.dataServer.uploadsTo("/sonde/upc2.php").size() >= crdLines.size()
                       && s.dataServer.uploadsTo("/sonde/upc2_tu.php").size() >= tuLines.size();
            },
            10000));
        QTest::qWait(1000);
        QCOMPARE(s.dataServer.uploadsTo("/sonde/upc2.php").size(), crdLines.size());
        QCOMPARE(s.dataServer.uploadsTo("/sonde/upc2_tu.php").size(), tuLines.size());
        QCOMPARE(s.dataServer.latestContent("/sonde/upc2.php"), crd);
        QCOMPARE(s.dataServer.latestContent("/sonde/upc2_tu.php"), tu);

        // The report program got the flight's base name and "*".
        QString base = s.w->crdFilePath;
        base.chop(3);
        QVERIFY(s.waitFor([&] { return QFile::exists(s.reportArgumentsPath()); }, 5000));
        QCOMPARE(readAll(s.reportArgumentsPath()), (base + QStringLiteral(" *\n")).toUtf8());
        QCOMPARE(readAll(QDir::current().filePath(QStringLiteral("runit.bat"))),
                 ("@.\\services\\telegramm.exe " + base + "*").toUtf8());

        // After the finish nothing more is written, and the station took every
        // message of the simulator as it came.
        QTest::qWait(3000);
        QCOMPARE(readAll(s.w->crdFilePath), crd);
        QCOMPARE(s.w->trackingMode, 0);
        QVERIFY2(s.sim.unusableInput().isEmpty(), s.sim.unusableInput().value(0).constData());
        qInfo("checked after %.1f s of wall time", e2e::wallSeconds());
    }
};

WEXA_TEST_MAIN(TestE2EFlight)
#include "tst_e2e_flight.moc"
