// The antenna: drive letters and their rates, the beam under the station's
// reply and under its own lock, and what the receiver reports.

#include <cmath>

#include <QtTest>

#include "antenna.h"
#include "geometry.h"

using namespace sim;

namespace {

constexpr double kDt = 0.01;

void run(AzimuthDrive &drive, double seconds)
{
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i)
        drive.step(kDt);
}

AngleReply reply(int deflection, bool lock, bool wide = false, bool att = false)
{
    AngleReply r;
    r.deflection = deflection;
    r.freqCode = 14800;
    r.lock = lock;
    r.wideBeam = wide;
    r.attenuator = att;
    return r;
}

SondeView sondeAt(double range, double az, double el)
{
    SondeView v;
    v.look = {range, az, el};
    v.transmitting = true;
    v.carrierMHz = 1680.0;
    return v;
}

} // namespace

class TestSimAntenna : public QObject {
    Q_OBJECT
private slots:
    void driveLetters_data();
    void driveLetters();
    void slewRateAndCoast_data();
    void slewRateAndCoast();
    void driveIgnoresOtherCharacters();
    void beamFollowsReply_data();
    void beamFollowsReply();
    void lockTracksWithinReach_data();
    void lockTracksWithinReach();
    void lockFollowsOverTheTop_data();
    void lockFollowsOverTheTop();
    void reception_data();
    void reception();
};

void TestSimAntenna::driveLetters_data()
{
    QTest::addColumn<QByteArray>("letters"); // each letter, then the time before the next
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("turned");     // degrees, clockwise positive
    QTest::addColumn<double>("finalRate");

    // Pulses and slow letters: run-up and run-down at 20 deg/s^2, 0.3 s
    // (0.9 degrees) to reach 6 deg/s, 0.05 s (0.025 degrees) to 1 deg/s.
    QTest::newRow("slow right") << QByteArray("w") << QList<double>{3.0} << 0.025 + 2.95 << 1.0;
    QTest::newRow("slow left") << QByteArray("q") << QList<double>{3.0} << -(0.025 + 2.95) << -1.0;
    QTest::newRow("stop from a slow turn brakes") << QByteArray("ws") << QList<double>{2.0, 1.0}
                                                  << 0.025 + 1.95 + 0.025 << 0.0;
    // 0.3 s up, 0.4 s at speed, then 0.3 s down: 0.9 + 2.4 + 0.9.
    QTest::newRow("fast right pulse then stop") << QByteArray("b") << QList<double>{3.0} << 4.2 << 0.0;
    QTest::newRow("fast left pulse then stop") << QByteArray("a") << QList<double>{3.0} << -4.2 << 0.0;
    QTest::newRow("a pulse renewed before it ends keeps turning")
        << QByteArray("bbb") << QList<double>{0.5, 0.5, 3.0} << 0.9 + 6 * (1.0 - 0.3 + 0.7) + 0.9 << 0.0;
    QTest::newRow("stop in a pulse brakes") << QByteArray("bs") << QList<double>{0.5, 1.0}
                                            << 0.9 + 1.2 + 0.9 << 0.0;
    // Left at 0.5 s: 0.3 s down, 0.3 s up, 0.1 s at -6, 0.3 s down.
    QTest::newRow("a pulse reverses a pulse through zero")
        << QByteArray("ba") << QList<double>{0.5, 3.0} << (0.9 + 1.2) + (0.9 - 0.9 - 0.6 - 0.9) << 0.0;
    QTest::newRow("stop while at rest") << QByteArray("s") << QList<double>{1.0} << 0.0 << 0.0;

    // Continuous letters: 0.4 s run-up (7.2 degrees) to 36 deg/s; from
    // there the antenna coasts 30 degrees at 21.6 deg/s^2 (1.67 s).
    QTest::newRow("continuous right at the slew rate") << QByteArray("r") << QList<double>{3.0}
                                                       << 7.2 + 36 * 2.6 << 36.0;
    QTest::newRow("continuous left at the slew rate") << QByteArray("l") << QList<double>{3.0}
                                                      << -(7.2 + 36 * 2.6) << -36.0;
    // The station's autosearch wants more than 20 degrees within 22 angle
    // reports (1.05 s at 20 per second), less a late letter.
    QTest::newRow("22 reports after the letter, 0.2 s late") << QByteArray("r") << QList<double>{0.85}
                                                             << 7.2 + 36 * 0.45 << 36.0;
    QTest::newRow("stop from the slew rate coasts") << QByteArray("rs") << QList<double>{3.0, 3.0}
                                                    << 7.2 + 36 * 2.6 + 30 << 0.0;
    // At 18 deg/s after 0.2 s (1.8 degrees): 18^2 / (2 * 21.6) = 7.5 more.
    QTest::newRow("stop in the run-up above the pulse rate coasts") << QByteArray("rs") << QList<double>{0.2, 3.0}
                                                                    << 1.8 + 7.5 << 0.0;
    // At 4.5 deg/s after 0.05 s (0.1125 degrees): 4.5^2 / 40 more.
    QTest::newRow("stop early in the run-up brakes") << QByteArray("rs") << QList<double>{0.05, 1.0}
                                                     << 0.1125 + 4.5 * 4.5 / 40 << 0.0;
    // The station's fast catch-up while the antenna coasts does not brake it.
    QTest::newRow("a pulse letter from the slew rate still coasts") << QByteArray("rb") << QList<double>{3.0, 3.0}
                                                                    << 7.2 + 36 * 2.6 + 30 << 0.0;
    // Down to 1 deg/s in 35 / 21.6 s, (36^2 - 1) / 43.2 degrees, then slow.
    QTest::newRow("a slow letter from the slew rate coasts down to it")
        << QByteArray("rw") << QList<double>{3.0, 3.0} << 7.2 + 36 * 2.6 + (1296.0 - 1) / 43.2 + (3.0 - 35 / 21.6)
        << 1.0;
    // 30 degrees on, 0.4 s run-up the other way, 0.93 s at -36.
    QTest::newRow("reversal from the slew rate") << QByteArray("rl") << QList<double>{3.0, 3.0}
                                                 << 7.2 + 36 * 2.6 + 30 - 7.2 - 36 * (3.0 - 30 / 18.0 - 0.4) << -36.0;
}

