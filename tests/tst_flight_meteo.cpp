#include "test_station.h"

#include "flight/archive_format.h"
#include "flight/meteo.h"

#include <cmath>
#include <limits>

class TestFlightMeteo : public QObject
{
    Q_OBJECT
private slots:
    void temperatureConversion_data();
    void temperatureConversion();
    void humidityConversion_data();
    void humidityConversion();
    void pressure_data();
    void pressure();
    void pressureFromLabels_data();
    void pressureFromLabels();
    void meteoStepSequence();
    void stuckCheckComparesUnroundedValues_data();
    void stuckCheckComparesUnroundedValues();
    void meteoStepSkips_data();
    void meteoStepSkips();
    void telemetryTimeout();
    void coefficientsFromTexts();
};

void TestFlightMeteo::temperatureConversion_data()
{
    QTest::addColumn<float>("f1");
    QTest::addColumn<float>("f2");
    QTest::addColumn<float>("r1");
    QTest::addColumn<float>("r2");
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("c");
    QTest::addColumn<double>("expected");
    // 3500 / ln 1000 - 273.15 = 233.5: above 200, so the conversion fails.
    QTest::newRow("233.5 is out of range") << 1000.f << 1000.f << 100.f << 0.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("valid warm") << 1000.f << 1000.f << 100.f << 0.f << 100.f << 3500.f << 100.f << 133.5269;
    QTest::newRow("valid cold") << 1000.f << 1000.f << 100.f << 0.f << 100.f << 1500.f << 0.f << -56.0028;
    QTest::newRow("below -273") << 1000.f << 1000.f << 100.f << 0.f << 100.f << 3500.f << 1000.f << 0.0;
    QTest::newRow("resistance zero") << 1000.f << 1000.f << 100.f << 100.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("resistance negative") << 1000.f << 1000.f << 100.f << 500.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("zero frequencies") << 0.f << 0.f << 100.f << 0.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("zero reference") << 0.f << 1000.f << 100.f << 0.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("zero second frequency") << 1000.f << 0.f << 100.f << 0.f << 100.f << 3500.f << 0.f << 0.0;
    QTest::newRow("all coefficients zero") << 1000.f << 1000.f << 0.f << 0.f << 0.f << 0.f << 0.f << 0.0;
    QTest::newRow("coefficient A zero") << 1000.f << 1000.f << 100.f << 0.f << 0.f << 3500.f << 0.f << 0.0;
}

void TestFlightMeteo::temperatureConversion()
{
    QFETCH(float, f1);
    QFETCH(float, f2);
    QFETCH(float, r1);
    QFETCH(float, r2);
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(float, c);
    QFETCH(double, expected);
    const double t = temperatureFromFrequencies(f1, f2, r1, r2, a, b, c);
    if (expected == 0.0)
        QCOMPARE(t, 0.0); // failures are exactly 0
    else
        QVERIFY2(std::fabs(t - expected) < 1e-3, QByteArray::number(t, 'f', 6));
}

void TestFlightMeteo::humidityConversion_data()
{
    QTest::addColumn<float>("f1");
    QTest::addColumn<float>("f2");
    QTest::addColumn<float>("k");
    QTest::addColumn<float>("n");
    QTest::addColumn<float>("m");
    QTest::addColumn<double>("expected");
    // R1 = 100, R2 = 0 throughout: R = 100 / f2 * f1.
    QTest::newRow("linear inside range") << 1000.f << 1000.f << 10.f << 0.5f << 0.f << 60.0;
    QTest::newRow("quadratic inside range") << 1000.f << 1000.f << 0.f << 0.f << 0.005f << 50.0;
    QTest::newRow("clamped to 100") << 1000.f << 1000.f << 10.f << 5.f << 0.f << 100.0;
    QTest::newRow("clamped to 3") << 1000.f << 1000.f << 0.f << 0.01f << 0.f << 3.0;
    QTest::newRow("negative clamped to 3") << 1000.f << 1000.f << -500.f << 0.f << 0.f << 3.0;
    QTest::newRow("zero frequencies stay in range") << 0.f << 0.f << 10.f << 0.5f << 0.f << 3.0;
    QTest::newRow("second frequency zero") << 1000.f << 0.f << 10.f << 0.5f << 0.f << 3.0;
}

