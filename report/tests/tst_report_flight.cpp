// A flight from files to products: the standard atmosphere through the whole
// chain, the BUFR message read back by two independent decoders, the
// command-line program on good and bad flights.

#include "bufr_coder.h"
#include "decoded_bufr.h"
#include "file_bytes.h"
#include "levels.h"
#include "report_run.h"
#include "self_check.h"
#include "synthetic_flight.h"
#include "temp_coder.h"
#include "wreport_read.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef WEXA_HAVE_WREPORT
#include <wreport/bulletin.h>
#include <wreport/var.h>
#endif

using namespace report;

namespace {
RunRequest requestFor(const QString &base, bool firstPart = false)
{
    RunRequest r;
    r.baseName = base;
    r.firstPart = firstPart;
    r.zone = QTimeZone::utc();
    QStringList notes;
    r.settings = parseReportSettings(synthetic::settingsText(), notes);
    return r;
}
bool products(const QString &base, ReportProducts &out, QString &error, bool firstPart = false)
{
    FlightInput input;
    QStringList notes;
    const RunRequest r = requestFor(base, firstPart);
    if (!readFlight(r, input, notes, error) || !makeProducts(input, r, out, error))
        return false;
    // Every message the tests make is read by the second decoder too, and
    // its standard levels are the ones ecCodes reads.
    const WreportReading w = readWithWreport(out.bufr);
    if (!w.ok) {
        error = QStringLiteral("wreport: %1").arg(w.error);
        return false;
    }
    if (w.available) {
        DecodedBufr d(out.bufr);
        const std::vector<long> flags = d.longs("extendedVerticalSoundingSignificance");
        const std::vector<double> p = d.doubles("pressure");
        if (flags != w.flags || p.size() != w.pressure.size()) {
            error = QStringLiteral("wreport reads other flags or levels than ecCodes");
            return false;
        }
        for (size_t i = 0; i < p.size(); ++i)
            if ((flags[i] & kFlagStandard) && std::fabs(p[i] - w.pressure[i]) > 1e-6) {
                error = QStringLiteral("wreport reads the standard level %1 as %2 Pa").arg(p[i]).arg(w.pressure[i]);
                return false;
            }
    }
    return true;
}
} // namespace

class TestReportFlight : public QObject
{
    Q_OBJECT
private slots:
    void standardAtmosphere_data();
    void standardAtmosphere();
    void coordinateFileFallback();
    void bufrDecodesToTheProfile();
    void bufrReadByWreport();
    void commandLineWritesAndReplaces();
    void badFlights_data();
    void badFlights();
    void stuckTelemetryIsMissing();
    void flightEndingBelow100hPa();
    void jetAndTropopause();
    void secondTropopauseInsideTheCoolingLayer();
    void missingLayerSignalled();
    void selfCheckNamesTheFault_data();
    void selfCheckNamesTheFault();
    void cloudGroupWithoutObservation();
    void bufrCarriesTheWigosIdentifier_data();
    void bufrCarriesTheWigosIdentifier();
    void encoderRefusesAMalformedWigosIdentifier();
};

void TestReportFlight::standardAtmosphere_data()
{
    // ICAO standard atmosphere: geopotential heights and temperatures of
    // the standard surfaces (textbook tables).
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("temperature");
    QTest::newRow("1000") << 1000.0 << 110.9 << 14.3;
    QTest::newRow("925") << 925.0 << 761.7 << 10.0;
    QTest::newRow("850") << 850.0 << 1457.3 << 5.5;
    QTest::newRow("700") << 700.0 << 3012.0 << -4.6;
    QTest::newRow("500") << 500.0 << 5574.4 << -21.2;
    QTest::newRow("400") << 400.0 << 7185.4 << -31.7;
    QTest::newRow("300") << 300.0 << 9164.2 << -44.6;
    QTest::newRow("250") << 250.0 << 10362.9 << -52.4;
    QTest::newRow("200") << 200.0 << 11784.1 << -56.5;
    QTest::newRow("150") << 150.0 << 13608.4 << -56.5;
    QTest::newRow("100") << 100.0 << 16180.4 << -56.5;
    QTest::newRow("70") << 70.0 << 18442.6 << -56.5;
    QTest::newRow("50") << 50.0 << 20576.2 << -55.9;
    QTest::newRow("30") << 30.0 << 23849.3 << -52.7;
    QTest::newRow("20") << 20.0 << 26481.3 << -50.0;
    QTest::newRow("10") << 10.0 << 31054.8 << -45.5;
}

