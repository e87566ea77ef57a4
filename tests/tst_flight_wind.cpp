#include "test_station.h"

#include "flight/wind.h"

#include <cmath>

class TestFlightWind : public QObject
{
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void wind_data();
    void wind();
    void windNeedsElapsedTime_data();
    void windNeedsElapsedTime();
    void midValue_data();
    void midValue();
    void midDirection_data();
    void midDirection();
    void verticalSpeed_data();
    void verticalSpeed();
    void profileArrayStopsAtItsEnd();
    void profileStepChecks_data();
    void profileStepChecks();
    void profileStepWindSequence();
    void profileStepMidDirectionAcrossNorth();
    void profileStepWhileTheAntennaTurns();
    void profileStepReportsFullOnce();
};

void TestFlightWind::position_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("z");
    QTest::newRow("10 km at 30° towards 90°") << 10000.0 << 30.0 << 90.0 << 0.f << 8660.254f;
    QTest::newRow("north on the horizon") << 1000.0 << 0.0 << 0.0 << 1000.f << 0.f;
    QTest::newRow("south") << 1000.0 << 0.0 << 180.0 << -1000.f << 0.f;
    QTest::newRow("west") << 1000.0 << 0.0 << 270.0 << 0.f << -1000.f;
    QTest::newRow("zenith") << 1000.0 << 90.0 << 45.0 << 0.f << 0.f;
    QTest::newRow("zero range") << 0.0 << 30.0 << 90.0 << 0.f << 0.f;
}

void TestFlightWind::position()
{
    QFETCH(double, distance);
    QFETCH(double, elevation);
    QFETCH(double, azimuth);
    QFETCH(float, x);
    QFETCH(float, z);
    const HorizontalPosition p = horizontalPosition(distance, elevation, azimuth);
    QVERIFY2(std::fabs(p.x - x) < 0.01f, QByteArray::number(p.x));
    QVERIFY2(std::fabs(p.z - z) < 0.01f, QByteArray::number(p.z));
}

void TestFlightWind::wind_data()
{
    QTest::addColumn<float>("dx");
    QTest::addColumn<float>("dz");
    QTest::addColumn<float>("dtMs");
    QTest::addColumn<float>("vx");
    QTest::addColumn<float>("vz");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("direction");
    QTest::newRow("moving north: from 180") << 100.f << 0.f << 10000.f << 10.f << 0.f << 10.f << 180.f;
    QTest::newRow("moving east: from 270") << 0.f << 50.f << 10000.f << 0.f << 5.f << 5.f << 270.f;
    QTest::newRow("moving south: from 0") << -100.f << 0.f << 10000.f << -10.f << 0.f << 10.f << 0.f;
    QTest::newRow("moving west: from 90") << 0.f << -100.f << 10000.f << 0.f << -10.f << 10.f << 90.f;
    QTest::newRow("north-east: from 225") << 30.f << 30.f << 1000.f << 30.f << 30.f << 42.426407f << 225.f;
    QTest::newRow("standing: from 180") << 0.f << 0.f << 10000.f << 0.f << 0.f << 0.f << 180.f;
}

void TestFlightWind::wind()
{
    QFETCH(float, dx);
    QFETCH(float, dz);
    QFETCH(float, dtMs);
    QFETCH(float, vx);
    QFETCH(float, vz);
    QFETCH(float, speed);
    QFETCH(float, direction);
    WindVector w;
    QVERIFY(windVector({1000.f + dx, 2000.f + dz}, 50000.f + dtMs, {1000.f, 2000.f}, 50000.f, w));
    QVERIFY(std::fabs(w.vx - vx) < 1e-3f);
    QVERIFY(std::fabs(w.vz - vz) < 1e-3f);
    QVERIFY(std::fabs(windSpeed(w.vx, w.vz) - speed) < 1e-3f);
    const float d = windDirection(w.vx, w.vz);
    QVERIFY2(std::fabs(d - direction) < 1e-3f, QByteArray::number(d));
    QVERIFY(d >= 0.f && d < 360.f);
}

void TestFlightWind::windNeedsElapsedTime_data()
{
    QTest::addColumn<float>("previousMs");
    QTest::addColumn<float>("nowMs");
    QTest::newRow("same moment") << 5000.f << 5000.f;
    QTest::newRow("clock restarted by a new launch") << 7200000.f << 15000.f;
}

