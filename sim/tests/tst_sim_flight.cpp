// The simulated flight: atmosphere, geometry, the sonde's phases and the
// simulator's range and telemetry behaviour over a flight.

#include <cmath>
#include <cstring>

#include <QtTest>

#include "simulator.h"

using namespace sim;

namespace {

// The station's height from slant range and elevation (effective Earth
// radius 5574625 m).
double stationHeight(double range, double elevationDeg, double antennaHeight)
{
    const double r = 5574625.0;
    double c = antennaHeight + r;
    double angle = elevationDeg * 3.1415926535 / 180 + 1.57079632675;
    return std::sqrt(c * c + range * range - 2 * c * range * std::cos(angle)) - r;
}

StationConfig station()
{
    StationConfig c;
    c.latitude = 59.97;
    c.longitude = 30.30;
    c.altitude = 4;
    c.startAzimuth = 120;
    c.startElevation = 2;
    c.startDistance = 150;
    c.surfaceTemperature = -5.2;
    c.surfacePressure = 1012.3;
    c.surfaceHumidity = 81;
    return c;
}

int rangeField(const QByteArray &message)
{
    return message.left(6).toInt();
}

void lockOn(Simulator &sim)
{
    QVERIFY(sim.handleAngleReply("   0  600014800NYNNn"));
}

} // namespace

class TestSimFlight : public QObject {
    Q_OBJECT
private slots:
    void atmosphere_data();
    void atmosphere();
    void standardAtmosphere1976_data();
    void standardAtmosphere1976();
    void moistAirAndOffset();
    void gravityAgainstNormalGravity_data();
    void gravityAgainstNormalGravity();
    void geometryRoundTrip_data();
    void geometryRoundTrip();
    void refractedRay_data();
    void refractedRay();
    void earthFigure();
    void flightPhases_data();
    void flightPhases();
    void jetStream();
    void overStationPassesZenith();
    void overStationTrackStaysOnTheAxis_data();
    void overStationTrackStaysOnTheAxis();
    void rangeNeedsWindowBeyond9km_data();
    void rangeNeedsWindowBeyond9km();
    void silenceAfterLandingAndLoss();
    void settingsFile_data();
    void settingsFile();
    void seedRepeatsTheFlightWhateverIsReported();
    void radarStandsWhereTheSettingsSay();
};

void TestSimFlight::atmosphere_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("pressure"); // standard atmosphere, dry
    QTest::addColumn<double>("tolerance"); // relative, pressure
    QTest::newRow("sea level") << 0.0 << 15.0 << 1013.25 << 1e-9;
    QTest::newRow("5500 m") << 5500.0 << -20.75 << 505.0 << 0.01;
    QTest::newRow("tropopause") << 11000.0 << -56.5 << 226.3 << 0.01;
    QTest::newRow("20 km") << 20000.0 << -56.5 << 54.75 << 0.01;
    // Heights are geometric here, the standard's are geopotential.
    QTest::newRow("30 km") << 30000.0 << -46.5 << 11.97 << 0.025;
}

void TestSimFlight::atmosphere()
{
    QFETCH(double, height);
    QFETCH(double, temperature);
    QFETCH(double, pressure);
    QFETCH(double, tolerance);
    // The old sky: standard temperature over geometric height, constant gravity.
    AtmosphereParams old;
    old.model = AtmosphereModel::Station;
    Atmosphere standard(0, 15.0, 1013.25, 0, old);
    QVERIFY(std::fabs(standard.temperature(height) - temperature) < 1e-9);
    QVERIFY2(std::fabs(standard.pressure(height) / pressure - 1) < tolerance,
             qPrintable(QString::number(standard.pressure(height))));
    // A warm, moist surface: surface values at the ground, same temperature
    // above the tropopause, humidity inside 1..100.
    Atmosphere local(150, 25.0, 990.0, 90, old);
    QVERIFY(std::fabs(local.temperature(150) - 25.0) < 1e-9);
    QVERIFY(std::fabs(local.pressure(150) - 990.0) < 1e-9);
    if (height >= 11000)
        QCOMPARE(local.temperature(height), temperature);
    QVERIFY(local.humidity(height) >= 1 && local.humidity(height) <= 100);
    QVERIFY(local.pressure(height + 10) < local.pressure(height));
}