void TestReportFlight::standardAtmosphere()
{
    QFETCH(double, pressure);
    QFETCH(double, height);
    QFETCH(double, temperature);
    QTemporaryDir dir;
    synthetic::Flight f;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    const Level *level = nullptr;
    for (const Level &l : s.standard)
        if (l.pressure == pressure)
            level = &l;
    QVERIFY2(level, "standard surface missing");
    QVERIFY2(std::fabs(level->geopotential - height) < 2.0, qPrintable(QString::number(level->geopotential)));
    QVERIFY2(std::fabs(level->temperature - temperature) < 0.15, qPrintable(QString::number(level->temperature)));
    // The sonde drifts east at 5 m/s + 1 m/s per km and north at 2 m/s:
    // from the west-south-west.
    const double z = geometricHeight(level->geopotential, f.latitude);
    const double east = 5 + z / 1000, north = 2;
    QVERIFY2(std::fabs(level->windSpeed - std::hypot(east, north)) < 0.3, qPrintable(QString::number(level->windSpeed)));
    QVERIFY2(std::fabs(level->windDirection - windDirectionFrom(east, north)) < 1.5, qPrintable(QString::number(level->windDirection)));
}

void TestReportFlight::coordinateFileFallback()
{
    // Without the companion the rounded coordinate file is used: heights
    // lose some metres at the top, still far inside what the code reports.
    QTemporaryDir dir;
    synthetic::Flight f;
    const synthetic::Written w = synthetic::write(f, dir.path(), false);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    QVERIFY(s.standard.size() == 16);
    QVERIFY2(std::fabs(s.standard.back().geopotential - 31054.8) < 40, qPrintable(QString::number(s.standard.back().geopotential)));
    QVERIFY2(std::fabs(s.standard[4].geopotential - 5574.4) < 10, qPrintable(QString::number(s.standard[4].geopotential)));
    // The 0.001 rad steps are smoothed out before the heights are used: the
    // steadily rising sonde has a pressure that falls at every line.
    int rises = 0, falls = 0;
    for (int i = 1; i <= p.profile.burstIndex; ++i) {
        rises += p.profile.levels[i].pressure >= p.profile.levels[i - 1].pressure ? 1 : 0;
        falls += p.profile.levels[i].height <= p.profile.levels[i - 1].height ? 1 : 0;
    }
    QCOMPARE(rises, 0);
    QCOMPARE(falls, 0);
}

void TestReportFlight::bufrDecodesToTheProfile()
{
    QTemporaryDir dir;
    synthetic::Flight f;
    f.humidity = 40;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    DecodedBufr d(p.bufr);
    QVERIFY2(d.h, "ecCodes cannot read the message");
    QCOMPARE(d.number("edition"), 4L);
    QCOMPARE(d.number("blockNumber"), 61L);
    QCOMPARE(d.number("stationNumber"), 52L);
    QCOMPARE(d.number("radiosondeType"), 27L);
    QCOMPARE(d.number("trackingTechniqueOrStatusOfSystem"), 3L);
    QCOMPARE(d.number("hour"), 10L);
    QCOMPARE(d.number("minute"), 36L);
    const size_t n = static_cast<size_t>(p.profile.burstIndex) + 1;
    const std::vector<double> pressure = d.doubles("pressure"), height = d.doubles("nonCoordinateGeopotentialHeight"),
                              t = d.doubles("airTemperature"), td = d.doubles("dewpointTemperature"),
                              dir2 = d.doubles("windDirection"), speed = d.doubles("windSpeed"),
                              lat = d.doubles("latitudeDisplacement"), time = d.doubles("timePeriod");
    const std::vector<long> flags = d.longs("extendedVerticalSoundingSignificance");
    // The profile's lines and, between them, the 16 standard surfaces as
    // levels of their own.
    const Sounding s = analyseProfile(p.profile);
    QCOMPARE(s.standard.size(), size_t(16));
    QCOMPARE(t.size(), n + s.standard.size());
    QVERIFY(flags.size() >= t.size());
    QVERIFY(flags[0] & kFlagSurface);
    int significant = 0;
    size_t line = 0, surface = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        const QByteArray where = QByteArray::number(static_cast<qulonglong>(k));
        if ((flags[k] & kFlagStandard) && !(flags[k] & kFlagSurface)) {
            QVERIFY2(surface < s.standard.size(), where);
            const Level &l = s.standard[surface++];
            QCOMPARE(pressure[k], l.pressure * 100);
            QVERIFY2(std::fabs(height[k] - l.geopotential) <= 0.05 + 1e-6, where);
            QVERIFY2(std::fabs(t[k] - (l.temperature + kKelvin)) <= 0.005 + 1e-6, where);
            QVERIFY2(std::fabs(speed[k] - l.windSpeed) <= 0.05 + 1e-6, where);
            QCOMPARE(dir2[k], l.windDirection);
            continue;
        }
        QVERIFY2(line < n, where);
        const ProfileLevel &l = p.profile.levels[line++];
        QVERIFY2(std::fabs(pressure[k] - l.pressure * 100) <= 0.5 + 1e-6, where);
        QVERIFY2(std::fabs(height[k] - l.geopotential) <= 0.05 + 1e-6, where);
        QVERIFY2(std::fabs(t[k] - (l.temperature + kKelvin)) <= 0.005 + 1e-6, where);
        QVERIFY2(std::fabs(td[k] - (l.dewPoint + kKelvin)) <= 0.005 + 1e-6, where);
        QVERIFY2(std::fabs(lat[k] - l.latitudeDisplacement) <= 0.000005 + 1e-9, where);
        QVERIFY2(std::fabs(time[k] - std::round(l.seconds)) < 1e-9, where);
        if (isMissing(l.windSpeed)) {
            QVERIFY2(speed[k] == CODES_MISSING_DOUBLE, where);
        } else {
            QVERIFY2(std::fabs(speed[k] - l.windSpeed) <= 0.05 + 1e-6, where);
            // Whole degrees, 360 for north, 0 only for calm.
            QVERIFY2(std::fabs(dir2[k] - reportedWindDirection(l.windDirection, l.windSpeed, 0.1)) < 1e-9, where);
            QVERIFY2(dir2[k] > 0 || std::round(l.windSpeed * 10) == 0, where);
        }
        if (flags[k] & kFlagSignificantTemperature)
            ++significant;
    }
    QCOMPARE(line, n);
    QCOMPARE(surface, s.standard.size());
    QVERIFY(significant >= 2);
    // The top of the wind sounding is flagged once.
    int windTops = 0;
    for (size_t k = 0; k < t.size(); ++k)
        windTops += (flags[k] & kFlagTopOfWind) ? 1 : 0;
    QCOMPARE(windTops, 1);
    // The station's metadata, from the settings and the sonde catalogue.
    QCOMPARE(d.number("bufrHeaderCentre"), 34L);
    QCOMPARE(d.number("solarAndInfraredRadiationCorrection"), 0L);
    QCOMPARE(d.number("geopotentialHeightCalculation"), 2L);
    QCOMPARE(d.number("measuringEquipmentType"), 3L);
    // The coordinates end while the sonde still rises: the files do not
    // tell a lost signal from the operator's stop, so the reason is missing.
    QCOMPARE(d.number("reasonForTermination"), long(CODES_MISSING_LONG));
    // Messages agree: the self-check passes.
    QVERIFY2(p.checkFailures.isEmpty(), qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
}