void TestFlightWind::windNeedsElapsedTime()
{
    QFETCH(float, previousMs);
    QFETCH(float, nowMs);
    WindVector w;
    QVERIFY(!windVector({100.f, 100.f}, nowMs, {0.f, 0.f}, previousMs, w));
}

void TestFlightWind::midValue_data()
{
    QTest::addColumn<float>("fromPoint");
    QTest::addColumn<float>("fromValue");
    QTest::addColumn<float>("toPoint");
    QTest::addColumn<float>("toValue");
    QTest::addColumn<float>("at");
    QTest::addColumn<float>("expected");
    QTest::newRow("line through two points") << 0.f << 10.f << 10.f << 30.f << 5.f << 20.f;
    QTest::newRow("values 350 and 10 give 180 (a plain mean, not for directions)") << 1.f << 350.f << 1.2f << 10.f << 1.1f << 180.f;
    QTest::newRow("equal heights give the mean") << 2.f << 4.f << 2.f << 8.f << 2.f << 6.f;
    QTest::newRow("outside the points") << 0.f << 0.f << 1.f << 1.f << 3.f << 3.f;
}

void TestFlightWind::midValue()
{
    QFETCH(float, fromPoint);
    QFETCH(float, fromValue);
    QFETCH(float, toPoint);
    QFETCH(float, toValue);
    QFETCH(float, at);
    QFETCH(float, expected);
    const float v = midProfileValue(fromPoint, fromValue, toPoint, toValue, at);
    QVERIFY2(std::fabs(v - expected) < 1e-3f, QByteArray::number(v));
}

namespace {
double circularGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}
} // namespace

void TestFlightWind::midDirection_data()
{
    QTest::addColumn<float>("fromSpeed");
    QTest::addColumn<float>("fromDirection");
    QTest::addColumn<float>("toSpeed");
    QTest::addColumn<float>("toDirection");
    QTest::addColumn<double>("expected");
    QTest::newRow("355 and 5 straddle north") << 10.f << 355.f << 10.f << 5.f << 0.0;
    QTest::newRow("350 and 10 give north, not south") << 10.f << 350.f << 10.f << 10.f << 0.0;
    QTest::newRow("10 and 350, the other order") << 10.f << 10.f << 10.f << 350.f << 0.0;
    QTest::newRow("a hair either side of north") << 8.f << 359.9f << 8.f << 0.1f << 0.0;
    QTest::newRow("across south") << 10.f << 170.f << 10.f << 190.f << 180.0;
    QTest::newRow("same direction") << 5.f << 200.f << 7.f << 200.f << 200.0;
    QTest::newRow("a quarter apart") << 10.f << 80.f << 10.f << 100.f << 90.0;
    QTest::newRow("the stronger wind weighs more") << 30.f << 0.f << 10.f << 90.f << std::atan2(10.0, 30.0) * 180.0 / M_PI;
    QTest::newRow("a calm step has no direction of its own") << 0.f << 40.f << 10.f << 120.f << 120.0;
    QTest::newRow("two calm steps: mean of the directions") << 0.f << 80.f << 0.f << 100.f << 90.0;
    QTest::newRow("equal winds from opposite sides keep the later") << 10.f << 90.f << 10.f << 270.f << 270.0;
    QTest::newRow("opposite, the later stronger") << 5.f << 90.f << 15.f << 270.f << 270.0;
}

void TestFlightWind::midDirection()
{
    QFETCH(float, fromSpeed);
    QFETCH(float, fromDirection);
    QFETCH(float, toSpeed);
    QFETCH(float, toDirection);
    QFETCH(double, expected);
    const float d = midWindDirection(fromSpeed, fromDirection, toSpeed, toDirection);
    QVERIFY2(d >= 0.0f && d < 360.0f, QByteArray::number(d));
    QVERIFY2(circularGap(d, expected) < 1e-3, QByteArray::number(d));
}

void TestFlightWind::verticalSpeed_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("below80");
    QTest::addColumn<bool>("perMinute");
    QTest::addColumn<bool>("computed");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("alarm");
    // The previous vertical-speed height is 1000 m.
    QTest::newRow("155 m in 31 s per minute") << "1155" << qint64(31000) << false << true << true << QByteArray("300") << false;
    QTest::newRow("155 m in 31 s per second") << "1155" << qint64(31000) << false << false << true << QByteArray("5") << false;
    QTest::newRow("interval not passed") << "1155" << qint64(30000) << false << false << false << QByteArray() << false;
    QTest::newRow("longer interval above 100 hPa") << "1155" << qint64(31000) << true << false << false << QByteArray() << false;
    QTest::newRow("longer interval passed") << "1700" << qint64(70001) << true << false << true << QByteArray("10") << false;
    QTest::newRow("falling is red") << "900" << qint64(40000) << false << false << true << QByteArray("-2") << true;
    QTest::newRow("too fast is red") << "1400" << qint64(31000) << false << false << true << QByteArray("13") << true;
    QTest::newRow("height placeholder") << "-------------" << qint64(90000) << false << false << false << QByteArray() << false;
}

