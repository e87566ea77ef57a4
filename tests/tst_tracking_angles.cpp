#include "test_station.h"

#include "tracking/angles.h"
#include "tracking/line_fit.h"

#include <QtTest>

#include <cmath>

namespace {

// Whole-degree signed difference by plain modular arithmetic, half turn +180.
int modularDifference(int a, int b)
{
    int d = (a - b) % 360;
    if (d <= -180)
        d += 360;
    else if (d > 180)
        d -= 360;
    return d;
}

// Distance of two azimuths on the circle, degrees.
double circularGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

} // namespace

class TestAngles : public QObject
{
    Q_OBJECT

private slots:
    void angleDifference_data();
    void angleDifference();
    void angleDifferenceMatchesModularArithmetic();
    void goalAzimuth_data();
    void goalAzimuth();
    void ringAverages_data();
    void ringAverages();
    void ringIndexWraps();
    void ringAveragesAfterRestart_data();
    void ringAveragesAfterRestart();
    void interpolate_data();
    void interpolate();
    void fitLineLeavesFewPointsAlone();
};

void TestAngles::angleDifference_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("difference");

    QTest::newRow("10 is right of 350, across north") << 10 << 350 << 20;
    QTest::newRow("350 is left of 10, across north") << 350 << 10 << -20;
    QTest::newRow("0 and 359") << 0 << 359 << 1;
    QTest::newRow("359 and 0") << 359 << 0 << -1;
    QTest::newRow("one degree, 121 and 120") << 121 << 120 << 1;
    QTest::newRow("two degrees, 122 and 120") << 122 << 120 << 2;
    QTest::newRow("same azimuth") << 77 << 77 << 0;
    QTest::newRow("179 to the right") << 179 << 0 << 179;
    QTest::newRow("181 is 179 to the left") << 181 << 0 << -179;
    QTest::newRow("half turn is +180") << 200 << 20 << 180;
    QTest::newRow("half turn the other way is +180") << 20 << 200 << 180;
    QTest::newRow("stop point below zero, -10 and 350") << 350 << -10 << 0;
    QTest::newRow("more than a turn") << 725 << 0 << 5;
    QTest::newRow("both negative") << -90 << -100 << 10;
}

void TestAngles::angleDifference()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, difference);
    QCOMPARE(::angleDifference(a, b), difference);
    QCOMPARE(::angleDistance(a, b), std::abs(difference));
}

void TestAngles::angleDifferenceMatchesModularArithmetic()
{
    // The rotation is computed in single precision; every whole-degree pair
    // must still give the whole answer.
    for (int a = -360; a <= 720; a += 1) {
        for (int b = 0; b < 360; b += 13) {
            if (::angleDifference(a, b) != modularDifference(a, b))
                QFAIL(qPrintable(QStringLiteral("angleDifference(%1, %2) = %3, expected %4")
                                     .arg(a).arg(b).arg(::angleDifference(a, b)).arg(modularDifference(a, b))));
        }
    }
}

void TestAngles::goalAzimuth_data()
{
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("goal");
    QTest::newRow("200.5 -> 20.5") << 200.5f << 20.5f;
    QTest::newRow("180 -> 360, not 0") << 180.0f << 360.0f;
    QTest::newRow("0 -> 180") << 0.0f << 180.0f;
    QTest::newRow("90.25 -> 270.25") << 90.25f << 270.25f;
    QTest::newRow("360 -> 180") << 360.0f << 180.0f;
}

void TestAngles::goalAzimuth()
{
    QFETCH(float, azimuth);
    QFETCH(float, goal);
    QCOMPARE(overStationGoalAzimuth(azimuth), goal);
}