void TestReportFlight::bufrReadByWreport()
{
#ifndef WEXA_HAVE_WREPORT
    QSKIP("libwreport-dev is not installed");
#else
    QTemporaryDir dir;
    synthetic::Flight f;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    std::unique_ptr<wreport::BufrBulletin> b;
    try {
        b = wreport::BufrBulletin::decode(std::string(p.bufr.constData(), static_cast<size_t>(p.bufr.size())));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QCOMPARE(b->edition_number, 4);
    QCOMPARE(b->subsets.size(), size_t(1));
    // Every level's temperature (0 12 101) is there, equal to ecCodes' reading.
    std::vector<double> temperatures;
    for (const wreport::Var &v : b->subsets[0])
        if (v.code() == WR_VAR(0, 12, 101) && v.isset())
            temperatures.push_back(v.enqd());
    DecodedBufr d(p.bufr);
    const std::vector<double> fromEccodes = d.doubles("airTemperature");
    QCOMPARE(temperatures.size(), fromEccodes.size());
    for (size_t i = 0; i < temperatures.size(); ++i)
        QVERIFY(std::fabs(temperatures[i] - fromEccodes[i]) < 1e-6);
    // The standard surfaces and the radiosonde type as wreport reads them.
    const WreportReading r = readWithWreport(p.bufr);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.radiosondeType, 27L);
    std::vector<double> standard;
    for (size_t i = 0; i < r.temperature.size(); ++i)
        if ((r.flags[i] & kFlagStandard) && !(r.flags[i] & kFlagSurface))
            standard.push_back(r.pressure[i] / 100);
    QCOMPARE(standard, standardPressures());
#endif
}

