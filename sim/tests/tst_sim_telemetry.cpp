// The telemetry frequencies the simulator sends must make the station's own
// conversion give back the true values. The conversion is written here
// again, independently, the way the station computes it.

#include <cmath>

#include <QtTest>

#include "simulator.h"
#include "telemetry_messages.h"

using namespace sim;

namespace {

struct Calibration {
    float a, b, c, r1, r2, k, n, m;
};

float resistance(float f1, float f2, const Calibration &k)
{
    return ((k.r1 / f2) * f1) - k.r2;
}

double convertTemperature(float f1, float f2, const Calibration &k)
{
    float r = resistance(f1, f2, k);
    if (r <= 0)
        return 0;
    double t = k.b / (std::log(1000.0) + std::log(r / k.a)) - k.c - 273.15;
    return (t > -273 && t < 200) ? t : 0;
}

double convertHumidity(float f1, float f2, const Calibration &k)
{
    double r = resistance(f1, f2, k);
    double u = k.k + k.n * r + k.m * r * r;
    if (u > 100)
        u = 100;
    if (u < 3)
        u = 3;
    return u;
}

// The station reads the frequency message as text: kind, characters 1-8,
// characters 9-16.
void frequencies(const QByteArray &message, float *f1, float *f2)
{
    *f1 = message.mid(1, 8).toFloat();
    *f2 = message.mid(9, 8).toFloat();
}

Coefficients coefficients(const Calibration &k)
{
    Coefficients c;
    c.a = k.a, c.b = k.b, c.c = k.c, c.r1 = k.r1, c.r2 = k.r2, c.k = k.k, c.n = k.n, c.m = k.m;
    return c;
}

QByteArray message(char kind, const FrequencyPair &p)
{
    return QByteArray(1, kind) + p.referenceText + p.measuredText + '\n';
}

} // namespace

Q_DECLARE_METATYPE(Calibration)

class TestSimTelemetry : public QObject {
    Q_OBJECT
private slots:
    void temperatureRoundTrip_data();
    void temperatureRoundTrip();
    void humidityRoundTrip_data();
    void humidityRoundTrip();
    void impossibleCalibration_data();
    void impossibleCalibration();
    void simulatorUsesStationCoefficients_data();
    void simulatorUsesStationCoefficients();
};

void TestSimTelemetry::temperatureRoundTrip_data()
{
    QTest::addColumn<Calibration>("cal");
    QTest::addColumn<double>("celsius");
    const Calibration thermistor{0.02f, 3400, 0, 10, 0, 0, 0, 0};
    const Calibration offsets{0.05f, 3000, 2.5f, 20, 1.5f, 0, 0, 0};
    const Calibration steepRatio{0.002f, 4200, -1, 0.5f, 0.25f, 0, 0, 0};
    for (double t : {-80.0, -56.5, -20.25, 0.0, 15.3, 45.0}) {
        QTest::addRow("thermistor %.2f", t) << thermistor << t;
        QTest::addRow("with C and R2 %.2f", t) << offsets << t;
        QTest::addRow("reference moved %.2f", t) << steepRatio << t;
    }
}

void TestSimTelemetry::temperatureRoundTrip()
{
    QFETCH(Calibration, cal);
    QFETCH(double, celsius);
    auto pair = temperatureFrequencies(celsius, coefficients(cal));
    QVERIFY(pair.has_value());
    QByteArray m = message('1', *pair);
    QCOMPARE(m.size(), 18);
    float f1 = 0, f2 = 0;
    frequencies(m, &f1, &f2);
    double back = convertTemperature(f1, f2, cal);
    QVERIFY2(std::fabs(back - celsius) < 0.05,
             qPrintable(QStringLiteral("%1 gives %2 via %3").arg(celsius).arg(back).arg(QString::fromLatin1(m.trimmed()))));
}

void TestSimTelemetry::humidityRoundTrip_data()
{
    QTest::addColumn<Calibration>("cal");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("expected");
    const Calibration linear{0, 0, 0, 10, 0, -10, 20, 0};
    const Calibration quadratic{0, 0, 0, 4.5f, 5.6f, 6.7f, 7.8f, 8.9f};
    const Calibration falling{0, 0, 0, 10, 0, 110, -20, 0};
    const Calibration peaked{0, 0, 0, 10, 2, 0, 10, -0.2f}; // U rises to 125 at R = 25
    for (double u : {3.0, 10.0, 47.5, 97.0, 100.0}) {
        QTest::addRow("linear %.1f", u) << linear << u << u;
        if (u > 5) // below its minimum of 4.99 at R = -0.44, see the row after the loop
            QTest::addRow("quadratic %.1f", u) << quadratic << u << u;
        QTest::addRow("falling %.1f", u) << falling << u << u;
        QTest::addRow("peaked %.1f", u) << peaked << u << u;
    }
    QTest::newRow("below what the station shows") << linear << 1.0 << 3.0;
    QTest::newRow("below what the calibration reaches: its minimum")
        << quadratic << 3.0 << 6.7 - 7.8 * 7.8 / (4 * 8.9);
}

