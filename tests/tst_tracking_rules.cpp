#include "test_station.h"

#include "tracking/autosearch.h"
#include "tracking/tracking_rules.h"

#include <QtTest>

#include <cmath>

class TestTrackingRules : public QObject
{
    Q_OBJECT

private slots:
    void handlerMode_data();
    void handlerMode();
    void thresholds_data();
    void thresholds();
    void deflectionStep_data();
    void deflectionStep();
    void stationAimDifference_data();
    void stationAimDifference();
    void sondeCheck_data();
    void sondeCheck();
    void countdown_data();
    void countdown();
    void windowTitle_data();
    void windowTitle();
    void levelBar_data();
    void levelBar();
    void levelBarStyleSheet();
    void alarm_data();
    void alarm();

    void autosearchSampleWindow_data();
    void autosearchSampleWindow();
    void autosearchAntennaTurned_data();
    void autosearchAntennaTurned();
    void autosearchFound_data();
    void autosearchFound();
    void autosearchTablesStopAt256();
    void autosearchStopWindow_data();
    void autosearchStopWindow();
    void autosearchBackfill();
    void autosearchSampleLine();
};

void TestTrackingRules::handlerMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("handler");
    QTest::newRow("NOFLIGHT") << 0 << int(NOFLIGHT);
    QTest::newRow("OSFLIGHT") << 3 << int(OSFLIGHT);
    QTest::newRow("STATIONAIM") << 8 << int(STATIONAIM);
    QTest::newRow("9 runs NOFLIGHT") << 9 << int(NOFLIGHT);
    QTest::newRow("-1 runs NOFLIGHT") << -1 << int(NOFLIGHT);
}

void TestTrackingRules::handlerMode()
{
    QFETCH(int, mode);
    QFETCH(int, handler);
    QCOMPARE(int(handlerModeFor(mode)), handler);
}

void TestTrackingRules::thresholds_data()
{
    QTest::addColumn<float>("deflection");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<bool>("slowStart");
    QTest::addColumn<bool>("slowStop");
    QTest::newRow("6.0 right is fast") << 6.0f << true << true << false;
    QTest::newRow("5.99 right is not fast") << 5.99f << false << true << false;
    QTest::newRow("-6.0 left is fast") << -6.0f << true << true << false;
    QTest::newRow("3.0 starts slow") << 3.0f << false << true << false;
    QTest::newRow("-2.99 does not") << -2.99f << false << false << false;
    QTest::newRow("1.0 stops slow") << 1.0f << false << false << true;
    QTest::newRow("-1.01 does not stop") << -1.01f << false << false << false;
    QTest::newRow("0 stops") << 0.0f << false << false << true;
}

void TestTrackingRules::thresholds()
{
    QFETCH(float, deflection);
    QFETCH(bool, fast);
    QFETCH(bool, slowStart);
    QFETCH(bool, slowStop);
    QCOMPARE(isFastCatchUp(deflection), fast);
    QCOMPARE(isSlowFollowStart(deflection), slowStart);
    QCOMPARE(isSlowFollowStop(deflection), slowStop);
}

void TestTrackingRules::deflectionStep_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<float>("direction");
    QTest::addColumn<int>("stepped");
    QTest::newRow("reported 120 toward the right") << 120 << 4.5f << 180;
    QTest::newRow("up to the limit") << 540 << 1.0f << 600;
    QTest::newRow("held at +600") << 600 << 1.0f << 600;
    QTest::newRow("down to the limit") << -540 << -1.0f << -600;
    QTest::newRow("held at -600") << -600 << -0.5f << -600;
    QTest::newRow("zero difference steps left") << 0 << 0.0f << -60;
    QTest::newRow("beyond the limit from the service") << 650 << -1.0f << 590;
}

void TestTrackingRules::deflectionStep()
{
    QFETCH(int, command);
    QFETCH(float, direction);
    QFETCH(int, stepped);
    QCOMPARE(stepDeflectionToward(command, direction), stepped);
}