void TestReportFlight::commandLineWritesAndReplaces()
{
    QTemporaryDir dir;
    synthetic::Flight f;
    const synthetic::Written w = synthetic::write(f, dir.path(), false);
    const QString program = qEnvironmentVariable("WEXA_REPORT_BINARY");
    QVERIFY2(!program.isEmpty(), "WEXA_REPORT_BINARY not set");
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.path() + QStringLiteral("/telegramm.ini");
    writeAll(settings, synthetic::settingsText());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEXA_REPORT_SETTINGS"), settings);
    for (int run = 0; run < 2; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {w.base, run == 0 ? QStringLiteral("* 100") : QStringLiteral("*")});
        QVERIFY2(p.waitForFinished(30000), "the report program did not finish within 30 s");
        QCOMPARE(p.exitCode(), 0);
        const QByteArray temp = readAll(w.base + QStringLiteral("temp"));
        QVERIFY(temp.startsWith("TTAA 0211"));
        QCOMPARE(temp.contains("TTCC"), run == 1);
        QVERIFY(temp.contains("TTBB 02113 61052"));
        QVERIFY(temp.contains("31313 02703 81036"));
        QVERIFY(temp.contains("41414 38//5"));
        // The bulletins: each part under its heading, the BUFR under its
        // WMO file name (nominal time 11 UTC).
        const QByteArray gts = readAll(w.base + QLatin1String(kTempBulletinSuffix));
        QVERIFY(gts.startsWith("\x01\r\r\n001\r\r\nUSRS01 RUMS 021100\r\r\nTTAA 0211"));
        QVERIFY(gts.contains("\r\r\n002\r\r\nUKRS01 RUMS 021100\r\r\nTTBB"));
        QCOMPARE(gts.contains("ULRS01 RUMS 021100\r\r\nTTCC"), run == 1);
        QVERIFY(gts.endsWith("=\r\r\n\x03"));
        const QByteArray bin = readAll(dir.path() + QStringLiteral("/A_IUSN01RUMS021100_C_RUMS_20160402110000.bin"));
        QVERIFY(bin.startsWith("IUSN01 RUMS 021100\r\r\nBUFR"));
        QVERIFY(bin.endsWith("7777"));
        QVERIFY(!QFile::exists(w.base + QLatin1String(kCheckFailedSuffix)));
        QVERIFY(readAll(w.base + QStringLiteral("bufr")).startsWith("BUFR"));
        QVERIFY(readAll(w.base + QStringLiteral("profile")).startsWith("# time_s"));
    }
    // Nothing else was left in the folder (no temporary files).
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // info crd tu profile temp bufr report.log, the TEMP bulletins and the BUFR bulletin
    QCOMPARE(names.size(), 9);
    // A symbolic link where an output goes is replaced, not followed.
    const QString victim = dir.path() + QStringLiteral("/victim");
    writeAll(victim, "keep");
    QFile::remove(w.base + QStringLiteral("temp"));
    QVERIFY(QFile::link(victim, w.base + QStringLiteral("temp")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {w.base, QStringLiteral("*")});
    QVERIFY2(p.waitForFinished(30000), "the report program did not finish within 30 s");
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(readAll(victim), QByteArray("keep"));
    QVERIFY(!QFileInfo(w.base + QStringLiteral("temp")).isSymLink());
}

void TestReportFlight::badFlights_data()
{
    QTest::addColumn<QString>("file");      // which file is spoilt
    QTest::addColumn<QByteArray>("bytes");  // its new content; "" to remove it
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("reason");    // part of the error
    QTest::newRow("empty coordinates") << "crd" << QByteArray() << false << "*" << "empty";
    QTest::newRow("empty meteo") << "tu" << QByteArray() << false << "*" << "empty";
    QTest::newRow("empty info") << "info" << QByteArray() << false << "*" << "empty";
    QTest::newRow("missing meteo") << "tu" << QByteArray() << true << "*" << "no such file";
    QTest::newRow("truncated coordinates") << "crd" << QByteArray("0.00\t50.00\t1.00\t0.00\n12\t100\t0.5") << false << "*" << "line end";
    QTest::newRow("not the station's format") << "crd" << QByteArray("time;range\n1;2\n") << false << "*" << "columns";
    QTest::newRow("info without pressure") << "info" << QByteArray("StationSynopticIndex:\t61052\n") << false << "*" << "missing";
    QTest::newRow("never leaves the ground") << "crd"
        << QByteArray("0.00\t50.00\t1.00\t0.00\n1\t50\t1.000\t0.000\n2\t51\t1.000\t0.000\n300\t52\t1.000\t0.001\n")
        << false << "*" << "never left the ground";
}

void TestReportFlight::badFlights()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, remove);
    QFETCH(QString, mode);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 3000;
    const synthetic::Written w = synthetic::write(f, dir.path(), false);
    // An earlier good report stays untouched by a failed run.
    {
        const RunOutcome good = runReport(requestFor(w.base));
        QVERIFY2(good.ok, qPrintable(good.error));
    }
    const QByteArray earlier = readAll(w.base + QStringLiteral("temp"));
    if (remove)
        QVERIFY(QFile::remove(w.base + file));
    else
        writeAll(w.base + file, bytes);
    const RunOutcome out = runReport(requestFor(w.base, mode != QLatin1String("*")));
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(reason), qPrintable(out.error));
    QCOMPARE(readAll(w.base + QStringLiteral("temp")), earlier);
    const QByteArray log = readAll(w.base + QStringLiteral("report.log"));
    QVERIFY2(log.contains("not written") && log.contains(reason.toUtf8()), log.constData());
}