void TestSimFlight::standardAtmosphere1976_data()
{
    // Values of the U.S. Standard Atmosphere 1976 at geopotential heights:
    // layer bases and one point inside the troposphere (closed form
    // p0 (T/T0)^(g0 M0 / (R* L))).
    QTest::addColumn<double>("geopotential");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("pressure");
    QTest::newRow("5 km") << 5000.0 << -17.5 << 540.199;
    QTest::newRow("tropopause") << 11000.0 << -56.5 << 226.321;
    QTest::newRow("20 km") << 20000.0 << -56.5 << 54.7489;
    QTest::newRow("32 km") << 32000.0 << -44.5 << 8.68019;
    QTest::newRow("47 km") << 47000.0 << -2.5 << 1.10906;
}

void TestSimFlight::standardAtmosphere1976()
{
    QFETCH(double, geopotential);
    QFETCH(double, temperature);
    QFETCH(double, pressure);
    // Dry air, the standard's surface, at the latitude where the gravity
    // formula gives the standard gravity at sea level and at two others: in
    // geopotential height the pressure does not depend on the latitude.
    for (double latitude : {45.5425, 0.0, 59.97, 89.0}) {
        AtmosphereParams params;
        params.latitude = latitude;
        params.moist = false;
        Atmosphere air(0, 15.0, 1013.25, 0, params);
        double low = 0, high = 60000;
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            (air.geopotentialHeight(mid) < geopotential ? low : high) = mid;
        }
        const double z = (low + high) / 2;
        QVERIFY2(std::fabs(air.temperature(z) - temperature) < 1e-6, qPrintable(QString::number(air.temperature(z))));
        QVERIFY2(std::fabs(air.pressure(z) / pressure - 1) < 2e-4,
                 qPrintable(QStringLiteral("%1 at %2 m, latitude %3").arg(air.pressure(z)).arg(z).arg(latitude)));
    }
}

void TestSimFlight::moistAirAndOffset()
{
    // Water vapour makes the air lighter (virtual temperature above the
    // temperature), so pressure falls more slowly with height; the effect
    // of 80 % at 15 °C is some 2 K of virtual temperature near the ground.
    AtmosphereParams dry, moist;
    dry.moist = false;
    dry.latitude = moist.latitude = 60;
    Atmosphere dryAir(0, 15.0, 1013.25, 80, dry), moistAir(0, 15.0, 1013.25, 80, moist);
    const double dryDrop = std::log(1013.25 / dryAir.pressure(1000));
    const double moistDrop = std::log(1013.25 / moistAir.pressure(1000));
    const double ratio = dryDrop / moistDrop - 1; // about (Tv - T) / T
    QVERIFY2(ratio > 0.004 && ratio < 0.012, qPrintable(QString::number(ratio)));
    QCOMPARE(moistAir.temperature(5000), dryAir.temperature(5000));

    // At the same geometric height the pressure differs with the latitude:
    // gravity is some 0.5% stronger at the pole than at the equator.
    AtmosphereParams equator, pole;
    equator.latitude = 0;
    equator.moist = pole.moist = false;
    pole.latitude = 90;
    Atmosphere atEquator(0, 15.0, 1013.25, 0, equator), atPole(0, 15.0, 1013.25, 0, pole);
    const double h = 20000;
    QVERIFY(atPole.geopotentialHeight(h) > atEquator.geopotentialHeight(h) + 80);
    QVERIFY(atPole.pressure(h) < atEquator.pressure(h) * 0.99);

    // The offset shifts the free atmosphere; the surface keeps its value.
    AtmosphereParams warm = moist;
    warm.temperatureOffset = 4;
    Atmosphere warmAir(4, -5.2, 1012.3, 81, warm), plainAir(4, -5.2, 1012.3, 81, moist);
    QVERIFY(std::fabs(warmAir.temperature(4) - -5.2) < 1e-9);
    QVERIFY(std::fabs(warmAir.temperature(15000) - plainAir.temperature(15000) - 4) < 1e-9);
    QVERIFY(warmAir.pressure(15000) > plainAir.pressure(15000));
}