void TestTrackingRules::stationAimDifference_data()
{
    QTest::addColumn<double>("aim");
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("difference");
    QTest::newRow("100 from 95.5") << 100.0 << 95.5f << 4.5f;
    QTest::newRow("100 from 98.5") << 100.0 << 98.5f << 1.5f;
    QTest::newRow("5 from 355 turns left the long way") << 5.0 << 355.0f << -350.0f;
    QTest::newRow("350 from 10 turns right through 180") << 350.0 << 10.0f << 340.0f;
}

void TestTrackingRules::stationAimDifference()
{
    QFETCH(double, aim);
    QFETCH(float, azimuth);
    QFETCH(float, difference);
    QCOMPARE(::stationAimDifference(aim, azimuth), difference);
}

void TestTrackingRules::sondeCheck_data()
{
    QTest::addColumn<double>("sonde");
    QTest::addColumn<double>("surface");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("temperatureFails");
    QTest::addColumn<bool>("humidityFails");
    QTest::newRow("within tolerance") << 20.0 << 21.0 << 2.0 << false << false;
    QTest::newRow("exactly at tolerance") << 20.0 << 22.0 << 2.0 << false << false;
    QTest::newRow("beyond tolerance") << 20.0 << 22.5 << 2.0 << true << true;
    QTest::newRow("temperature -150 allowed") << -150.0 << -150.0 << 1.0 << false << true;
    QTest::newRow("temperature below -150") << -150.5 << -150.5 << 1.0 << true << true;
    QTest::newRow("humidity 100 allowed") << 100.0 << 100.0 << 1.0 << false << false;
    QTest::newRow("humidity above 100") << 100.5 << 100.5 << 1.0 << false << true;
    QTest::newRow("missing value 999.9") << 999.9 << 15.0 << 5.0 << true << true;
}

void TestTrackingRules::sondeCheck()
{
    QFETCH(double, sonde);
    QFETCH(double, surface);
    QFETCH(double, tolerance);
    QFETCH(bool, temperatureFails);
    QFETCH(bool, humidityFails);
    QCOMPARE(sondeTemperatureFails(sonde, surface, tolerance), temperatureFails);
    QCOMPARE(sondeHumidityFails(sonde, surface, tolerance), humidityFails);
}

void TestTrackingRules::countdown_data()
{
    QTest::addColumn<long long>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("125 s") << 125LL << QStringLiteral("2:5");
    QTest::newRow("now") << 0LL << QStringLiteral("0:0");
    QTest::newRow("an hour") << 3600LL << QStringLiteral("60:0");
    QTest::newRow("59 s") << 59LL << QStringLiteral("0:59");
}

void TestTrackingRules::countdown()
{
    QFETCH(long long, seconds);
    QFETCH(QString, text);
    QCOMPARE(launchCountdownText(seconds), text);
}

void TestTrackingRules::windowTitle_data()
{
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<bool>("overStation");
    QTest::addColumn<long long>("milliseconds");
    QTest::addColumn<QString>("title");
    QTest::newRow("before launch") << false << false << 5712000LL << QString::fromUtf8("TVIZA Подготовка к пуску");
    QTest::newRow("5712 s") << true << false << 5712000LL << QString::fromUtf8("TVIZA Время пуска: 01:35:12");
    QTest::newRow("launch instant") << true << false << 999LL << QString::fromUtf8("TVIZA Время пуска: 00:00:00");
    QTest::newRow("over station") << true << true << 61000LL
                                  << QString::fromUtf8("TVIZA Время пуска: 00:01:01 ПЕРЕБРОС АЗИМУТА, НЕ ПЕРЕМЕЩАЙТЕ ЛОКАТОР");
    QTest::newRow("beyond 99 hours") << true << false << 360000000LL << QString::fromUtf8("TVIZA Время пуска: 100:00:00");
}