void TestReportFlight::stuckTelemetryIsMissing()
{
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 8000;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    // Lines marked 999.9 between 600 and 640 s (3000–3200 m).
    QByteArray tu = readAll(w.base + QStringLiteral("tu"));
    QList<QByteArray> lines = tu.split('\n');
    for (QByteArray &l : lines) {
        const double t = l.split('\t').value(0).toDouble();
        if (t >= 600 && t <= 640)
            l = QByteArray::number(t, 'f', 0) + "\t999.90\t999.9";
    }
    writeAll(w.base + QStringLiteral("tu"), lines.join('\n'));
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    int missing = 0;
    for (const ProfileLevel &l : p.profile.levels) {
        if (l.seconds > 601 && l.seconds < 639) {
            QVERIFY(isMissing(l.temperature));
            ++missing;
        }
        if (l.seconds < 590 || l.seconds > 650)
            QVERIFY(!isMissing(l.temperature));
        QVERIFY(!isMissing(l.pressure)); // bridged for the integration
    }
    QVERIFY(missing > 20);
    // The 700 hPa surface lies in the gap's neighbourhood but not inside:
    // the boundaries of the missing layer are significant levels.
    const Sounding s = analyseProfile(p.profile);
    bool below = false, above = false;
    for (const Level &l : s.significantTemperature) {
        below |= l.seconds >= 590 && l.seconds < 600;
        above |= l.seconds > 640 && l.seconds <= 650;
    }
    QVERIFY(below && above);
    QVERIFY(!p.profileText.contains("\t999.90\t") && !p.profileText.contains("\t999.9\t"));
}

void TestReportFlight::flightEndingBelow100hPa()
{
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 12000;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    const RunOutcome out = runReport(requestFor(w.base));
    QVERIFY2(out.ok, qPrintable(out.error));
    const QByteArray temp = readAll(w.base + QStringLiteral("temp"));
    QVERIFY(temp.contains("TTAA"));
    QVERIFY(temp.contains("TTBB"));
    QVERIFY(!temp.contains("TTCC"));
    QVERIFY(!temp.contains("TTDD"));
    // Part A ends with the last surface reached (200 hPa) and says so in Id.
    QVERIFY(temp.contains("20178"));
    QVERIFY(!temp.contains("\n15"));
    QVERIFY(temp.startsWith("TTAA 02112 61052"));
}

void TestReportFlight::jetAndTropopause()
{
    // A jet of 45 m/s at 11 km, where the standard atmosphere's tropopause
    // is (226 hPa): one maximum wind with its shear to 1 km below and above
    // (the westerly there is 40·(1 − e^−¼) ≈ 8.8 m/s slower), and the
    // tropopause in part A.
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 20000;
    f.drift = [](double z, double &e, double &n) {
        const double x = (z - 11000) / 2000;
        e = 5 + 40 * std::exp(-x * x);
        n = 2;
    };
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    QCOMPARE(s.maxWinds.size(), size_t(1));
    QVERIFY(!s.maxWinds[0].atTop);
    QVERIFY2(std::fabs(s.maxWinds[0].level.windSpeed - 45.0) < 0.5, qPrintable(QString::number(s.maxWinds[0].level.windSpeed)));
    QVERIFY2(std::fabs(s.maxWinds[0].shearBelow - 8.85) < 0.6, qPrintable(QString::number(s.maxWinds[0].shearBelow)));
    QVERIFY2(std::fabs(s.maxWinds[0].shearAbove - 8.85) < 0.6, qPrintable(QString::number(s.maxWinds[0].shearAbove)));
    QCOMPARE(s.tropopauses.size(), size_t(1));
    QVERIFY2(std::fabs(s.tropopauses[0].pressure - 226.3) < 2, qPrintable(QString::number(s.tropopauses[0].pressure)));
    const QString a = QString::fromUtf8(p.tempText).section(QStringLiteral("\n\n"), 0, 0);
    // 267.5° → 265, 45 m/s; shear 9 and 9; the dry sonde has no dew point.
    QVERIFY2(QRegularExpression(QStringLiteral("\n77(22[4-9]) 26545 4(08|09)(08|09)\n31313 ")).match(a).hasMatch(), qPrintable(a));
    QVERIFY2(QRegularExpression(QStringLiteral("\n882(2[4-8]) 565// ")).match(a).hasMatch(), qPrintable(a));
    // The maximum wind is a significant wind level.
    bool flagged = false;
    for (const Level &l : s.significantWind)
        flagged |= l.pressure == s.maxWinds[0].level.pressure;
    QVERIFY(flagged);
}