void TestFlightMeteo::humidityConversion()
{
    QFETCH(float, f1);
    QFETCH(float, f2);
    QFETCH(float, k);
    QFETCH(float, n);
    QFETCH(float, m);
    QFETCH(double, expected);
    const double u = humidityFromFrequencies(f1, f2, 100.f, 0.f, k, n, m);
    QVERIFY(u >= 3.0 && u <= 100.0);
    QVERIFY2(std::fabs(u - expected) < 1e-4, QByteArray::number(u, 'f', 6));
}

void TestFlightMeteo::pressure_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("humidity");
    QTest::addColumn<float>("pressurePrev");
    QTest::addColumn<float>("heightPrev");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<bool>("below80");
    QTest::newRow("same height keeps pressure") << 100.f << 10.f << 50.f << 1000.f << 100.f << true << QByteArray("1000") << false;
    // dry air at 0 °C, 1000 m up: 1000 * exp(-34.1632 / 273.15) = 882.4
    QTest::newRow("dry kilometre") << 1100.f << 0.f << 0.f << 1000.f << 100.f << true << QByteArray("882") << false;
    QTest::newRow("79.6 shows 80") << 100.f << 0.f << 0.f << 79.6f << 100.f << true << QByteArray("80") << false;
    QTest::newRow("79.4 shows 79") << 100.f << 0.f << 0.f << 79.4f << 100.f << true << QByteArray("79") << true;
    QTest::newRow("negative pressure") << 100.f << 0.f << 0.f << -5.f << 100.f << false << QByteArray("//////") << false;
    QTest::newRow("above 2000") << 100.f << 0.f << 0.f << 2500.f << 100.f << false << QByteArray("//////") << false;
    QTest::newRow("temperature at the pole") << 100.f << -237.3f << 50.f << 1000.f << 50.f << false << QByteArray("//////") << false;
    QTest::newRow("absolute zero") << 200.f << -273.15f << 0.f << 1000.f << 100.f << false << QByteArray("//////") << false;
}

void TestFlightMeteo::pressure()
{
    QFETCH(float, height);
    QFETCH(float, temperature);
    QFETCH(float, humidity);
    QFETCH(float, pressurePrev);
    QFETCH(float, heightPrev);
    QFETCH(bool, valid);
    QFETCH(QByteArray, label);
    QFETCH(bool, below80);
    const PressureStep step = pressureStep(height, temperature, humidity, pressurePrev, heightPrev);
    QCOMPARE(step.valid, valid);
    QCOMPARE(step.labelText, label);
    QCOMPARE(step.showsBelow80, below80);
}

void TestFlightMeteo::pressureFromLabels_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("humidity");
    QTest::addColumn<bool>("run");
    QTest::addColumn<float>("usedHumidity");
    QTest::newRow("all numbers") << "1000" << "20.0" << "50.0" << true << 50.f;
    QTest::newRow("humidity placeholder uses last humidity") << "1000" << "20.0" << "/////" << true << 42.f;
    QTest::newRow("height placeholder") << "-------------" << "20.0" << "50.0" << false << 0.f;
    QTest::newRow("temperature placeholder") << "1000" << "/////" << "50.0" << false << 0.f;
    QTest::newRow("empty height") << "" << "20.0" << "50.0" << false << 0.f;
}