void TestSimFlight::gravityAgainstNormalGravity_data()
{
    QTest::addColumn<double>("latitude");
    for (double latitude : {0.0, 30.0, 45.0, 59.97, 75.0, 90.0})
        QTest::newRow(qPrintable(QStringLiteral("%1°").arg(latitude))) << latitude;
}

void TestSimFlight::gravityAgainstNormalGravity()
{
    // WGS84 normal gravity (Somigliana's closed formula) with the
    // second-order free-air reduction of NIMA TR8350.2, an independent
    // formula for the same quantity.
    QFETCH(double, latitude);
    const double a = 6378137.0, f = 1 / 298.257223563, m = 0.00344978650684;
    const double s2 = std::pow(std::sin(latitude * M_PI / 180), 2);
    const double g0 = 9.7803253359 * (1 + 0.00193185265241 * s2) / std::sqrt(1 - 0.00669437999013 * s2);
    for (double z : {0.0, 5000.0, 15000.0, 30000.0, 40000.0}) {
        const double normal = g0 * (1 - 2 / a * (1 + f + m - 2 * f * s2) * z + 3 * z * z / (a * a));
        const double g = Atmosphere::gravity(latitude, z);
        QVERIFY2(std::fabs(g - normal) < 1.5e-4, qPrintable(QStringLiteral("%1 / %2 at %3 m").arg(g).arg(normal).arg(z)));
    }
}

void TestSimFlight::geometryRoundTrip_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<double>("antenna");
    QTest::newRow("launch point") << 150.0 << 120.0 << 2.0 << 4.0;
    QTest::newRow("high and near") << 8000.0 << 10.0 << 80.0 << 150.0;
    QTest::newRow("far and low") << 180000.0 << 275.5 << 3.5 << 4.0;
    QTest::newRow("below the horizon") << 2000.0 << 359.0 << -1.0 << 300.0;
}

void TestSimFlight::geometryRoundTrip()
{
    QFETCH(double, range);
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(double, antenna);
    Position p = positionAt({range, azimuth, elevation}, antenna);
    LookAngles back = lookAngles(p, antenna);
    QVERIFY(std::fabs(back.range - range) < 1e-4);
    QVERIFY(std::fabs(wrap180(back.azimuth - azimuth)) < 1e-7);
    QVERIFY(std::fabs(back.elevation - elevation) < 1e-7);
    // The station's height formula gives back the true height.
    QVERIFY2(std::fabs(stationHeight(range, elevation, antenna) - p.height) < 0.01,
             qPrintable(QString::number(stationHeight(range, elevation, antenna) - p.height)));
}

void TestSimFlight::refractedRay_data()
{
    QTest::addColumn<int>("earth");
    QTest::addColumn<double>("ground");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("heightErrorLow");  // station formula minus truth, m
    QTest::addColumn<double>("heightErrorHigh");
    // The station's 7/8 radius against the 4/3 ray over the true earth: the
    // height it finds is too high by about (range cos E)^2 / 2 times
    // (1/(7/8 R) - 1/(4/3 R)), some 300 m at 100 km, nothing overhead.
    QTest::newRow("sphere, 100 km at 10 km") << int(EarthModel::Sphere) << 100000.0 << 10000.0 << 280.0 << 320.0;
    QTest::newRow("sphere, 20 km at 30 km") << int(EarthModel::Sphere) << 20000.0 << 30000.0 << 10.0 << 16.0;
    QTest::newRow("WGS84, 150 km at 30 km") << int(EarthModel::Wgs84) << 150000.0 << 30000.0 << 600.0 << 720.0;
    QTest::newRow("WGS84, overhead") << int(EarthModel::Wgs84) << 1.0 << 5000.0 << -0.01 << 0.01;
    QTest::newRow("station world: no error") << int(EarthModel::Station) << 100000.0 << 10000.0 << -0.01 << 0.01;
}