void TestReportFlight::secondTropopauseInsideTheCoolingLayer()
{
    // Isothermal from 11 km, cooling by 6 K/km from 13.0 to 13.6 km, then
    // isothermal again: above the first tropopause a layer whose lapse rate
    // to every level within 1 km exceeds 3 K/km, and a second tropopause
    // at its top, inside that 1 km.
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 18000;
    f.humidity = 30;
    f.temperature = [](double z) {
        if (z <= 11000)
            return 15 - 0.0065 * z;
        if (z <= 13000)
            return -56.5;
        if (z <= 13600)
            return -56.5 - 0.006 * (z - 13000);
        return -60.1;
    };
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    QCOMPARE(s.tropopauses.size(), size_t(2));
    // 13.6 km lies near 153 hPa here; the level above the whole 1 km layer
    // (14 km) would be some 9 hPa lower.
    double p136 = 0;
    for (const Level &l : ascentLevels(p.profile))
        if (l.geopotential <= 13600)
            p136 = l.pressure;
    QVERIFY2(std::fabs(s.tropopauses[1].pressure - p136) < 3, qPrintable(QStringLiteral("%1 against %2").arg(s.tropopauses[1].pressure).arg(p136)));
    // The same levels in the 88 groups, Part B and BUFR.
    const QString a = QString::fromUtf8(p.tempText).section(QStringLiteral("\n\n"), 0, 0);
    const QString b = QString::fromUtf8(p.tempText).section(QStringLiteral("\n\n"), 1, 1);
    for (const Level &t : s.tropopauses) {
        const QString group = temperatureDewPointGroup(t.temperature, t.dewPoint);
        QVERIFY2(a.contains(QStringLiteral("\n88%1 %2 ").arg(pressureCode(t.pressure, false), group)), qPrintable(a));
        QVERIFY2(b.contains(QStringLiteral("%1 %2\n").arg(pressureCode(t.pressure, false), group)), qPrintable(b));
    }
    DecodedBufr d(p.bufr);
    const std::vector<long> flags = d.longs("extendedVerticalSoundingSignificance");
    const std::vector<double> pressure = d.doubles("pressure"), t = d.doubles("airTemperature");
    std::vector<double> flagged;
    for (size_t i = 0; i < t.size(); ++i)
        if (flags[i] & kFlagTropopause) {
            flagged.push_back(pressure[i]);
            QCOMPARE(t[i], std::round((s.tropopauses[flagged.size() - 1].temperature + kKelvin) * 100) / 100);
        }
    QCOMPARE(flagged.size(), size_t(2));
    QCOMPARE(flagged[0], s.tropopauses[0].pressure * 100);
    QVERIFY2(p.checkFailures.isEmpty(), qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
}

void TestReportFlight::missingLayerSignalled()
{
    // Stuck telemetry from 600 to 640 s: Part B has the bottom and top of
    // the missing layer with solidi between the last and first good levels,
    // and BUFR flags the same levels as the beginning and end of missing
    // temperature and humidity.
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 8000;
    f.humidity = 50;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    QByteArray tu = readAll(w.base + QStringLiteral("tu"));
    QList<QByteArray> lines = tu.split('\n');
    for (QByteArray &l : lines) {
        const double t = l.split('\t').value(0).toDouble();
        if (t >= 600 && t <= 640)
            l = QByteArray::number(t, 'f', 0) + "\t999.90\t999.9";
    }
    writeAll(w.base + QStringLiteral("tu"), lines.join('\n'));
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    int layers = 0;
    MissingLayer gap;
    for (const MissingLayer &m : s.missing)
        if (m.quantity == MissingQuantity::Temperature) {
            ++layers;
            gap = m;
            QVERIFY(m.bottom.seconds > 590 && m.bottom.seconds < 610);
            QVERIFY(m.top.seconds > 630 && m.top.seconds < 650);
            QVERIFY(!m.fromSurface && !m.toTop);
        }
    QCOMPARE(layers, 1);
    const QString b = QString::fromUtf8(p.tempText).section(QStringLiteral("\n\n"), 1, 1);
    const QStringList bl = b.split(QLatin1Char('\n'));
    int solidi = 0;
    // The temperature levels come before 21212 (the winds after it have a
    // short missing layer of their own just above the ground, before the
    // first 60 s window is full).
    for (int i = 0; i < bl.size() && bl[i] != QLatin1String("21212"); ++i)
        if (bl[i].endsWith(QLatin1String(" /////"))) {
            ++solidi;
            // Between levels with values.
            QVERIFY2(i > 1 && i + 1 < bl.size(), qPrintable(b));
        }
    QVERIFY2(solidi == 2, qPrintable(b));
    DecodedBufr d(p.bufr);
    const std::vector<long> flags = d.longs("extendedVerticalSoundingSignificance");
    const std::vector<double> t = d.doubles("airTemperature"), time = d.doubles("timePeriod");
    int begins = 0, ends = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (flags[i] & kFlagMissingTemperatureBegins) {
            ++begins;
            QCOMPARE(t[i], double(CODES_MISSING_DOUBLE));
            QCOMPARE(time[i], std::round(gap.bottom.seconds));
            QVERIFY(flags[i] & kFlagMissingHumidityBegins);
        }
        if (flags[i] & kFlagMissingTemperatureEnds)
            ++ends;
    }
    QCOMPARE(begins, 1);
    QCOMPARE(ends, 1);
    QVERIFY2(p.checkFailures.isEmpty(), qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
}

void TestReportFlight::selfCheckNamesTheFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("named"); // the start of the failure line
    QTest::newRow("wrong standard height in both messages") << "height" << "TTAA 50hhh–40hhh: thickness";
    QTest::newRow("wrong standard height in TEMP") << "temp height" << "TTAA 85hhh: TEMP";
    QTest::newRow("missing radiosonde type") << "type" << "0 02 011 radiosonde type: missing";
    QTest::newRow("tropopause differs") << "tropopause" << "TTAA 88PPP: TEMP";
    QTest::newRow("no originating centre") << "centre" << "BUFR section 1 originating centre";
}

