#include "test_station.h"

#include "tracking/sun_position.h"

#include <QtTest>

#include <cmath>

namespace {

// An independent reference: the low-precision solar coordinates of Meeus,
// Astronomical Algorithms ch. 25 (apparent longitude with the nutation and
// aberration terms), the mean sidereal time of ch. 12 with the equation of the
// equinoxes, and the spherical transformation of ch. 13.
struct Reference
{
    double azimuth;
    double altitude;
};

double radians(double degrees) { return degrees * M_PI / 180.0; }
double degrees(double radians) { return radians * 180.0 / M_PI; }
double normalized(double degrees)
{
    const double r = std::fmod(degrees, 360.0);
    return r < 0 ? r + 360.0 : r;
}

Reference referenceSun(const QDateTime &utc, double latitude, double longitude)
{
    const double jd = utc.toMSecsSinceEpoch() / 86400000.0 + 2440587.5;
    const double t = (jd - 2451545.0) / 36525.0;
    const double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
    const double m = radians(357.52911 + 35999.05029 * t - 0.0001537 * t * t);
    const double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(m)
                     + (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
    const double omega = radians(125.04 - 1934.136 * t);
    const double lambda = radians(l0 + c - 0.00569 - 0.00478 * std::sin(omega));
    const double epsilon0 = 23.0 + 26.0 / 60 + 21.448 / 3600
                            - (46.8150 * t + 0.00059 * t * t - 0.001813 * t * t * t) / 3600;
    const double epsilon = radians(epsilon0 + 0.00256 * std::cos(omega));
    const double alpha = std::atan2(std::cos(epsilon) * std::sin(lambda), std::cos(lambda));
    const double delta = std::asin(std::sin(epsilon) * std::sin(lambda));

    const double gmst = 280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * t * t
                        - t * t * t / 38710000.0;
    const double nutationInLongitude = -0.00478 * std::sin(omega);
    const double gast = gmst + nutationInLongitude * std::cos(epsilon);
    const double h = radians(normalized(gast + longitude - degrees(alpha)));
    const double phi = radians(latitude);

    Reference r;
    r.altitude = degrees(std::asin(std::sin(phi) * std::sin(delta)
                                   + std::cos(phi) * std::cos(delta) * std::cos(h)));
    r.azimuth = normalized(degrees(std::atan2(std::sin(h), std::cos(h) * std::sin(phi)
                                                               - std::tan(delta) * std::cos(phi)))
                           + 180.0);
    return r;
}

double azimuthGap(double a, double b)
{
    const double d = std::fabs(normalized(a - b));
    return std::min(d, 360.0 - d);
}

} // namespace

class TestSunPosition : public QObject
{
    Q_OBJECT

private slots:
    void againstReference_data();
    void againstReference();
    void localTimeIsConverted();
    void refreshWithinASecondKeepsTheShownPlace();
    void azimuthFromNorth_data();
    void azimuthFromNorth();
};

void TestSunPosition::againstReference_data()
{
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    const auto at = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
    };
    QTest::newRow("midsummer morning, 55.75N 37.62E") << at(2024, 6, 21, 6, 30) << 55.75 << 37.62;
    QTest::newRow("midwinter noon, 55.75N 37.62E") << at(2023, 12, 21, 9, 15) << 55.75 << 37.62;
    QTest::newRow("equinox afternoon, 43.1N 131.9E") << at(2025, 3, 20, 6, 0) << 43.1 << 131.9;
    QTest::newRow("west of Greenwich, 40.0N 105.3W") << at(2022, 9, 1, 18, 45) << 40.0 << -105.3;
    QTest::newRow("southern hemisphere, 33.9S 18.4E") << at(2024, 1, 15, 14, 0) << -33.9 << 18.4;
    QTest::newRow("sun below the horizon, 61.7N 30.7E") << at(2024, 11, 3, 22, 10) << 61.7 << 30.7;
    QTest::newRow("no coordinates: 0N 0E") << at(2024, 4, 10, 8, 0) << 0.0 << 0.0;
    QTest::newRow("calibration morning, 59.97N 30.30E") << at(2026, 12, 24, 10, 15) << 59.97 << 30.30;
    QTest::newRow("arctic summer midnight, 69.0N 33.1E") << at(2030, 6, 20, 22, 30) << 69.0 << 33.1;
    QTest::newRow("tropics, low Sun, 1.3N 103.8E") << at(2027, 8, 5, 10, 40) << 1.3 << 103.8;
}