void TestFlightMeteo::pressureFromLabels()
{
    QFETCH(QString, height);
    QFETCH(QString, temperature);
    QFETCH(QString, humidity);
    QFETCH(bool, run);
    QFETCH(float, usedHumidity);
    PressureStep step;
    QCOMPARE(pressureStepFromLabels(height, temperature, humidity, 42.f, 1000.f, 900.f, step), run);
    if (run) {
        const PressureStep direct = pressureStep(1000.f, 20.f, usedHumidity, 1000.f, 900.f);
        QCOMPARE(step.vapourPressure, direct.vapourPressure);
        QCOMPARE(step.pressure, direct.pressure);
    }
}

void TestFlightMeteo::meteoStepSequence()
{
    QList<float> temps;
    QList<float> hums;
    // Three identical steps: the third line is marked stuck, the test file keeps the values.
    MeteoStep step = meteoStep(10000, "-12.5", "45.0", 999.9f, -12.5, 45.0, temps, hums);
    QVERIFY(step.write);
    QCOMPARE(meteoFlightLine(step.time, step.temperature, step.humidity), QByteArray("10\t-12.50\t45.0\n"));
    step = meteoStep(20000, "-12.5", "45.0", 45.f, -12.5, 45.0, temps, hums);
    QCOMPARE(meteoFlightLine(step.time, step.temperature, step.humidity), QByteArray("20\t-12.50\t45.0\n"));
    step = meteoStep(30000, "-12.5", "45.0", 45.f, -12.5, 45.0, temps, hums);
    QVERIFY(step.write);
    QCOMPARE(meteoFlightLine(step.time, step.temperature, step.humidity), QByteArray("30\t999.90\t999.9\n"));
    QCOMPARE(meteoFlightLine(step.time, step.rawTemperature, step.rawHumidity), QByteArray("30\t-12.50\t45.0\n"));
    QCOMPARE(temps.size(), 3);

    // A change of humidity alone ends the stuck state.
    step = meteoStep(40000, "-12.5", "45.1", 45.f, -12.5, 45.1, temps, hums);
    QCOMPARE(step.temperature, -12.5f);
    QCOMPARE(step.humidity, 45.1f);
    QCOMPARE(temps.size(), 3); // history keeps the last three only

    // Humidity placeholder after a time-out: the last humidity goes to the file,
    // the test file and the history get 0.
    step = meteoStep(50000, "-13.0", "/////", 45.1f, -13.0, 45.1, temps, hums);
    QVERIFY(step.write);
    QCOMPARE(step.humidity, 45.1f);
    QCOMPARE(step.rawHumidity, 0.f);
    QCOMPARE(hums.last(), 0.f);
}

// Three steps whose labels show the same tenths: only values that repeat as
// converted (a frozen sonde) are marked; a live sonde in the stratosphere,
// whose values move by hundredths, is written as measured.
void TestFlightMeteo::stuckCheckComparesUnroundedValues_data()
{
    QTest::addColumn<QList<double>>("temperatures"); // as converted, three steps
    QTest::addColumn<QList<double>>("humidities");
    QTest::addColumn<bool>("thirdMarked");
    QTest::newRow("frozen sonde") << QList<double>{-56.4871, -56.4871, -56.4871} << QList<double>{2.1337, 2.1337, 2.1337}
                                  << true;
    QTest::newRow("live sonde, same tenths") << QList<double>{-56.4871, -56.5213, -56.4602}
                                             << QList<double>{2.1337, 2.1102, 2.1419} << false;
    QTest::newRow("live temperature, humidity at its floor") << QList<double>{-56.4871, -56.5213, -56.4602}
                                                             << QList<double>{3.0, 3.0, 3.0} << false;
    QTest::newRow("frozen temperature, humidity moving") << QList<double>{-56.4871, -56.4871, -56.4871}
                                                         << QList<double>{2.1337, 2.1102, 2.1419} << false;
}