void TestSimAntenna::driveLetters()
{
    QFETCH(QByteArray, letters);
    QFETCH(QList<double>, times);
    QFETCH(double, turned);
    QFETCH(double, finalRate);
    AntennaParams params;
    AzimuthDrive drive(100.0, params);
    for (int i = 0; i < letters.size(); ++i) {
        QVERIFY(drive.command(letters.at(i)));
        run(drive, times.at(i));
    }
    const double got = drive.azimuth() - 100.0;
    const double wrapped = got - 360.0 * std::round((got - turned) / 360.0);
    QVERIFY2(std::fabs(wrapped - turned) < 0.05, qPrintable(QString::number(wrapped)));
    QVERIFY(std::fabs(drive.rate() - finalRate) < 1e-9);
}

void TestSimAntenna::slewRateAndCoast_data()
{
    QTest::addColumn<double>("slewRate");
    QTest::addColumn<double>("slewCoast");
    QTest::addColumn<double>("wantCoast"); // degrees from the stop to rest
    QTest::newRow("default") << 36.0 << 30.0 << 30.0;
    QTest::newRow("short coast") << 36.0 << 10.0 << 10.0;
    QTest::newRow("slower drive, long coast") << 24.0 << 45.0 << 45.0;
    // Not above the pulse rate: the antenna brakes as after a pulse.
    QTest::newRow("slew at the pulse rate") << 6.0 << 30.0 << 0.9;
}

void TestSimAntenna::slewRateAndCoast()
{
    QFETCH(double, slewRate);
    QFETCH(double, slewCoast);
    QFETCH(double, wantCoast);
    AntennaParams params;
    params.slewRate = slewRate;
    params.slewCoast = slewCoast;
    // Through the simulator's own step, and against the station's stop
    // coming in between two steps.
    for (double dt : {0.02, 0.013}) {
        AzimuthDrive drive(0.0, params);
        QVERIFY(drive.command('l'));
        for (int i = 0; i < static_cast<int>(5.0 / dt); ++i)
            drive.step(dt);
        QCOMPARE(drive.rate(), -slewRate);
        const double atStop = drive.azimuth();
        QVERIFY(drive.command('s'));
        for (int i = 0; i < static_cast<int>(10.0 / dt); ++i)
            drive.step(dt);
        QCOMPARE(drive.rate(), 0.0);
        const double coast = -wrap180(drive.azimuth() - atStop);
        QVERIFY2(std::fabs(coast - wantCoast) < 0.05, qPrintable(QStringLiteral("%1 at step %2").arg(coast).arg(dt)));
    }
}

void TestSimAntenna::driveIgnoresOtherCharacters()
{
    AzimuthDrive drive(359.5, AntennaParams{});
    for (char c : {'x', 'R', '\0', '1', 'S'})
        QVERIFY(!drive.command(c));
    run(drive, 1.0);
    QCOMPARE(drive.azimuth(), 359.5);
    // Through north the azimuth wraps into 0..360.
    QVERIFY(drive.command('r'));
    run(drive, 1.0);
    QVERIFY(drive.azimuth() >= 0 && drive.azimuth() < 40);
}