void TestTrackingRules::windowTitle()
{
    QFETCH(bool, inFlight);
    QFETCH(bool, overStation);
    QFETCH(long long, milliseconds);
    QFETCH(QString, title);
    QCOMPARE(flightWindowTitle(inFlight, overStation, milliseconds), title);
}

void TestTrackingRules::levelBar_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<bool>("wideBeam");
    QTest::addColumn<bool>("attenuator");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("value");
    QTest::newRow("narrow beam, 1.85") << 1.85f << false << false << 195 << 180 << 18;
    QTest::newRow("no signal: red clamped") << 0.0f << false << false << 255 << 0 << 0;
    QTest::newRow("strong: green clamped") << 4.0f << false << false << 0 << 255 << 40;
    // 0.45f - 0.2f is just below 0.25 in single precision, so green truncates to 74.
    QTest::newRow("wide beam and attenuator") << 0.45f << true << true << 75 << 74 << 4;
    QTest::newRow("wide beam only") << 1.6f << true << false << 240 << 240 << 16;
    QTest::newRow("attenuator only") << 0.5f << false << true << 90 << 45 << 5;
    QTest::newRow("negative level") << -1.0f << false << false << 255 << 0 << -10;
}

void TestTrackingRules::levelBar()
{
    QFETCH(float, level);
    QFETCH(bool, wideBeam);
    QFETCH(bool, attenuator);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, value);
    const LevelBar bar = levelBarFor(level, wideBeam, attenuator);
    QCOMPARE(bar.red, red);
    QCOMPARE(bar.green, green);
    QCOMPARE(bar.value, value);
}

void TestTrackingRules::levelBarStyleSheet()
{
    QCOMPARE(::levelBarStyleSheet(195, 180),
             QString(QString(13, ' ') + "QProgressBar::chunk {" + QString(17, ' ')
                     + "border: 1px solid black;" + QString(17, ' ')
                     + "background-color: rgb(195,180,0);" + QString(29, ' ') + "}"));
}

void TestTrackingRules::alarm_data()
{
    QTest::addColumn<bool>("markerOff");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("alarm");
    QTest::newRow("marker lost near, standard flight") << false << int(STFLIGHT) << 9999.0 << true;
    QTest::newRow("range placeholder counts as 0") << false << int(STFLIGHT) << 0.0 << true;
    QTest::newRow("far away") << false << int(STFLIGHT) << 10000.0 << false;
    QTest::newRow("marker present") << true << int(STFLIGHT) << 500.0 << false;
    QTest::newRow("over station") << false << int(OSFLIGHT) << 500.0 << false;
}

void TestTrackingRules::alarm()
{
    QFETCH(bool, markerOff);
    QFETCH(int, mode);
    QFETCH(double, range);
    QFETCH(bool, alarm);
    QCOMPARE(azimuthDisplayAlarm(markerOff, mode, range), alarm);
}

void TestTrackingRules::autosearchSampleWindow_data()
{
    QTest::addColumn<float>("frequency");
    QTest::addColumn<bool>("sample");
    QTest::newRow("259.9 outside") << 259.9f << false;
    QTest::newRow("260 inside") << 260.0f << true;
    QTest::newRow("275 inside") << 275.0f << true;
    QTest::newRow("290 inside") << 290.0f << true;
    QTest::newRow("290.1 outside") << 290.1f << false;
    QTest::newRow("tracking frequency") << 1680.0f << false;
}

void TestTrackingRules::autosearchSampleWindow()
{
    QFETCH(float, frequency);
    QFETCH(bool, sample);
    QCOMPARE(isAutosearchSample(frequency), sample);
}