void TestSimFlight::refractedRay()
{
    QFETCH(int, earth);
    QFETCH(double, ground);
    QFETCH(double, height);
    QFETCH(double, heightErrorLow);
    QFETCH(double, heightErrorHigh);
    const Earth world(static_cast<EarthModel>(earth), 59.97, 30.30);
    for (double azimuth : {0.0, 63.0, 250.0}) {
        Position p{ground * std::sin(azimuth * M_PI / 180), ground * std::cos(azimuth * M_PI / 180), height};
        const LookAngles look = world.lookAngles(p, 4);
        // The effective-earth relations of radar meteorology (Doviak and
        // Zrnic, eq. 2.28): h = sqrt(r^2 + (kR)^2 + 2 r kR sin E) - kR and
        // s = kR asin(r cos E / (kR + h)), antenna height added.
        const double kr = world.rayRadius(look.azimuth), e = look.elevation * M_PI / 180;
        const double a = kr + 4;
        const double h = std::sqrt(look.range * look.range + a * a + 2 * look.range * a * std::sin(e)) - kr;
        const double s = kr * std::asin(look.range * std::cos(e) / (kr + h));
        QVERIFY2(std::fabs(h - height) < 1e-3, qPrintable(QString::number(h - height)));
        QVERIFY2(std::fabs(s - ground) < 1e-3, qPrintable(QString::number(s - ground)));
        const Position back = world.positionAt(look, 4);
        QVERIFY(std::fabs(back.height - height) < 1e-4);
        QVERIFY(std::hypot(back.east - p.east, back.north - p.north) < 1e-4);
        const double error = stationHeight(look.range, look.elevation, 4) - height;
        QVERIFY2(error >= heightErrorLow && error <= heightErrorHigh, qPrintable(QString::number(error)));
    }
}

void TestSimFlight::earthFigure()
{
    // WGS84 radii of curvature at 60°: meridian M = a(1 - e^2)/W^3 and prime
    // vertical N = a/W with W = sqrt(1 - e^2 sin^2(lat)).
    const double a = 6378137.0, e2 = 0.00669437999014;
    const double w = std::sqrt(1 - e2 * std::pow(std::sin(60 * M_PI / 180), 2));
    const Earth world(EarthModel::Wgs84, 60, 30);
    QVERIFY(std::fabs(world.groundRadius(0) - a * (1 - e2) / (w * w * w)) < 1e-3);
    QVERIFY(std::fabs(world.groundRadius(180) - a * (1 - e2) / (w * w * w)) < 1e-3);
    QVERIFY(std::fabs(world.groundRadius(90) - a / w) < 1e-3);
    QVERIFY(std::fabs(world.rayRadius(90) - a / w * 4 / 3) < 1e-3);
    // One degree of latitude centred on 60° is 111 412.8 m of meridian.
    const Earth southOf60(EarthModel::Wgs84, 59.5, 30);
    double lat = 0, lon = 0;
    southOf60.geographic(0, 111412.8, lat, lon);
    QVERIFY2(std::fabs(lat - 60.5) < 2e-5, qPrintable(QString::number(lat, 'f', 7)));
    QVERIFY(std::fabs(lon - 30) < 1e-9);
    // A sphere's great circle: a quarter of the circumference east along
    // the equator.
    const Earth sphere(EarthModel::Sphere, 0, 10);
    sphere.geographic(kEarthRadius * M_PI / 2, 0, lat, lon);
    QVERIFY(std::fabs(lat) < 1e-9 && std::fabs(lon - 100) < 1e-9);
    // A metre of wind at 30 km covers 0.47 % less ground.
    QVERIFY(std::fabs(world.groundPerMetre(30000) - 1 / (1 + 30000 / world.groundRadius(0))) < 1e-12);
    QCOMPARE(Earth().groundPerMetre(30000), 1.0);
}