void TestFlightMeteo::stuckCheckComparesUnroundedValues()
{
    QFETCH(QList<double>, temperatures);
    QFETCH(QList<double>, humidities);
    QFETCH(bool, thirdMarked);
    QList<float> temps;
    QList<float> hums;
    MeteoStep step;
    for (int i = 0; i < 3; ++i) {
        // The labels as the telemetry shows them: one decimal.
        const QString t = QString::number(temperatures[i], 'f', 1);
        const QString h = QString::number(humidities[i], 'f', 1);
        step = meteoStep(10000 * (i + 1), t, h, float(humidities[i]), temperatures[i], humidities[i], temps, hums);
        QVERIFY(step.write);
        if (i < 2)
            QCOMPARE(step.temperature, step.rawTemperature);
    }
    QCOMPARE(step.temperature == kMissingMeteoValue, thirdMarked);
    QCOMPARE(step.humidity == kMissingMeteoValue, thirdMarked);
    QCOMPARE(step.rawTemperature, float(QString::number(temperatures[2], 'f', 1).toDouble()));
}

void TestFlightMeteo::meteoStepSkips_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("humidity");
    QTest::addColumn<float>("lastHumidity");
    QTest::addColumn<int>("historyGrowth");
    QTest::newRow("flight time zero") << 0 << "-12.5" << "45.0" << 45.f << 0;
    QTest::newRow("temperature placeholder") << 5000 << "/////" << "45.0" << 45.f << 0;
    QTest::newRow("no humidity yet") << 5000 << "-12.5" << "/////" << 999.9f << 1;
    QTest::newRow("humidity label 999.9") << 5000 << "-12.5" << "999.9" << 45.f << 1;
}

void TestFlightMeteo::meteoStepSkips()
{
    QFETCH(int, elapsedMs);
    QFETCH(QString, temperature);
    QFETCH(QString, humidity);
    QFETCH(float, lastHumidity);
    QFETCH(int, historyGrowth);
    QList<float> temps;
    QList<float> hums;
    const MeteoStep step = meteoStep(elapsedMs, temperature, humidity, lastHumidity, temperature.toDouble(), humidity.toDouble(), temps, hums);
    QVERIFY(!step.write);
    QCOMPARE(temps.size(), historyGrowth);
    QCOMPARE(hums.size(), historyGrowth);
}

void TestFlightMeteo::telemetryTimeout()
{
    // Nothing ever received: expiry at the 102nd cycle, nothing logged.
    int age = 99;
    bool alive = false;
    int firstExpiry = 0;
    int lossLines = 0;
    for (int cycle = 1; cycle <= 400; ++cycle) {
        const TelemetryTimeout t = telemetryTimeoutStep(age, alive);
        if (t.expired && firstExpiry == 0)
            firstExpiry = cycle;
        lossLines += t.logLoss;
        QVERIFY(age <= kTelemetryAgeCap);
    }
    QCOMPARE(firstExpiry, 102);
    QCOMPARE(lossLines, 0);
    QCOMPARE(age, kTelemetryAgeCap);

    // Alive telemetry lost: one log line per loss, expiry repeats every cycle.
    age = 0;
    alive = true;
    int expiries = 0;
    for (int cycle = 1; cycle <= 300; ++cycle) {
        const TelemetryTimeout t = telemetryTimeoutStep(age, alive);
        expiries += t.expired;
        lossLines += t.logLoss;
    }
    QCOMPARE(lossLines, 1);
    QCOMPARE(expiries, 100);
    QVERIFY(!alive);
}

void TestFlightMeteo::coefficientsFromTexts()
{
    const SondeCoefficients k =
        sondeCoefficientsFromTexts("1.5", " 2 ", "/////", "abc", "", "-3e2", "7", "1,5");
    QCOMPARE(k.A, 1.5f);
    QCOMPARE(k.B, 2.f);
    QCOMPARE(k.C, 0.f);
    QCOMPARE(k.R1, 0.f);
    QCOMPARE(k.R2, 0.f);
    QCOMPARE(k.K, -300.f);
    QCOMPARE(k.N, 7.f);
    QCOMPARE(k.M, 0.f); // a comma is not a number on a label
}

WEXA_TEST_MAIN(TestFlightMeteo)
#include "tst_flight_meteo.moc"