void TestAngles::ringAverages_data()
{
    QTest::addColumn<QVector<float>>("azimuths");
    QTest::addColumn<QVector<float>>("elevations");
    QTest::addColumn<double>("averageAzimuth");
    QTest::addColumn<double>("averageElevation");

    // Unwritten slots count as azimuth 0 and elevation 0.
    QTest::newRow("one report pulled toward north")
        << QVector<float>{90.0f} << QVector<float>{40.0f}
        << std::atan2(0.01, 0.99) * 180.0 / M_PI << 0.4;
    QTest::newRow("fifty reports pulled halfway")
        << QVector<float>(50, 90.0f) << QVector<float>(50, 30.0f) << 45.0 << 15.0;
    QTest::newRow("full ring of one direction")
        << QVector<float>(100, 250.0f) << QVector<float>(100, 12.5f) << 250.0 << 12.5;
    const QVector<float> acrossNorth = QVector<float>(50, 350.0f) + QVector<float>(50, 10.0f);
    QTest::newRow("mean across north") << acrossNorth << QVector<float>(100, 20.0f) << 0.0 << 20.0;
    QVector<float> overwritten = QVector<float>(100, 90.0f) + QVector<float>(100, 270.0f);
    QTest::newRow("older reports overwritten")
        << overwritten << (QVector<float>(100, 80.0f) + QVector<float>(100, 10.0f)) << 270.0 << 10.0;
}

void TestAngles::ringAverages()
{
    QFETCH(QVector<float>, azimuths);
    QFETCH(QVector<float>, elevations);
    QFETCH(double, averageAzimuth);
    QFETCH(double, averageElevation);

    AngleRings rings;
    for (int i = 0; i < azimuths.size(); ++i)
        rings.add(azimuths[i], elevations[i]);
    QVERIFY(rings.averageAzimuth() >= 0.0f && rings.averageAzimuth() < 360.0f + 1e-3f);
    QVERIFY2(circularGap(rings.averageAzimuth(), averageAzimuth) < 1e-3,
             qPrintable(QString::number(rings.averageAzimuth())));
    QVERIFY2(std::fabs(rings.averageElevation() - averageElevation) < 1e-3,
             qPrintable(QString::number(rings.averageElevation())));
}

void TestAngles::ringIndexWraps()
{
    AngleRings rings;
    for (int i = 0; i < 100; ++i)
        rings.add(1.0f, 1.0f);
    QCOMPARE(rings.ringIndex(), 100);
    rings.add(2.0f, 3.0f);
    QCOMPARE(rings.ringIndex(), 1);
    QCOMPARE(rings.azimuthRing()[0], 2.0f);
    QCOMPARE(rings.elevationRing()[0], 3.0f);
    for (int i = 100; i < AngleRings::kSlots; ++i) {
        QCOMPARE(rings.azimuthRing()[i], 0.0f);
        QCOMPARE(rings.elevationRing()[i], 0.0f);
    }
}

void TestAngles::ringAveragesAfterRestart_data()
{
    QTest::addColumn<QVector<float>>("azimuthsBefore");
    QTest::addColumn<QVector<float>>("elevationsBefore");
    QTest::addColumn<QVector<float>>("azimuthsAfter");
    QTest::addColumn<QVector<float>>("elevationsAfter");
    QTest::addColumn<double>("averageAzimuth");
    QTest::addColumn<double>("averageElevation");
    QTest::addColumn<int>("counted");

    // Tracking resumes after the antenna turned round: nothing from before
    // counts, and no empty slot pulls the means toward north or the horizon.
    QTest::newRow("one report is its own mean")
        << QVector<float>(100, 90.0f) << QVector<float>(100, 80.0f) << QVector<float>{270.0f}
        << QVector<float>{85.0f} << 270.0 << 85.0 << 1;
    QTest::newRow("three reports across north")
        << QVector<float>(100, 180.0f) << QVector<float>(100, 10.0f) << QVector<float>{350.0f, 10.0f, 0.0f}
        << QVector<float>{20.0f, 22.0f, 24.0f} << 0.0 << 22.0 << 3;
    QTest::newRow("restart before the ring was ever full")
        << QVector<float>(30, 120.0f) << QVector<float>(30, 5.0f) << QVector<float>(10, 300.0f)
        << QVector<float>(10, 40.0f) << 300.0 << 40.0 << 10;
    QTest::newRow("reports of the turn wrapped round the ring")
        << QVector<float>(195, 10.0f) << QVector<float>(195, 70.0f) << QVector<float>(8, 190.0f)
        << QVector<float>(8, 86.0f) << 190.0 << 86.0 << 8;
    QTest::newRow("a full ring after the restart counts 100 again")
        << QVector<float>(50, 90.0f) << QVector<float>(50, 10.0f)
        << (QVector<float>(50, 0.0f) + QVector<float>(100, 45.0f)) << (QVector<float>(50, 0.0f) + QVector<float>(100, 30.0f))
        << 45.0 << 30.0 << 100;
    QTest::newRow("restart with nothing after keeps the last means")
        << QVector<float>(100, 250.0f) << QVector<float>(100, 12.5f) << QVector<float>() << QVector<float>() << 250.0
        << 12.5 << 0;
}