void TestSimFlight::flightPhases_data()
{
    QTest::addColumn<double>("ascent");
    QTest::addColumn<double>("burst");
    QTest::addColumn<double>("descent");
    QTest::addColumn<double>("thinAirFactor"); // fastest fall / set rate, from the air density
    QTest::newRow("defaults") << 5.0 << 30000.0 << 5.0 << 5.0;
    QTest::newRow("fast and low") << 8.0 << 12000.0 << 7.0 << 1.8;
}

void TestSimFlight::flightPhases()
{
    QFETCH(double, ascent);
    QFETCH(double, burst);
    QFETCH(double, descent);
    QFETCH(double, thinAirFactor);
    Atmosphere air(4, 15, 1013, 60);
    WindProfile wind(Scenario::JetStream, 4, 3, 270, 120);
    SondeParams params{ascent, burst, descent, 1.0};
    Sonde sonde({0, 0, 9}, 4, params, wind, air);
    std::mt19937_64 rng(11);

    for (int i = 0; i < 500; ++i)
        sonde.step(0.02, rng);
    QCOMPARE(sonde.phase(), FlightPhase::Waiting);
    QCOMPARE(sonde.position().height, 9.0);

    sonde.launch();
    double t = 0, burstTime = -1, fastestFall = 0, lastFall = 0;
    while (sonde.phase() != FlightPhase::Landed && t < 40000) {
        sonde.step(0.02, rng);
        t += 0.02;
        if (burstTime < 0 && sonde.phase() == FlightPhase::Descent)
            burstTime = t;
        if (sonde.phase() == FlightPhase::Descent) {
            fastestFall = std::max(fastestFall, -sonde.verticalSpeed());
            if (sonde.position().height < 300)
                lastFall = -sonde.verticalSpeed();
        }
    }
    QCOMPARE(sonde.phase(), FlightPhase::Landed);
    QVERIFY(std::fabs(sonde.maximumHeight() - burst) < 1.0);
    // Mean ascent rate close to the set one.
    QVERIFY2(std::fabs((burst - 9) / burstTime - ascent) < 0.1 * ascent, qPrintable(QString::number(burstTime)));
    // Fast in thin air, near the set rate close to the ground.
    QVERIFY2(fastestFall > thinAirFactor * descent, qPrintable(QString::number(fastestFall)));
    QVERIFY2(std::fabs(lastFall - descent) < 1.5, qPrintable(QString::number(lastFall)));
    QCOMPARE(sonde.position().height, 4.0);
    // Landed sondes do not move.
    Position landed = sonde.position();
    sonde.step(1.0, rng);
    QCOMPARE(sonde.position().east, landed.east);
}

void TestSimFlight::jetStream()
{
    WindProfile wind(Scenario::JetStream, 4, 3, 270, 120);
    double strongest = 0, strongestAt = 0;
    for (double h = 0; h < 30000; h += 100) {
        double s = WindProfile::speed(wind.at(h));
        if (s > strongest) {
            strongest = s;
            strongestAt = h;
        }
    }
    QVERIFY2(strongest > 38 && strongest < 45, qPrintable(QString::number(strongest)));
    QVERIFY(std::fabs(strongestAt - 11000) < 500);
    // The surface wind from the settings holds at the ground: 3 m/s from the west.
    Vec2 ground = wind.at(4);
    QVERIFY(std::fabs(WindProfile::speed(ground) - 3) < 1e-9);
    QVERIFY(std::fabs(WindProfile::directionFrom(ground) - 270) < 1e-9);
}