void TestReportFlight::selfCheckNamesTheFault()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 20000;
    f.humidity = 20;
    if (fault == QLatin1String("type"))
        f.wmoType.clear();
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    RunRequest r = requestFor(w.base);
    if (fault == QLatin1String("centre"))
        r.settings.originatingCentre = -1;
    FlightInput input;
    QStringList notes;
    QString error;
    QVERIFY2(readFlight(r, input, notes, error), qPrintable(error));
    ReportProducts p;
    QVERIFY2(makeProducts(input, r, p, error), qPrintable(error));
    if (fault == QLatin1String("type") || fault == QLatin1String("centre")) {
        QVERIFY(!p.warnings.isEmpty());
    } else {
        QVERIFY2(p.checkFailures.isEmpty(), qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
        // The fault goes into the sounding or the text after the messages
        // are made, the way a coding error would.
        Sounding s = analyseProfile(p.profile);
        TempIdentification tid;
        tid.stationIndex = QStringLiteral("61052");
        tid.launchUtc = p.profile.launchUtc;
        tid.radiosondeType = QStringLiteral("27");
        tid.solarCorrection = 0;
        if (fault == QLatin1String("height")) {
            for (Level &l : s.standard)
                if (l.pressure == 400)
                    l.geopotential += 50;
            BufrIdentification bid;
            bid.blockNumber = 61;
            bid.stationNumber = 52;
            bid.originatingCentre = 34;
            bid.radiosondeType = 27;
            bid.solarCorrection = 0;
            bid.launchUtc = p.profile.launchUtc;
            const BufrResult bufr = encodeBufr(p.profile, s, bid);
            QVERIFY(bufr.ok);
            p.bufr = bufr.message;
        }
        TempReport temp = encodeTemp(s, tid, true);
        if (fault == QLatin1String("temp height")) {
            const int at = temp.partA.indexOf(QLatin1String("\n85"));
            QVERIFY(at > 0);
            temp.partA[at + 5] = temp.partA[at + 5] == QLatin1Char('9') ? QLatin1Char('0') : QChar(temp.partA[at + 5].unicode() + 1);
        }
        if (fault == QLatin1String("tropopause")) {
            QVERIFY(!s.tropopauses.empty());
            s.tropopauses[0].pressure -= 3;
            temp = encodeTemp(s, tid, true);
        }
        p.checkFailures = selfCheck(p.bufr, temp);
    }
    bool found = false;
    for (const QString &l : p.checkFailures)
        found = found || l.startsWith(named);
    QVERIFY2(found, qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
    // Started by the station the files are written all the same, and
    // marked: a log line and the flag file.
    if (fault == QLatin1String("type")) {
        const RunOutcome out = runReport(r);
        QVERIFY2(out.ok, qPrintable(out.error));
        QVERIFY(QFile::exists(w.base + QLatin1String(kBufrSuffix)));
        const WreportReading written = readWithWreport(readAll(w.base + QLatin1String(kBufrSuffix)));
        QVERIFY2(written.ok, qPrintable(written.error));
        QVERIFY(readAll(w.base + QLatin1String(kCheckFailedSuffix)).startsWith(named.toUtf8()));
        QVERIFY(readAll(w.base + QLatin1String(kLogSuffix)).contains("self-check failed: " + named.toUtf8()));
        QVERIFY(readAll(w.base + QLatin1String(kTempSuffix)).contains("31313 0//03 8"));
        // Mended, the next run takes the mark away.
        writeAll(w.base + QStringLiteral("info"), readAll(w.base + QStringLiteral("info")) + "WmoRadiosondeType:\t27\n");
        QVERIFY(runReport(r).ok);
        QVERIFY(!QFile::exists(w.base + QLatin1String(kCheckFailedSuffix)));
    }
}

void TestReportFlight::cloudGroupWithoutObservation()
{
    // Solidi only: no 41414 in TEMP and no cloud elements in BUFR; an
    // observed group goes in Part B only.
    for (const QString &code : {QStringLiteral("/////"), QStringLiteral("38//5")}) {
        QTemporaryDir dir;
        synthetic::Flight f;
        f.topHeight = 20000;
        f.cloudCode = code;
        const synthetic::Written w = synthetic::write(f, dir.path(), true);
        ReportProducts p;
        QString error;
        QVERIFY2(products(w.base, p, error), qPrintable(error));
        const QString text = QString::fromUtf8(p.tempText);
        const bool observed = code != QLatin1String("/////");
        QCOMPARE(text.count(QStringLiteral("41414")), observed ? 1 : 0);
        if (observed)
            QVERIFY(text.section(QStringLiteral("\n\n"), 1, 1).contains(QStringLiteral("\n41414 38//5=")));
        QCOMPARE(text.count(QStringLiteral("\n31313 ")), text.count(QStringLiteral("TT")));
        DecodedBufr d(p.bufr);
        if (observed) {
            QCOMPARE(d.number("#1#verticalSignificanceSurfaceObservations"), 7L);
            QCOMPARE(d.number("#1#cloudType"), 38L);
        } else {
            QCOMPARE(d.number("#1#verticalSignificanceSurfaceObservations"), long(CODES_MISSING_LONG));
            QCOMPARE(d.number("cloudAmount"), long(CODES_MISSING_LONG));
        }
    }
}

void TestReportFlight::bufrCarriesTheWigosIdentifier_data()
{
    QTest::addColumn<QString>("line");     // StationWigosIdentifier; empty: none
    QTest::addColumn<QString>("expected"); // 0 01 125-0 01 128 as decoded
    QTest::addColumn<bool>("noted");       // the run notes the line as bad
    QTest::newRow("none: the index's") << QString() << QStringLiteral("0-20000-0-61052") << false;
    QTest::newRow("national") << QStringLiteral("0-643-1-ABC123") << QStringLiteral("0-643-1-ABC123") << false;
    QTest::newRow("upper-air index") << QStringLiteral("0-20001-0-61052") << QStringLiteral("0-20001-0-61052") << false;
    QTest::newRow("largest parts") << QStringLiteral("0-65534-65534-ABCDEFGHIJ123456")
                                   << QStringLiteral("0-65534-65534-ABCDEFGHIJ123456") << false;
    QTest::newRow("issuer too large") << QStringLiteral("0-65535-0-61052") << QStringLiteral("0-20000-0-61052") << true;
    QTest::newRow("local identifier of 17") << QStringLiteral("0-643-1-ABCDEFGHIJ1234567")
                                            << QStringLiteral("0-20000-0-61052") << true;
    QTest::newRow("series 1") << QStringLiteral("1-643-1-A") << QStringLiteral("0-20000-0-61052") << true;
}

void TestReportFlight::bufrCarriesTheWigosIdentifier()
{
    // The station's identifier from the info file goes into the four WIGOS
    // elements; without it, or with one not of the form, the message
    // carries the identifier of the station index, and the self-check
    // passes in every case.
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(bool, noted);
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 20000;
    f.humidity = 20;
    f.wigosId = line;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    const RunRequest r = requestFor(w.base);
    FlightInput input;
    QStringList notes;
    QString error;
    QVERIFY2(readFlight(r, input, notes, error), qPrintable(error));
    const QString joined = notes.join(QLatin1Char('\n'));
    QCOMPARE(joined.contains(QLatin1String("StationWigosIdentifier")), noted);
    if (noted)
        QVERIFY2(joined.contains(QStringLiteral("\"%1\" is not of the form 0-issuer-issue-local").arg(line)), qPrintable(joined));
    ReportProducts p;
    QVERIFY2(makeProducts(input, r, p, error), qPrintable(error));
    QVERIFY2(p.checkFailures.isEmpty(), qPrintable(p.checkFailures.join(QLatin1Char('\n'))));
    DecodedBufr d(p.bufr);
    QVERIFY2(d.h, "ecCodes cannot read the message");
    char local[32] = {};
    size_t size = sizeof local;
    QCOMPARE(codes_get_string(d.h, "wigosLocalIdentifierCharacter", local, &size), 0);
    const QString decoded = QStringLiteral("%1-%2-%3-%4")
                                .arg(d.number("wigosIdentifierSeries"))
                                .arg(d.number("wigosIssuerOfIdentifier"))
                                .arg(d.number("wigosIssueNumber"))
                                .arg(QString::fromLatin1(local).trimmed());
    QCOMPARE(decoded, expected);
    // The traditional identification stays that of the index.
    QCOMPARE(d.number("blockNumber"), 61L);
    QCOMPARE(d.number("stationNumber"), 52L);
}

void TestReportFlight::encoderRefusesAMalformedWigosIdentifier()
{
    // The coder is the last gate: an identifier not of the form is an
    // error, never a message with a cut or wrapped identifier.
    QTemporaryDir dir;
    synthetic::Flight f;
    f.topHeight = 20000;
    const synthetic::Written w = synthetic::write(f, dir.path(), true);
    ReportProducts p;
    QString error;
    QVERIFY2(products(w.base, p, error), qPrintable(error));
    const Sounding s = analyseProfile(p.profile);
    BufrIdentification bid;
    bid.blockNumber = 61;
    bid.stationNumber = 52;
    bid.launchUtc = p.profile.launchUtc;
    bid.wigosId = QStringLiteral("0-70000-0-61052");
    const BufrResult bad = encodeBufr(p.profile, s, bid);
    QVERIFY(!bad.ok);
    QVERIFY2(bad.error.contains(QLatin1String("0-70000-0-61052")), qPrintable(bad.error));
    bid.wigosId = QStringLiteral("0-643-1-A");
    QVERIFY(encodeBufr(p.profile, s, bid).ok);
}

QTEST_GUILESS_MAIN(TestReportFlight)
#include "tst_report_flight.moc"