void TestTrackingRules::autosearchAntennaTurned_data()
{
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("start");
    QTest::addColumn<bool>("turned");
    QTest::newRow("20 degrees is not turning") << 30.9f << 10.0f << false;
    QTest::newRow("21 degrees is") << 31.0f << 10.0f << true;
    QTest::newRow("across north, 15 degrees") << 5.0f << 350.0f << false;
    QTest::newRow("across north, 25 degrees") << 15.0f << 350.0f << true;
    QTest::newRow("standing still") << 123.4f << 123.4f << false;
}

void TestTrackingRules::autosearchAntennaTurned()
{
    QFETCH(float, azimuth);
    QFETCH(float, start);
    QFETCH(bool, turned);
    QCOMPARE(::autosearchAntennaTurned(azimuth, start), turned);
}

void TestTrackingRules::autosearchFound_data()
{
    QTest::addColumn<QVector<float>>("azimuths");
    QTest::addColumn<QVector<float>>("elevations");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QVector<int>>("diffs");
    QTest::addColumn<bool>("found");

    QTest::newRow("120, 121, 122 in the fifth sample")
        << QVector<float>{40, 80, 120, 121, 122} << QVector<float>(5, 12.0f) << 3.0
        << true << QVector<int>{1, 2, 0, 0} << true;
    QTest::newRow("four samples never decide")
        << QVector<float>{80, 120, 121, 122} << QVector<float>(4, 12.0f) << 3.0
        << false << QVector<int>{0, 0, 0, 0} << false;
    QTest::newRow("threshold must exceed the distance")
        << QVector<float>{40, 80, 120, 121, 122} << QVector<float>(5, 12.0f) << 2.0
        << true << QVector<int>{1, 2, 0, 0} << false;
    QTest::newRow("elevation spread")
        << QVector<float>{40, 80, 120, 121, 122} << QVector<float>{10, 10, 10, 13, 11} << 3.0
        << true << QVector<int>{1, 2, 3, 1} << false;
    QTest::newRow("across north")
        << QVector<float>{200, 300, 359.5f, 0.5f, 1.9f} << QVector<float>(5, 5.0f) << 3.0
        << true << QVector<int>{1, 2, 0, 0} << true;
    QTest::newRow("still turning")
        << QVector<float>{0, 60, 120, 180, 240, 300} << QVector<float>(6, 5.0f) << 6.0
        << true << QVector<int>{60, 120, 0, 0} << false;
}

void TestTrackingRules::autosearchFound()
{
    QFETCH(QVector<float>, azimuths);
    QFETCH(QVector<float>, elevations);
    QFETCH(double, threshold);
    QFETCH(bool, available);
    QFETCH(QVector<int>, diffs);
    QFETCH(bool, found);

    AutosearchSamples samples;
    for (int i = 0; i < azimuths.size(); ++i)
        QCOMPARE(samples.record(1.0f, azimuths[i], elevations[i], float(i * 6)), AutosearchSamples::Recorded);
    const AutosearchDiffs d = autosearchDiffs(samples);
    QCOMPARE(d.available, available);
    QCOMPARE((QVector<int>{d.d1, d.d2, d.d3, d.d4}), diffs);
    QCOMPARE(::autosearchFound(d, threshold), found);
}

void TestTrackingRules::autosearchTablesStopAt256()
{
    AutosearchSamples samples;
    for (int i = 0; i < AutosearchSamples::kCapacity; ++i)
        QCOMPARE(samples.record(float(i), float(i % 360), 10.0f, float(i)), AutosearchSamples::Recorded);
    QCOMPARE(samples.searchSampleCount, 256);
    QVERIFY(samples.isFull());
    // The first refused sample is reported as such once; later ones quietly.
    QCOMPARE(samples.record(1.0f, 1.0f, 1.0f, 1.0f), AutosearchSamples::BecameFull);
    QCOMPARE(samples.record(1.0f, 1.0f, 1.0f, 1.0f), AutosearchSamples::Full);
    QCOMPARE(samples.record(1.0f, 1.0f, 1.0f, 1.0f), AutosearchSamples::Full);
    QCOMPARE(samples.searchSampleCount, 256);
    QCOMPARE(samples.searchLevels[255], 255.0f);
    QCOMPARE(samples.searchAzimuths[255], 255.0f);
    QCOMPARE(samples.searchTimes[255], 255.0f);
    QCOMPARE(autosearchDiffs(samples).d2, 2);
    QCOMPARE(::autosearchBackfill(samples, 0.0).size(), size_t(255));

    samples.clear();
    QCOMPARE(samples.searchSampleCount, 0);
    for (int i = 0; i < AutosearchSamples::kCapacity; ++i)
        samples.record(1.0f, 1.0f, 1.0f, 1.0f);
    QCOMPARE(samples.record(1.0f, 1.0f, 1.0f, 1.0f), AutosearchSamples::BecameFull);
}