void TestSimFlight::overStationPassesZenith()
{
    SimOptions options;
    options.scenario = Scenario::OverStation;
    options.launchAfter = 0;
    Simulator sim(station(), options);
    lockOn(sim);
    double maxTrueElevation = 0, maxReported = 0, farthest = 0;
    bool trackedOverTheTop = false;
    for (int i = 0; i < 1400 * 10; ++i) {
        sim.advance(0.1);
        LookAngles look = sim.view().look;
        maxTrueElevation = std::max(maxTrueElevation, look.elevation);
        farthest = std::max(farthest, std::hypot(sim.sonde().position().east, sim.sonde().position().north));
        if (i % 5 == 0) {
            QByteArray report = sim.angleReport();
            double reported = (report.mid(5, 5).toInt() + 1800) / 60.0;
            maxReported = std::max(maxReported, reported);
            if (reported >= 95 && sim.antenna().tracking())
                trackedOverTheTop = true;
        }
    }
    // Out along the launch bearing and back over the antenna, with the beam
    // going over the top under the lock.
    QVERIFY2(farthest > 3000, qPrintable(QString::number(farthest)));
    QVERIFY2(maxTrueElevation > 87, qPrintable(QString::number(maxTrueElevation)));
    QVERIFY2(maxReported >= 95, qPrintable(QString::number(maxReported)));
    QVERIFY(trackedOverTheTop);
}

void TestSimFlight::overStationTrackStaysOnTheAxis_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<double>("turbulence");
    QTest::addColumn<double>("step"); // s per advance, as the shell's timers vary
    QTest::addColumn<double>("within"); // metres from the antenna at the passage
    // The e2e passage: 400 m out, 25 m/s. Beside the antenna by 100 m or
    // more, the station's drive follows the sonde round in azimuth and the
    // beam never goes over the top.
    // The turn back at 3 km comes after 120 s and 720 m; the golden
    // passage turns back 200 m up at 10 m/s (20 s, 120 m).
    QTest::addColumn<double>("ascentRate");
    QTest::addColumn<double>("turnBack");
    QTest::addColumn<double>("farthestAtLeast");
    QTest::newRow("seed 3") << quint64(3) << 1.0 << 0.05 << 30.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("seed 3, uneven steps") << quint64(3) << 1.0 << 0.037 << 30.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("seed 11") << quint64(11) << 1.0 << 0.05 << 30.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("seed 12345") << quint64(12345) << 1.0 << 0.05 << 30.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("three times the gusts") << quint64(3) << 3.0 << 0.05 << 60.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("still air: straight overhead") << quint64(3) << 0.0 << 0.05 << 1.0 << 25.0 << 3000.0 << 800.0;
    QTest::newRow("turn back 200 m up") << quint64(3) << 1.0 << 0.05 << 30.0 << 10.0 << 200.0 << 450.0;
}

void TestSimFlight::overStationTrackStaysOnTheAxis()
{
    QFETCH(quint64, seed);
    QFETCH(double, turbulence);
    QFETCH(double, step);
    QFETCH(double, within);
    QFETCH(double, ascentRate);
    QFETCH(double, turnBack);
    QFETCH(double, farthestAtLeast);
    StationConfig config = station();
    config.startDistance = 400;
    SimOptions options;
    options.scenario = Scenario::OverStation;
    options.sonde.ascentRate = ascentRate;
    options.turnBackHeight = turnBack;
    options.sonde.turbulence = turbulence;
    options.seed = seed;
    options.launchAfter = 0;
    Simulator sim(config, options);
    lockOn(sim);
    double closest = 1e9, farthest = 0;
    while (sim.sonde().flightTime() < 400) {
        sim.advance(step);
        // The reports draw their noise from the same generator.
        sim.angleReport();
        const Position &p = sim.sonde().position();
        const double out = std::hypot(p.east, p.north);
        // Out until the turn back, then back past the antenna.
        if (sim.sonde().flightTime() < turnBack / ascentRate)
            farthest = std::max(farthest, out);
        else
            closest = std::min(closest, out);
    }
    QVERIFY2(farthest > farthestAtLeast, qPrintable(QString::number(farthest)));
    QVERIFY2(closest < within, qPrintable(QString::number(closest)));
}