void TestSunPosition::againstReference()
{
    QFETCH(QDateTime, utc);
    QFETCH(double, latitude);
    QFETCH(double, longitude);

    const SunPosition sun = sunPosition(utc, latitude, longitude);
    const Reference ref = referenceSun(utc, latitude, longitude);
    QVERIFY(sun.azimuth >= 0.0 && sun.azimuth < 360.0);
    QVERIFY2(azimuthGap(sun.azimuth, ref.azimuth) < 0.01, 
             qPrintable(QStringLiteral("azimuth %1, reference %2").arg(sun.azimuth, 0, 'f', 4).arg(ref.azimuth, 0, 'f', 4)));
    QVERIFY2(std::fabs(sun.altitude - ref.altitude) < 0.01, 
             qPrintable(QStringLiteral("altitude %1, reference %2").arg(sun.altitude, 0, 'f', 4).arg(ref.altitude, 0, 'f', 4)));
}

void TestSunPosition::localTimeIsConverted()
{
    const QDateTime utc(QDate(2024, 6, 21), QTime(6, 30), Qt::UTC);
    const QDateTime local = utc.toOffsetFromUtc(3 * 3600);
    const SunPosition a = sunPosition(utc, 55.75, 37.62);
    const SunPosition b = sunPosition(local, 55.75, 37.62);
    QCOMPARE(a.azimuth, b.azimuth);
    QCOMPARE(a.altitude, b.altitude);
}

// The Sun's equatorial place is kept for a second between refreshes; the
// horizontal place computed from it must not differ from a fresh computation
// in anything the two-decimal labels could show, and must still turn with
// the Earth from one report to the next.
void TestSunPosition::refreshWithinASecondKeepsTheShownPlace()
{
    const QDateTime t(QDate(2024, 6, 21), QTime(11, 0, 0, 100), Qt::UTC);
    const QDateTime later = t.addMSecs(900);
    sunPosition(t, 55.75, 37.62);
    const SunPosition kept = sunPosition(later, 55.75, 37.62);
    sunPosition(t.addDays(10), 55.75, 37.62); // another place, computed afresh
    const SunPosition fresh = sunPosition(later, 55.75, 37.62);
    QVERIFY2(std::fabs(kept.azimuth - fresh.azimuth) < 1e-4 && std::fabs(kept.altitude - fresh.altitude) < 1e-4,
             qPrintable(QStringLiteral("%1/%2 against %3/%4").arg(kept.azimuth, 0, 'f', 6).arg(kept.altitude, 0, 'f', 6)
                            .arg(fresh.azimuth, 0, 'f', 6).arg(fresh.altitude, 0, 'f', 6)));
    // Near noon the Sun moves about 0.004° a second in azimuth: 0.9 s must
    // show in the unrounded value.
    const SunPosition before = sunPosition(t, 55.75, 37.62);
    QVERIFY(std::fabs(kept.azimuth - before.azimuth) > 1e-3);
}

void TestSunPosition::azimuthFromNorth_data()
{
    QTest::addColumn<double>("library");
    QTest::addColumn<double>("fromNorth");
    QTest::newRow("200 -> 20") << 200.0 << 20.0;
    QTest::newRow("180 -> 0, not 360") << 180.0 << 0.0;
    QTest::newRow("0 -> 180") << 0.0 << 180.0;
    QTest::newRow("179.99 -> 359.99") << 179.99 << 359.99;
}

void TestSunPosition::azimuthFromNorth()
{
    QFETCH(double, library);
    QFETCH(double, fromNorth);
    QCOMPARE(::azimuthFromNorth(library), fromNorth);
}

WEXA_TEST_MAIN(TestSunPosition)
#include "tst_tracking_sun.moc"
