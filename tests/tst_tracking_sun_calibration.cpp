// The Sun-pointing calibration log: its line format, reading it back, and the
// monthly means and drift shown to the operator.
#include "tracking/sun_calibration.h"

#include <QtTest>

namespace {
SunCalibrationEntry entry(const QDateTime &utc, double antennaAz, double antennaEl, double sunAz, double sunEl)
{
    SunCalibrationEntry e;
    e.utc = utc;
    e.antennaAzimuth = antennaAz;
    e.antennaElevation = antennaEl;
    e.sunAzimuth = sunAz;
    e.sunElevation = sunEl;
    return e;
}
QDateTime at(int y, int mo, int d, int h = 12) { return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC); }
} // namespace

class TestSunCalibration : public QObject
{
    Q_OBJECT

private slots:
    void offsets_data()
    {
        QTest::addColumn<double>("antenna");
        QTest::addColumn<double>("sun");
        QTest::addColumn<double>("offset");
        QTest::newRow("antenna east of the Sun") << 180.25 << 180.0 << 0.25;
        QTest::newRow("antenna west of the Sun") << 179.9 << 180.0 << -0.1;
        QTest::newRow("across north, antenna east") << 0.1 << 359.9 << 0.2;
        QTest::newRow("across north, antenna west") << 359.8 << 0.2 << -0.4;
        QTest::newRow("opposite") << 0.0 << 180.0 << 180.0;
    }
    void offsets()
    {
        QFETCH(double, antenna);
        QFETCH(double, sun);
        QFETCH(double, offset);
        QVERIFY(std::fabs(entry(at(2026, 1, 1), antenna, 0, sun, 0).azimuthOffset() - offset) < 1e-9);
    }

    void lineFormatAndReadingBack()
    {
        const SunCalibrationEntry e = entry(QDateTime(QDate(2026, 12, 24), QTime(10, 15, 30), Qt::UTC), 150.26, 9.87,
                                            150.1234, 9.9012);
        QCOMPARE(sunCalibrationLine(e), QByteArray("2026-12-24T10:15:30Z,150.260,9.870,150.123,9.901,0.137,-0.031\n"));
        // A local time is written as UTC.
        SunCalibrationEntry local = e;
        local.utc = e.utc.toOffsetFromUtc(3 * 3600);
        QCOMPARE(sunCalibrationLine(local), sunCalibrationLine(e));

        const QByteArray file = sunCalibrationHeader() + sunCalibrationLine(e)
                                + "2026-12-24T11:00:00Z,1,2,3\n"                     // too few columns
                                + "yesterday,150,9,150,9,0,0\n"                     // no time
                                + "2026-12-24T12:00:00Z,150,nan,150,9,0,0\n"        // not a number
                                + "2026-12-24T13:00:00Z,1e,9,150,9,0,0\n"           // damaged
                                + "\n"
                                + sunCalibrationLine(entry(at(2027, 1, 2), 10, 20, 10.5, 19.5)).trimmed(); // no line end
        const QList<SunCalibrationEntry> read = parseSunCalibration(file);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).utc, e.utc);
        QCOMPARE(read.at(0).antennaAzimuth, 150.26);
        QCOMPARE(read.at(0).sunAzimuth, 150.123);
        QCOMPARE(read.at(1).elevationOffset(), 0.5);
        QVERIFY(parseSunCalibration(QByteArray("\x00\xff,,,,,,\n", 10)).isEmpty());
    }

    void monthlyMeansAndDrift()
    {
        // The antenna creeps east by 0.01° a day and sinks by 0.005° a day.
        QList<SunCalibrationEntry> entries;
        for (int day = 0; day < 60; day += 3) {
            const QDateTime t = at(2026, 11, 1).addDays(day);
            entries.append(entry(t, 200.0 + 0.01 * day, 20.0 - 0.005 * day, 200.0, 20.0));
        }
        const QList<SunCalibrationMonth> months = sunCalibrationMonths(entries);
        QCOMPARE(months.size(), 2);
        QCOMPARE(months.at(0).month, QStringLiteral("2026-11"));
        QCOMPARE(months.at(0).count, 10);          // days 0, 3, ... 27
        QVERIFY(std::fabs(months.at(0).azimuthOffset - 0.135) < 1e-9);
        QCOMPARE(months.at(1).month, QStringLiteral("2026-12"));
        const SunCalibrationDrift drift = sunCalibrationDrift(entries);
        QVERIFY(drift.known);
        QVERIFY(std::fabs(drift.azimuthPerMonth - 0.3) < 1e-6);
        QVERIFY(std::fabs(drift.elevationPerMonth + 0.15) < 1e-6);
    }

    void driftNeedsADay()
    {
        QVERIFY(!sunCalibrationDrift({}).known);
        QVERIFY(!sunCalibrationDrift({entry(at(2026, 1, 1), 1, 1, 0, 0)}).known);
        QVERIFY(!sunCalibrationDrift({entry(at(2026, 1, 1, 9), 1, 1, 0, 0), entry(at(2026, 1, 1, 15), 2, 2, 0, 0)}).known);
        QVERIFY(sunCalibrationDrift({entry(at(2026, 1, 1), 1, 1, 0, 0), entry(at(2026, 1, 2), 2, 2, 0, 0)}).known);
    }
};

QTEST_GUILESS_MAIN(TestSunCalibration)
#include "tst_tracking_sun_calibration.moc"