void TestSimFlight::rangeNeedsWindowBeyond9km_data()
{
    QTest::addColumn<int>("windowShift"); // steps of 45 m from the matching position
    QTest::addColumn<bool>("reported");
    QTest::newRow("window on the sonde") << 0 << true;
    QTest::newRow("window a little behind") << -40 << true;
    QTest::newRow("window 3.6 km ahead") << 80 << false;
    QTest::newRow("window far behind") << -200 << false;
}

void TestSimFlight::rangeNeedsWindowBeyond9km()
{
    QFETCH(int, windowShift);
    QFETCH(bool, reported);
    // Launched along the wind, so the beam can follow without the drive.
    StationConfig config = station();
    config.startAzimuth = 80;
    SimOptions options;
    options.launchAfter = 0;
    options.rangeNoise = 0;
    Simulator sim(config, options);
    lockOn(sim);
    QVERIFY(sim.handleWindowCommand("0 1400  60"));
    QVERIFY(rangeField(sim.rangeMessage()) > 100); // near: no window needed
    while (sim.view().look.range < 12000 && sim.time() < 4000)
        sim.advance(1.0);
    QVERIFY(sim.antenna().tracking());
    double range = sim.view().look.range;
    int window = static_cast<int>(range / 45.0) - 200 + windowShift;
    QByteArray command = "0 1400" + QByteArray::number(window).rightJustified(4, ' ');
    QVERIFY(sim.handleWindowCommand(std::string_view(command.constData(), command.size())));
    const QByteArray &message = sim.rangeMessage();
    QCOMPARE(message.size(), 1606);
    int got = rangeField(message);
    if (!reported) {
        QCOMPARE(got, 0);
        return;
    }
    QVERIFY(std::fabs(got - range) < 1.0);
    // The echo peak sits where the window puts the sonde.
    int best = 0;
    std::int32_t bestValue = INT32_MIN;
    for (int i = 0; i < 400; ++i) {
        std::int32_t v;
        std::memcpy(&v, message.constData() + 6 + 4 * i, 4);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    QVERIFY2(std::fabs(best - echoIndex(window, range)) <= 1.0, qPrintable(QString::number(best)));
}

void TestSimFlight::silenceAfterLandingAndLoss()
{
    SimOptions options;
    options.sonde.burstHeight = 600;
    options.sonde.ascentRate = 10;
    options.sonde.descentRate = 10;
    Simulator sim(station(), options);
    lockOn(sim);
    QVERIFY(!sim.telemetryMessage(0).isEmpty()); // powered up before the launch
    QVERIFY(rangeField(sim.rangeMessage()) > 100);

    sim.loseSignal(5);
    sim.advance(1);
    QVERIFY(sim.telemetryMessage(0).isEmpty());
    QCOMPARE(rangeField(sim.rangeMessage()), 0);
    QCOMPARE(sim.angleReport().at(37), '1'); // no signal
    sim.advance(5);
    QVERIFY(!sim.telemetryMessage(1).isEmpty());

    sim.launch();
    for (int i = 0; i < 4000 && sim.sonde().phase() != FlightPhase::Landed; ++i)
        sim.advance(0.5);
    QCOMPARE(sim.sonde().phase(), FlightPhase::Landed);
    QVERIFY(sim.telemetryMessage(2).isEmpty());
    QCOMPARE(rangeField(sim.rangeMessage()), 0);
    QVERIFY(sim.truthLine().contains(",landed,"));
}

void TestSimFlight::settingsFile_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("startAzimuth");
    QTest::addColumn<QByteArray>("coefficientA");
    QTest::newRow("station file")
        << QByteArray("<?xml version=\"1.0\"?>\n<Config>\n <Station latitude=\"59.97\" longitude=\"30.30\" altitude=\"4\""
                      " north=\"0.5\" vangleshift=\"0\"/>\n <StartPoint azimuth=\"120\" elevation=\"2\" distance=\"150\"/>\n"
                      " <Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" N=\"7.8\" M=\"8.9\"/>\n</Config>\n")
        << true << 4.0 << 120.0 << QByteArray("1.2");
    QTest::newRow("later section wins, comma tolerated")
        << QByteArray("<Config><Station altitude=\"4\"/><Station altitude=\"12,5\"/><StartPoint azimuth=\"x\"/></Config>")
        << true << 12.5 << 0.0 << QByteArray();
    QTest::newRow("wrong root") << QByteArray("<Settings><Station altitude=\"4\"/></Settings>") << false << 0.0
                                << 0.0 << QByteArray();
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << false << 0.0 << 0.0 << QByteArray();
    QTest::newRow("truncated") << QByteArray("<Config><Station altitude=\"4\"/>") << false << 0.0 << 0.0 << QByteArray();
}