void TestAngles::ringAveragesAfterRestart()
{
    QFETCH(QVector<float>, azimuthsBefore);
    QFETCH(QVector<float>, elevationsBefore);
    QFETCH(QVector<float>, azimuthsAfter);
    QFETCH(QVector<float>, elevationsAfter);
    QFETCH(double, averageAzimuth);
    QFETCH(double, averageElevation);
    QFETCH(int, counted);

    AngleRings rings;
    for (int i = 0; i < azimuthsBefore.size(); ++i)
        rings.add(azimuthsBefore[i], elevationsBefore[i]);
    rings.restart();
    for (int i = 0; i < azimuthsAfter.size(); ++i)
        rings.add(azimuthsAfter[i], elevationsAfter[i]);
    QCOMPARE(rings.counted(), counted);
    QVERIFY2(circularGap(rings.averageAzimuth(), averageAzimuth) < 1e-3,
             qPrintable(QString::number(rings.averageAzimuth())));
    QVERIFY2(std::fabs(rings.averageElevation() - averageElevation) < 1e-3,
             qPrintable(QString::number(rings.averageElevation())));
}

void TestAngles::interpolate_data()
{
    QTest::addColumn<float>("fromPoint");
    QTest::addColumn<float>("fromValue");
    QTest::addColumn<float>("toPoint");
    QTest::addColumn<float>("toValue");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("result");

    QTest::newRow("midway, 0:10 to 10:30 at 5") << 0.f << 10.f << 10.f << 30.f << 5.f << 20.f;
    QTest::newRow("at the first point") << 0.f << 10.f << 10.f << 30.f << 0.f << 10.f;
    QTest::newRow("beyond the second point") << 0.f << 10.f << 10.f << 30.f << 15.f << 40.f;
    QTest::newRow("falling line") << 100.f << 5.f << 200.f << -5.f << 150.f << 0.f;
    QTest::newRow("points swapped") << 10.f << 30.f << 0.f << 10.f << 5.f << 20.f;
    QTest::newRow("one place: mean of the values") << 7.f << 2.f << 7.f << 6.f << 123.f << 4.f;
    QTest::newRow("one place at zero") << 0.f << -1.f << 0.f << 3.f << 0.f << 1.f;
}

void TestAngles::interpolate()
{
    QFETCH(float, fromPoint);
    QFETCH(float, fromValue);
    QFETCH(float, toPoint);
    QFETCH(float, toValue);
    QFETCH(float, value);
    QFETCH(float, result);
    QCOMPARE(interpolateValue(fromPoint, fromValue, toPoint, toValue, value), result);
}

void TestAngles::fitLineLeavesFewPointsAlone()
{
    float slope = 7.0f, intercept = -3.0f;
    const _fpoint one[1] = {{1.0f, 2.0f}};
    fitLine(one, 1, &slope, &intercept);
    QCOMPARE(slope, 7.0f);
    QCOMPARE(intercept, -3.0f);
    fitLine(nullptr, 0, &slope, &intercept);
    QCOMPARE(slope, 7.0f);

    const std::vector<_fpoint> line{{0.f, 1.f}, {1.f, 3.f}, {2.f, 5.f}, {4.f, 9.f}};
    fitLine(line, &slope, &intercept);
    QCOMPARE(slope, 2.0f);
    QCOMPARE(intercept, 1.0f);
}

WEXA_TEST_MAIN(TestAngles)
#include "tst_tracking_angles.moc"