void TestFlightWind::verticalSpeed()
{
    QFETCH(QString, height);
    QFETCH(qint64, elapsed);
    QFETCH(bool, below80);
    QFETCH(bool, perMinute);
    QFETCH(bool, computed);
    QFETCH(QByteArray, text);
    QFETCH(bool, alarm);
    VerticalSpeedState state;
    state.vsHeight = 1000;
    state.skipFirstVSpeed = false;
    const VerticalSpeedStep step = verticalSpeedStep(state, height, elapsed, below80, 40000, perMinute);
    QCOMPARE(step.computed, computed);
    QCOMPARE(step.text.value_or(QByteArray()), text);
    QCOMPARE(step.alarm, alarm);
    QCOMPARE(state.vsHeightPrev, computed ? 1000.f : 0.f);

    // The first value of a run is not shown.
    VerticalSpeedState first;
    first.vsHeight = 1000;
    const VerticalSpeedStep firstStep = verticalSpeedStep(first, height, elapsed, below80, 40000, perMinute);
    QVERIFY(!firstStep.text);
    QCOMPARE(first.skipFirstVSpeed, !computed);
}

void TestFlightWind::profileArrayStopsAtItsEnd()
{
    ProfileArray<2> profile;
    for (int i = 0; i < ProfileArray<2>::kCapacity; ++i)
        QVERIFY(profile.append({double(i), 1.0}) == ProfileArray<2>::Append::Stored);
    QVERIFY(profile.append({-1.0, -1.0}) == ProfileArray<2>::Append::FullNow);
    QVERIFY(profile.append({-1.0, -1.0}) == ProfileArray<2>::Append::Full);
    QCOMPARE(profile.count(), ProfileArray<2>::kCapacity);
    QCOMPARE(profile.at(0, ProfileArray<2>::kCapacity - 1), double(ProfileArray<2>::kCapacity - 1));
    // Columns are contiguous for the plots.
    QCOMPARE(profile.column(1) - profile.column(0), std::ptrdiff_t(ProfileArray<2>::kCapacity));
}

void TestFlightWind::profileStepChecks_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("hum");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("fallCount");
    QTest::addColumn<int>("tempPoints");
    QTest::addColumn<int>("humPoints");
    // Before the step: last checked height 1500 m, fall count 2, last profile height 1.5 km.
    QTest::newRow("rising adds both points") << 400000 << "2000" << "-5.0" << "60.0" << true << 0 << 3 << 3;
    QTest::newRow("humidity placeholder adds temperature only") << 400000 << "2000" << "-5.0" << "/////" << true << 0 << 3 << 2;
    QTest::newRow("temperature placeholder adds nothing") << 400000 << "2000" << "/////" << "60.0" << true << 0 << 2 << 2;
    QTest::newRow("same height as last point dropped") << 400000 << "1500" << "-5.0" << "60.0" << true << 0 << 2 << 2;
    QTest::newRow("falling counts") << 400000 << "1400" << "-5.0" << "60.0" << true << 3 << 2 << 2;
    QTest::newRow("faster than 10 m/s skipped") << 200000 << "3000" << "-5.0" << "60.0" << false << 2 << 2 << 2;
    QTest::newRow("height placeholder skipped") << 400000 << "-------------" << "-5.0" << "60.0" << false << 2 << 2 << 2;
}