void TestSimAntenna::beamFollowsReply_data()
{
    QTest::addColumn<int>("deflection"); // arc-minutes
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("wantDeflection");
    QTest::addColumn<double>("wantElevation");
    // Start: deflection 0, elevation 2; 30 deg/s electronic, 6 deg/s elevation.
    QTest::newRow("reached") << 300 << 40.0 << 10.0 << 5.0 << 40.0;
    QTest::newRow("elevation at its rate") << -300 << 40.0 << 2.0 << -5.0 << 14.0;
    QTest::newRow("one step past the limit is clamped") << 660 << 2.0 << 1.0 << 10.0 << 2.0;
    QTest::newRow("far past the limit is clamped") << -5000 << 2.0 << 1.0 << -10.0 << 2.0;
    QTest::newRow("elevation limited at the top") << 0 << 150.0 << 60.0 << 0.0 << 110.0;
    QTest::newRow("elevation limited below the horizon") << 0 << -40.0 << 60.0 << 0.0 << -20.0;
}

void TestSimAntenna::beamFollowsReply()
{
    QFETCH(int, deflection);
    QFETCH(double, elevation);
    QFETCH(double, seconds);
    QFETCH(double, wantDeflection);
    QFETCH(double, wantElevation);
    Antenna antenna(50.0, 2.0, AntennaParams{});
    // The sonde is right in the beam; with the lock off that must not matter.
    SondeView sonde = sondeAt(500, 50.0, 2.0);
    antenna.command(reply(deflection, false), elevation);
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i)
        antenna.step(kDt, sonde);
    QVERIFY(std::fabs(antenna.deflection() - wantDeflection) < 1e-6);
    QVERIFY2(std::fabs(antenna.elevation() - wantElevation) < 1e-6, qPrintable(QString::number(antenna.elevation())));
    QCOMPARE(antenna.mechanicalAzimuth(), 50.0);
    QVERIFY(!antenna.tracking());
}

void TestSimAntenna::lockTracksWithinReach_data()
{
    QTest::addColumn<double>("sondeAz");
    QTest::addColumn<double>("sondeEl");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("tracks");
    QTest::addColumn<double>("wantDeflection");
    QTest::addColumn<double>("drift"); // deg/s of the sonde's azimuth
    // Antenna at azimuth 350, elevation 20; narrow beam captures within 6
    // degrees, wide within 18.
    QTest::newRow("just right of the beam") << 354.0 << 22.0 << false << true << 4.0 << 0.0;
    QTest::newRow("across north") << 355.0 << 20.0 << false << true << 5.0 << 0.0;
    QTest::newRow("too far for the narrow beam") << 0.0 << 24.0 << false << false << 0.0 << 0.0;
    QTest::newRow("wide beam captures it at the limit") << 0.0 << 24.0 << true << true << 10.0 << 0.0;
    QTest::newRow("out of reach from the start: the beam holds") << 15.0 << 20.0 << true << false
                                                                 << 0.0 << 0.0;
    QTest::newRow("drifting past 600 arc-minutes: lost, beam held at the limit")
        << 352.0 << 20.0 << false << false << 10.0 << 1.0;
}

void TestSimAntenna::lockTracksWithinReach()
{
    QFETCH(double, sondeAz);
    QFETCH(double, sondeEl);
    QFETCH(bool, wide);
    QFETCH(bool, tracks);
    QFETCH(double, wantDeflection);
    QFETCH(double, drift);
    Antenna antenna(350.0, 20.0, AntennaParams{});
    antenna.command(reply(0, true, wide), 20.0);
    SondeView sonde = sondeAt(3000, sondeAz, sondeEl);
    for (int i = 0; i < 4000; ++i) {
        sonde.look.azimuth = wrap360(sondeAz + drift * i * kDt);
        antenna.step(kDt, sonde);
    }
    QCOMPARE(antenna.tracking(), tracks);
    QVERIFY2(std::fabs(antenna.deflection() - wantDeflection) < 1e-6, qPrintable(QString::number(antenna.deflection())));
    if (tracks && wantDeflection < 10)
        QVERIFY(antenna.separation(sonde) < 0.01);
}

void TestSimAntenna::lockFollowsOverTheTop_data()
{
    QTest::addColumn<double>("crossOffset"); // metres the track passes beside the antenna
    QTest::newRow("straight overhead") << 0.0;
    QTest::newRow("30 m to the side") << 30.0;
    QTest::newRow("120 m to the side") << 120.0;
}