void TestTrackingRules::autosearchStopWindow_data()
{
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("found");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("reached");
    QTest::newRow("found 20: stop point 350") << 350.0f << 20.0f << 0 << true;
    QTest::newRow("found 20: 355 inside") << 355.7f << 20.0f << 5 << true;
    QTest::newRow("found 20: 356 outside") << 356.0f << 20.0f << 6 << false;
    QTest::newRow("found 20: 345 inside") << 345.0f << 20.0f << 5 << true;
    QTest::newRow("found 20: 344 outside") << 344.9f << 20.0f << 6 << false;
    QTest::newRow("found 20: at the find itself") << 20.0f << 20.0f << 30 << false;
    QTest::newRow("found 200: stop point 170") << 172.0f << 200.0f << 2 << true;
}

void TestTrackingRules::autosearchStopWindow()
{
    QFETCH(float, azimuth);
    QFETCH(float, found);
    QFETCH(int, distance);
    QFETCH(bool, reached);
    QCOMPARE(autosearchStopDistance(azimuth, found), distance);
    QCOMPARE(autosearchStopReached(azimuth, found), reached);
}

void TestTrackingRules::autosearchBackfill()
{
    AutosearchSamples samples;
    samples.record(1.0f, 10.0f, 30.0f, 0.0f);  // sample 0 is never written
    samples.record(1.0f, 90.0f, 30.0f, 6.0f);
    samples.record(1.0f, 180.0f, 0.0f, 12.0f); // sine 0: the distance before is kept
    samples.record(1.0f, 270.0f, 90.0f, 18.0f);

    const std::vector<AutosearchBackfillRow> rows = ::autosearchBackfill(samples, 777.0);
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(formatAutosearchBackfillLine(rows[0]), QByteArray("6\t60\t1.571\t0.524\n"));
    QCOMPARE(formatAutosearchBackfillLine(rows[1]), QByteArray("12\t60\t3.142\t0.000\n"));
    QCOMPARE(formatAutosearchBackfillLine(rows[2]), QByteArray("18\t90\t4.712\t1.571\n"));
    QCOMPARE(rows[1].height, 60.0);

    AutosearchSamples level;
    level.record(1.0f, 10.0f, 0.0f, 0.0f);
    level.record(1.0f, 20.0f, 0.0f, 6.0f);
    const auto first = ::autosearchBackfill(level, 777.0);
    QCOMPARE(first.size(), size_t(1));
    QCOMPARE(first[0].distance, 777.0);

    AutosearchSamples none;
    QVERIFY(::autosearchBackfill(none, 1.0).empty());
}

void TestTrackingRules::autosearchSampleLine()
{
    QCOMPARE(formatAutosearchSampleLine(3, 1.854f, 120.46f, 40.0f), QByteArray("3   1.85 at (120.5-40.0)\n"));
    QCOMPARE(formatAutosearchSampleLine(0, -0.5f, 0.0f, -1.25f), QByteArray("0   -0.50 at (0.0--1.2)\n"));
}

WEXA_TEST_MAIN(TestTrackingRules)
#include "tst_tracking_rules.moc"