void TestSimTelemetry::humidityRoundTrip()
{
    QFETCH(Calibration, cal);
    QFETCH(double, percent);
    QFETCH(double, expected);
    auto pair = humidityFrequencies(percent, coefficients(cal));
    QVERIFY(pair.has_value());
    float f1 = 0, f2 = 0;
    frequencies(message('H', *pair), &f1, &f2);
    QVERIFY(f2 > 0);
    double back = convertHumidity(f1, f2, cal);
    QVERIFY2(std::fabs(back - expected) < 0.1, qPrintable(QStringLiteral("%1 gives %2").arg(percent).arg(back)));
}

void TestSimTelemetry::impossibleCalibration_data()
{
    QTest::addColumn<Calibration>("cal");
    QTest::addColumn<bool>("humidity");
    QTest::newRow("A zero (station's empty field)") << Calibration{0, 3400, 0, 10, 0, 0, 0, 0} << false;
    QTest::newRow("A negative") << Calibration{-0.02f, 3400, 0, 10, 0, 0, 0, 0} << false;
    QTest::newRow("R1 zero") << Calibration{0.02f, 3400, 0, 0, 0, 0, 0, 0} << false;
    QTest::newRow("R2 larger than any resistance") << Calibration{0.02f, 3400, 0, 10, -1e9f, 0, 0, 0} << false;
    QTest::newRow("humidity without N and M") << Calibration{0, 0, 0, 10, 0, 5, 0, 0} << true;
}

void TestSimTelemetry::impossibleCalibration()
{
    QFETCH(Calibration, cal);
    QFETCH(bool, humidity);
    if (humidity)
        QVERIFY(!humidityFrequencies(50, coefficients(cal)).has_value());
    else
        QVERIFY(!temperatureFrequencies(-20, coefficients(cal)).has_value());
}

void TestSimTelemetry::simulatorUsesStationCoefficients_data()
{
    QTest::addColumn<QByteArray>("coefficientLine");
    QTest::addColumn<Calibration>("cal");
    // A, B, C, R1, R2, K, N, M as the station sends them.
    QTest::newRow("thermistor, linear hygrometer")
        << QByteArray("40.024340010210103-10220100\n") << Calibration{0.02f, 3400, 0, 10, 0, -10, 20, 0};
    QTest::newRow("all coefficients set")
        << QByteArray("40.05430004-2.522031.534.237.830.10\n") << Calibration{0.05f, 3000, -2.5f, 20, 1.5f, 4.2f, 7.8f, 0.1f};
}

void TestSimTelemetry::simulatorUsesStationCoefficients()
{
    QFETCH(QByteArray, coefficientLine);
    QFETCH(Calibration, cal);
    StationConfig config;
    config.surfaceTemperature = -7.5;
    config.surfaceHumidity = 64;
    SimOptions options;
    options.temperatureNoise = 0;
    options.humidityNoise = 0;
    Simulator sim(config, options);
    QVERIFY(sim.handleCoefficientMessage(std::string_view(coefficientLine.constData(), coefficientLine.size())));
    QCOMPARE(sim.coefficientMessages(), 1);

    // The sonde waits at the launch point: the station should see the
    // surface values through its own conversion.
    const double trueT = sim.atmosphere().temperature(sim.sonde().position().height);
    const double trueU = sim.atmosphere().humidity(sim.sonde().position().height);
    QVERIFY(std::fabs(trueT - config.surfaceTemperature) < 0.01);
    for (int slot = 0; slot < 3; ++slot) {
        QByteArray m = sim.telemetryMessage(slot);
        QCOMPARE(m.size(), 18);
        QCOMPARE(m.at(0), "12H"[slot]);
        float f1 = 0, f2 = 0;
        frequencies(m, &f1, &f2);
        if (slot < 2)
            QVERIFY2(std::fabs(convertTemperature(f1, f2, cal) - trueT) < 0.05, m.constData());
        else
            QVERIFY2(std::fabs(convertHumidity(f1, f2, cal) - trueU) < 0.1, m.constData());
    }
}

QTEST_GUILESS_MAIN(TestSimTelemetry)
#include "tst_sim_telemetry.moc"