void TestSimAntenna::lockFollowsOverTheTop()
{
    QFETCH(double, crossOffset);
    // A sonde at 5000 m comes from the north and passes over the antenna
    // at 10 m/s, to 1500 m beyond it; the drive is never commanded.
    const double height = 5000.0;
    Position p{crossOffset, 3000.0, height};
    LookAngles start = lookAngles(p, 0.0);
    Antenna antenna(start.azimuth, start.elevation, AntennaParams{});
    antenna.command(reply(0, true), start.elevation);
    double maxElevation = 0, worstSeparation = 0;
    for (int i = 0; i < 45000; ++i) {
        p.north -= 10.0 * kDt;
        SondeView sonde;
        sonde.look = lookAngles(p, 0.0);
        sonde.transmitting = true;
        antenna.step(kDt, sonde);
        maxElevation = std::max(maxElevation, antenna.elevation());
        worstSeparation = std::max(worstSeparation, antenna.separation(sonde));
    }
    // Past the zenith the beam looks back over the top: the station's
    // over-station entry at 95 degrees must be reachable.
    QVERIFY2(maxElevation > 95.0, qPrintable(QString::number(maxElevation)));
    QVERIFY2(worstSeparation < 2.0, qPrintable(QString::number(worstSeparation)));
    QVERIFY(antenna.tracking());
    QCOMPARE(antenna.mechanicalAzimuth(), start.azimuth);
}

void TestSimAntenna::reception_data()
{
    QTest::addColumn<double>("offset"); // degrees off the beam in azimuth
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<bool>("att");
    QTest::addColumn<bool>("pll");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("transmitting");
    QTest::addColumn<double>("minLevel");
    QTest::addColumn<double>("maxLevel");
    QTest::addColumn<double>("minFreq");
    QTest::addColumn<double>("maxFreq");
    QTest::addColumn<bool>("signal");

    // Carrier 1681.3 MHz, tuned 1680.0.
    QTest::newRow("on the beam at 10 km") << 0.0 << 10000.0 << false << false << false << false << true
                                          << 1.8 << 2.0 << 1680.0 << 1680.0 << true;
    QTest::newRow("attenuator near the launch") << 0.0 << 300.0 << false << true << false << false << true
                                                << 1.0 << 1.5 << 1680.0 << 1680.0 << true;
    QTest::newRow("half a beam off is weaker") << 2.0 << 10000.0 << false << false << false << false
                                               << true << 1.6 << 1.8 << 1680.0 << 1680.0 << true;
    QTest::newRow("far off the beam at long range: nothing") << 30.0 << 100000.0 << false << false << false
                                                             << false << true << 0.0 << 0.1 << 1680.0 << 1680.0 << false;
    QTest::newRow("PLL reports the carrier") << 0.0 << 10000.0 << false << false << true << false << true
                                             << 1.9 << 2.2 << 1681.25 << 1681.35 << true;
    QTest::newRow("autosearch sample near the bearing") << 2.0 << 10000.0 << false << false << false << true
                                                        << true << 0.0 << 4.0 << 260.0 << 290.0 << true;
    QTest::newRow("autosearch away from the bearing") << 20.0 << 10000.0 << false << false << false << true
                                                      << true << 0.0 << 4.0 << 1680.0 << 1680.0 << false;
    QTest::newRow("silent sonde") << 0.0 << 10000.0 << false << false << true << true << false << 0.0 << 0.1
                                  << 1680.0 << 1680.0 << false;
}

void TestSimAntenna::reception()
{
    QFETCH(double, offset);
    QFETCH(double, range);
    QFETCH(bool, wide);
    QFETCH(bool, att);
    QFETCH(bool, pll);
    QFETCH(bool, search);
    QFETCH(bool, transmitting);
    QFETCH(double, minLevel);
    QFETCH(double, maxLevel);
    QFETCH(double, minFreq);
    QFETCH(double, maxFreq);
    QFETCH(bool, signal);
    AntennaParams params;
    params.levelNoise = 0;
    params.angleNoise = 0;
    Antenna antenna(100.0, 10.0, params);
    AngleReply r = reply(0, false, wide, att);
    r.pll = pll;
    r.search = search;
    antenna.command(r, 10.0);
    SondeView sonde = sondeAt(range, 100.0 + offset, 10.0);
    sonde.carrierMHz = 1681.3;
    sonde.transmitting = transmitting;
    std::mt19937_64 rng(7);
    Reception got = antenna.receive(sonde, rng);
    QVERIFY2(got.level >= minLevel && got.level <= maxLevel, qPrintable(QString::number(got.level)));
    QVERIFY2(got.frequency >= minFreq && got.frequency <= maxFreq, qPrintable(QString::number(got.frequency)));
    QCOMPARE(got.signal, signal);
    if (signal && offset > 0 && !search)
        QVERIFY(got.azimuthError > 0.9 * offset && got.azimuthError < 1.1 * offset); // sonde to the right
}

QTEST_GUILESS_MAIN(TestSimAntenna)
#include "tst_sim_antenna.moc"