void TestFlightWind::profileStepChecks()
{
    QFETCH(int, elapsedMs);
    QFETCH(QString, height);
    QFETCH(QString, temp);
    QFETCH(QString, hum);
    QFETCH(bool, checked);
    QFETCH(int, fallCount);
    QFETCH(int, tempPoints);
    QFETCH(int, humPoints);
    FlightProfiles profiles;
    profiles.setSurfacePoints(15, 80, 150);
    profiles.tempProfile.append({10, 1.5});
    profiles.humProfile.append({70, 1.5});
    profiles.lastCheckedHeight = 1500;
    profiles.fallCount = 2;
    FlightProfiles::StepInputs in;
    in.elapsedMs = elapsedMs;
    in.heightText = height;
    in.tempText = temp;
    in.humText = hum;
    in.distText = "5000";
    in.elevationText = "20";
    in.azimuthText = "45";
    const FlightProfiles::StepResult result = profiles.profileStep(in);
    QCOMPARE(result.checked, checked);
    QCOMPARE(profiles.fallCount, fallCount);
    QCOMPARE(profiles.tempProfile.count(), tempPoints);
    QCOMPARE(profiles.humProfile.count(), humPoints);
    QCOMPARE(profiles.heightTrack.count(), 1); // the height track grows at every step
    QCOMPARE(profiles.lastCheckedHeight, checked ? height.toFloat() : 1500.f);
    QCOMPARE(result.windComputed, checked && fallCount == 0);
}

void TestFlightWind::profileStepWindSequence()
{
    FlightProfiles profiles;
    profiles.setSurfacePoints(15, 80, 150);
    FlightProfiles::StepInputs in;
    in.launchDistance = 100; // launch point 100 m north
    in.launchAzimuthDegrees = 0;
    in.launchElevationDegrees = 0;
    in.tempText = "10";
    in.humText = "50";
    in.elevationText = "0";
    in.azimuthText = "0";

    // First wind step: from the launch point at time 0.
    in.elapsedMs = 10000;
    in.heightText = "50";
    in.distText = "200";
    FlightProfiles::StepResult r = profiles.profileStep(in);
    QVERIFY(r.windComputed);
    QVERIFY(!profiles.firstWindStep);
    QCOMPARE(profiles.windProfile.count(), 1);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::WindSpeed, 0), 10.0);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::WindDirection, 0), 180.0);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::MidHeight, 0), 0.05);
    QVERIFY(r.trace.contains("PROF_time=10000\n "));
    QVERIFY(r.trace.contains("vx=10.000000\n "));

    // Second: 10 s later, 100 m further north; the same height is kept.
    in.elapsedMs = 20000;
    in.distText = "300";
    r = profiles.profileStep(in);
    QCOMPARE(profiles.windProfile.count(), 2);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::MidSpeed, 1), 0.0); // entry 1 of the mid values stays empty

    // Third: moving east, 20 s later; a lower height is a fall and skips the wind.
    in.elapsedMs = 40000;
    in.heightText = "40";
    r = profiles.profileStep(in);
    QVERIFY(!r.windComputed);
    QCOMPARE(profiles.fallCount, 1);

    in.heightText = "60";
    in.elapsedMs = 50000;
    in.azimuthText = "90";
    in.distText = "300";
    r = profiles.profileStep(in);
    QVERIFY(r.windComputed);
    QCOMPARE(profiles.windProfile.count(), 3);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::WindHeight, 2), 0.06);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::MidHeight, 2), double((0.05f + 0.06f) / 2.0f));
    const double speed = profiles.windProfile.at(FlightProfiles::WindSpeed, 2);
    QVERIFY2(std::fabs(speed - std::sqrt(300.0 * 300.0 * 2) / 30.0) < 1e-3, QByteArray::number(speed));
    const double mid = profiles.windProfile.at(FlightProfiles::MidSpeed, 2);
    QVERIFY(std::fabs(mid - (10.0 + speed) / 2.0) < 1e-3);

    // A range jump to a lower height keeps the wind heights from decreasing.
    profiles.lastCheckedHeight = 0;
    in.heightText = "55";
    in.elapsedMs = 60000;
    r = profiles.profileStep(in);
    QVERIFY(r.windComputed);
    QCOMPARE(profiles.windProfile.at(FlightProfiles::WindHeight, 3), 0.06);
}

