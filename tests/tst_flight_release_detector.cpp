// WEXA_SIM_MODEL: the release detector judged on the simulator's model. The
// station's own parsing and height formula turn the simulator's range
// messages and look angles into the samples the detector sees in the window.
#include "flight/range_message.h"
#include "flight/release_detector.h"

#include "simulator.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

constexpr double kStationAltitude = 4.0;
constexpr double kMessagePeriod = 0.1; // range messages, s
constexpr double kAngleNoiseDeg = 0.03;

struct Scenario
{
    sim::CarryMode carry = sim::CarryMode::Still;
    double launchAt = -1;      // simulated s; negative: never released
    double ascentRate = 5.0;
    double rangeNoise = 5.0;
    double rangeBurstEvery = 0;
    double startDistance = 150;
    double startElevation = 2;
    double turbulence = 1.0;
    int seed = 1;
};

struct Outcome
{
    bool detected = false;
    double detectedAt = 0; // simulated s
    double release = 0;    // simulated s, as estimated
};

// Runs the model for `seconds` and feeds the detector one sample per range
// message, as the station does while the lock holds the sonde.
Outcome run(const Scenario &scenario, double seconds)
{
    sim::StationConfig config;
    config.altitude = kStationAltitude;
    config.startAzimuth = 120;
    config.startElevation = scenario.startElevation;
    config.startDistance = scenario.startDistance;
    sim::SimOptions options;
    options.sonde.carry = scenario.carry;
    options.sonde.ascentRate = scenario.ascentRate;
    options.sonde.turbulence = scenario.turbulence;
    options.rangeNoise = scenario.rangeNoise;
    options.rangeBurstEvery = scenario.rangeBurstEvery;
    options.seed = static_cast<std::uint64_t>(scenario.seed);
    sim::Simulator model(config, options);
    std::mt19937_64 rng(static_cast<std::uint64_t>(scenario.seed) + 7);
    std::normal_distribution<double> angleNoise(0.0, kAngleNoiseDeg);

    ReleaseDetector detector;
    Outcome outcome;
    for (double t = 0; t < seconds; t += kMessagePeriod) {
        if (scenario.launchAt >= 0 && t >= scenario.launchAt && !model.launched())
            model.launch();
        model.advance(kMessagePeriod);
        // The lock keeps the beam on the sonde: the message carries a range
        // whenever the sonde is in reach.
        const sim::LookAngles look = model.view().look;
        const QByteArray message = model.rangeMessage();
        const RangeMessage parsed = parseRangeMessage(message);
        if (!parsed.accepted || !isUsableRange(parsed.range))
            continue;
        const double elevation = look.elevation + angleNoise(rng);
        ReleaseSample sample;
        sample.ms = std::llround(model.time() * 1000.0);
        sample.range = parsed.range;
        sample.height = sondeHeight(static_cast<float>(kStationAltitude), parsed.range, elevation);
        const std::optional<qint64> release = detector.add(sample);
        if (release && !outcome.detected) {
            outcome.detected = true;
            outcome.detectedAt = model.time();
            outcome.release = *release / 1000.0;
        }
    }
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestReleaseDetector : public QObject
{
    Q_OBJECT

private slots:
    void releases_data();
    void releases();
    void groundMotionIsNoRelease_data();
    void groundMotionIsNoRelease();
    void pressureThatDoesNotFallVetoes();
    void reportsOnceUntilReset();
    void samplesOutOfOrderOrNotNumbersAreDropped();
};

void TestReleaseDetector::releases_data()
{
    QTest::addColumn<Scenario>("scenario");
    const auto released = [](double ascent, double distance, double elevation, int seed) {
        Scenario s;
        s.launchAt = 40;
        s.ascentRate = ascent;
        s.startDistance = distance;
        s.startElevation = elevation;
        s.seed = seed;
        return s;
    };
    QTest::newRow("5 m/s beside the antenna") << released(5, 150, 2, 1);
    QTest::newRow("5 m/s, another seed") << released(5, 150, 2, 9);
    QTest::newRow("slow balloon, 3 m/s") << released(3, 150, 2, 2);
    QTest::newRow("fast balloon, 8 m/s") << released(8, 150, 2, 3);
    QTest::newRow("launch point 1 km away, range barely grows") << released(5, 1000, 1, 4);
    QTest::newRow("launch point at the antenna") << released(5, 30, 0, 5);
    Scenario noisy = released(5, 150, 2, 6);
    noisy.rangeNoise = 15;
    QTest::newRow("noisy range, 15 m") << noisy;
    Scenario carried = released(5, 150, 2, 7);
    carried.carry = sim::CarryMode::Walk;
    QTest::newRow("carried to the launch, then released") << carried;
    Scenario gusty = released(5, 150, 2, 8);
    gusty.turbulence = 3;
    QTest::newRow("gusty, three times the turbulence") << gusty;
}

void TestReleaseDetector::releases()
{
    QFETCH(Scenario, scenario);
    const Outcome outcome = run(scenario, scenario.launchAt + 30);
    QVERIFY2(outcome.detected, "the release was not recognised within 30 s");
    const double latency = outcome.detectedAt - scenario.launchAt;
    QVERIFY2(latency > 0 && latency <= 10.0, qPrintable(QStringLiteral("recognised %1 s after the release").arg(latency)));
    const double error = outcome.release - scenario.launchAt;
    QVERIFY2(std::fabs(error) <= 1.0,
             qPrintable(QStringLiteral("release placed %1 s from the true moment").arg(error, 0, 'f', 2)));
}

void TestReleaseDetector::groundMotionIsNoRelease_data()
{
    QTest::addColumn<Scenario>("scenario");
    const auto ground = [](sim::CarryMode carry, double burstEvery, double noise, int seed) {
        Scenario s;
        s.carry = carry;
        s.rangeBurstEvery = burstEvery;
        s.rangeNoise = noise;
        s.seed = seed;
        return s;
    };
    QTest::newRow("stationary") << ground(sim::CarryMode::Still, 0, 5, 1);
    QTest::newRow("stationary, noisy range") << ground(sim::CarryMode::Still, 0, 20, 2);
    QTest::newRow("walking away") << ground(sim::CarryMode::Walk, 0, 5, 3);
    QTest::newRow("walking, noisy range") << ground(sim::CarryMode::Walk, 0, 15, 4);
    QTest::newRow("car on a road with a grade") << ground(sim::CarryMode::Car, 0, 5, 5);
    QTest::newRow("noise bursts, stationary") << ground(sim::CarryMode::Still, 7, 5, 6);
    QTest::newRow("noise bursts, often") << ground(sim::CarryMode::Still, 3, 5, 7);
    QTest::newRow("noise bursts while walking") << ground(sim::CarryMode::Walk, 5, 5, 8);
    QTest::newRow("noise bursts in a car") << ground(sim::CarryMode::Car, 6, 5, 9);
    Scenario far = ground(sim::CarryMode::Walk, 4, 10, 10);
    far.startDistance = 1500;
    far.startElevation = 3;
    QTest::newRow("far launch point, walking, bursts") << far;
}

void TestReleaseDetector::groundMotionIsNoRelease()
{
    QFETCH(Scenario, scenario);
    const Outcome outcome = run(scenario, 180);
    QVERIFY2(!outcome.detected,
             qPrintable(QStringLiteral("a release was reported at %1 s (placed at %2 s)")
                            .arg(outcome.detectedAt)
                            .arg(outcome.release)));
}

void TestReleaseDetector::pressureThatDoesNotFallVetoes()
{
    // A climb of 5 m/s from a flat ground: with a telemetry pressure that
    // stays put it is no balloon; with one that falls it is.
    for (const bool falls : {false, true}) {
        ReleaseDetector detector;
        bool reported = false;
        for (int i = 0; i < 200; ++i) {
            const double t = i * 0.1;
            const double climb = t > 10 ? 5.0 * (t - 10) : 0;
            ReleaseSample s;
            s.ms = i * 100;
            s.range = 150 + climb / 4;
            s.height = 10 + climb;
            s.pressure = 1013.0 - (falls ? climb / 8.3 : 0.0);
            reported = reported || detector.add(s).has_value();
        }
        QCOMPARE(reported, falls);
    }
}

void TestReleaseDetector::reportsOnceUntilReset()
{
    ReleaseDetector detector;
    int reports = 0;
    const auto feed = [&](qint64 fromMs) {
        for (int i = 0; i < 200; ++i) {
            const double t = i * 0.1;
            ReleaseSample s;
            s.ms = fromMs + i * 100;
            s.height = 10 + (t > 8 ? 5.0 * (t - 8) : 0);
            s.range = 150 + (s.height - 10);
            if (detector.add(s))
                ++reports;
        }
    };
    feed(0);
    QCOMPARE(reports, 1);
    feed(20000);
    QCOMPARE(reports, 1);
    detector.reset();
    feed(40000);
    QCOMPARE(reports, 2);
}

void TestReleaseDetector::samplesOutOfOrderOrNotNumbersAreDropped()
{
    ReleaseDetector detector;
    ReleaseSample s;
    s.ms = 1000;
    s.height = 10;
    s.range = 150;
    QVERIFY(!detector.add(s));
    s.ms = 500;
    s.height = 1e6; // older: would be a huge climb if it counted
    QVERIFY(!detector.add(s));
    s.ms = 1100;
    s.height = NAN;
    QVERIFY(!detector.add(s));
    s.range = INFINITY;
    s.height = 10;
    QVERIFY(!detector.add(s));
    QVERIFY(!detector.detected());
}

QTEST_GUILESS_MAIN(TestReleaseDetector)
#include "tst_flight_release_detector.moc"