void TestSimFlight::settingsFile()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    StationConfig config;
    QString error;
    QCOMPARE(config.loadXml(xml, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!ok)
        return;
    QFETCH(double, altitude);
    QFETCH(double, startAzimuth);
    QFETCH(QByteArray, coefficientA);
    QCOMPARE(config.altitude, altitude);
    QCOMPARE(config.startAzimuth, startAzimuth);
    QCOMPARE(config.coefficients[0], coefficientA);
}

// The gusts come from their own random stream: two runs with one seed fly
// the same track even when one of them sends many more reports on the way,
// and another seed flies another track.
void TestSimFlight::seedRepeatsTheFlightWhateverIsReported()
{
    auto fly = [](std::uint64_t seed, int reportsPerStep) {
        SimOptions options;
        options.seed = seed;
        Simulator s(station(), options);
        s.launch();
        for (int i = 0; i < 600; ++i) {
            for (int k = 0; k < reportsPerStep; ++k) {
                s.angleReport();
                s.rangeMessage();
                s.telemetryMessage(0);
            }
            s.advance(0.5);
        }
        return s.truthLine();
    };
    const QByteArray quiet = fly(7, 0);
    QCOMPARE(fly(7, 5), quiet);
    QVERIFY2(fly(8, 0) != quiet, "another seed flew the same track");
}

void TestSimFlight::radarStandsWhereTheSettingsSay()
{
    // The station's Station/exeeding puts its antenna above the ground (the
    // report program reckons from there): the simulator's antenna stands
    // at the same height, so a sonde waiting level with the ground 150 m
    // away is seen below the horizon by that much.
    QString error;
    StationConfig c;
    QVERIFY2(c.loadXml("<Config><Station altitude=\"100\" exeeding=\"25\"/><StartPoint azimuth=\"90\" elevation=\"0\" distance=\"150\"/></Config>", &error),
             qPrintable(error));
    QCOMPARE(c.radarAboveStation, 25.0);
    QCOMPARE(c.antennaAltitude(), 125.0);
    StationConfig missing;
    QVERIFY(missing.loadXml("<Config><Station altitude=\"100\"/></Config>", &error));
    QCOMPARE(missing.radarAboveStation, 10.0); // the station's default
    Simulator sim(c, SimOptions{});
    const double expected = std::atan2(-25.0, 150.0) * 180 / M_PI;
    QVERIFY2(std::fabs(sim.view().look.elevation - expected) < 0.3,
             qPrintable(QStringLiteral("%1 against %2").arg(sim.view().look.elevation).arg(expected)));
}

QTEST_GUILESS_MAIN(TestSimFlight)
#include "tst_sim_flight.moc"