void TestFlightWind::profileStepMidDirectionAcrossNorth()
{
    // The sonde is carried toward 175° for two steps (wind from 355°), then
    // toward 185° (wind from 5°): the plotted mid direction is north.
    FlightProfiles profiles;
    profiles.setSurfacePoints(15, 80, 150);
    FlightProfiles::StepInputs in;
    in.tempText = "10";
    in.humText = "50";
    in.elevationText = "0";
    const double step = 100.0; // m per 10 s
    double x = 0, z = 0;
    const float towards[] = {175.f, 175.f, 185.f};
    for (int i = 0; i < 3; ++i) {
        x += step * std::cos(towards[i] * M_PI / 180.0);
        z += step * std::sin(towards[i] * M_PI / 180.0);
        double azimuth = std::atan2(z, x) * 180.0 / M_PI;
        if (azimuth < 0)
            azimuth += 360.0;
        in.elapsedMs = 10000 * (i + 1);
        in.heightText = QString::number(50 + 10 * i);
        in.distText = QString::number(std::hypot(x, z), 'f', 4);
        in.azimuthText = QString::number(azimuth, 'f', 4);
        QVERIFY(profiles.profileStep(in).windComputed);
    }
    QCOMPARE(profiles.windProfile.count(), 3);
    QVERIFY(circularGap(profiles.windProfile.at(FlightProfiles::WindDirection, 1), 355.0) < 0.1);
    QVERIFY(circularGap(profiles.windProfile.at(FlightProfiles::WindDirection, 2), 5.0) < 0.1);
    const double mid = profiles.windProfile.at(FlightProfiles::MidDirection, 2);
    QVERIFY2(circularGap(mid, 0.0) < 0.1, QByteArray::number(mid));
    // The mid speed is still the mean of the two speeds.
    QVERIFY(std::fabs(profiles.windProfile.at(FlightProfiles::MidSpeed, 2) - 10.0) < 0.01);
}

void TestFlightWind::profileStepWhileTheAntennaTurns()
{
    // Over the station the angle fields follow the turning antenna: a step
    // then adds no temperature, humidity or wind point and leaves the fall
    // check alone; the first step after the turn takes the wind over the
    // whole time since the last step before it.
    FlightProfiles profiles;
    profiles.setSurfacePoints(15, 80, 150);
    FlightProfiles::StepInputs in;
    in.tempText = "-20";
    in.humText = "40";
    in.elevationText = "0";
    in.azimuthText = "0";
    in.distText = "1000";
    in.heightText = "5000";
    in.elapsedMs = 1000000;
    profiles.firstWindStep = false;
    profiles.prevPosX = 990;
    profiles.prevPosTime = 999000;
    QVERIFY(profiles.profileStep(in).windComputed);
    profiles.fallCount = 2; // a fall begun before the passage

    struct Turning { const char *height, *azimuth; };
    // The antenna's azimuth sweeps round; the heights are its own.
    const Turning turn[] = {{"4990", "30"}, {"4995", "90"}, {"5001", "150"}, {"4980", "200"}};
    int ms = 1000000;
    in.antennaTurning = true;
    for (const Turning &t : turn) {
        in.heightText = t.height;
        in.azimuthText = t.azimuth;
        in.elapsedMs = ms += 1000;
        const FlightProfiles::StepResult r = profiles.profileStep(in);
        QVERIFY(r.checked && r.skippedTurning);
        QVERIFY(!r.windComputed);
        QCOMPARE(profiles.fallCount, 2);
        QCOMPARE(profiles.lastCheckedHeight, 5000.f);
        QCOMPARE(profiles.windProfile.count(), 1);
        QCOMPARE(profiles.tempProfile.count(), 2);
        QCOMPARE(profiles.humProfile.count(), 2);
    }
    // The height track is a time series of the shown height and goes on.
    QCOMPARE(profiles.heightTrack.count(), 5);

    // Tracked again, 50 m further north 5 s after the last step before the turn.
    in.antennaTurning = false;
    in.heightText = "5025";
    in.azimuthText = "0";
    in.distText = "1050";
    in.elapsedMs = 1005000;
    const FlightProfiles::StepResult r = profiles.profileStep(in);
    QVERIFY(r.windComputed && !r.skippedTurning);
    QCOMPARE(profiles.fallCount, 0);
    QCOMPARE(profiles.windProfile.count(), 2);
    QVERIFY2(std::fabs(profiles.windProfile.at(FlightProfiles::WindSpeed, 1) - 10.0) < 0.01,
             QByteArray::number(profiles.windProfile.at(FlightProfiles::WindSpeed, 1)));
    QCOMPARE(profiles.tempProfile.count(), 3);
}

void TestFlightWind::profileStepReportsFullOnce()
{
    FlightProfiles profiles;
    FlightProfiles::StepInputs in;
    in.heightText = "/////";
    int reports = 0;
    for (int i = 0; i < ProfileArray<2>::kCapacity + 10; ++i) {
        in.elapsedMs = i * 1000;
        const FlightProfiles::StepResult r = profiles.profileStep(in);
        reports += r.fullProfiles.count("heightTrack");
    }
    QCOMPARE(reports, 1);
    QCOMPARE(profiles.heightTrack.count(), ProfileArray<2>::kCapacity);
}

WEXA_TEST_MAIN(TestFlightWind)
#include "tst_flight_wind.moc"
