// The pure units of the report: code groups, physics, file parsing and the
// program's arguments, each a table of cases.

#include "flight/range_message.h"
#include "bulletins.h"
#include "flight_input.h"
#include "report_settings.h"
#include "physics.h"
#include "report_run.h"
#include "temp_coder.h"

#include <QtTest>

using namespace report;

class TestReportUnits : public QObject
{
    Q_OBJECT
private slots:
    void settingsFile_data();
    void settingsFile();
    void bulletinAndFileName();
    void northIs360_data();
    void northIs360();
    void temperatureGroup_data();
    void temperatureGroup();
    void dewPointDepression_data();
    void dewPointDepression();
    void windGroup_data();
    void windGroup();
    void heightGroup_data();
    void heightGroup();
    void dewPointOverWater_data();
    void dewPointOverWater();
    void geopotential_data();
    void geopotential();
    void stationRadiusMatchesStationHeight_data();
    void stationRadiusMatchesStationHeight();
    void parseFiles_data();
    void parseFiles();
    void arguments_data();
    void arguments();
};

void TestReportUnits::temperatureGroup_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QString>("code");
    QTest::newRow("positive even") << 34.8 << "348";
    QTest::newRow("positive odd moves up") << 28.7 << "288";
    QTest::newRow("positive odd below moves down") << 23.86 << "238";
    QTest::newRow("negative odd") << -15.66 << "157";
    QTest::newRow("negative even moves up") << -7.01 << "071";
    QTest::newRow("negative even below moves down") << -39.39 << "393";
    QTest::newRow("zero") << 0.0 << "000";
    QTest::newRow("minus nearly zero is zero") << -0.04 << "000";
    QTest::newRow("minus a tenth") << -0.06 << "001";
    QTest::newRow("minus eighty") << -80.0 << "801";
    QTest::newRow("missing") << kMissing << "///";
}

void TestReportUnits::temperatureGroup()
{
    QFETCH(double, celsius);
    QFETCH(QString, code);
    QCOMPARE(temperatureCode(celsius), code);
}

void TestReportUnits::dewPointDepression_data()
{
    QTest::addColumn<double>("depression");
    QTest::addColumn<QString>("code");
    QTest::newRow("none") << 0.0 << "00";
    QTest::newRow("tenths") << 2.34 << "23";
    QTest::newRow("five") << 5.0 << "50";
    QTest::newRow("5.4 stays 50") << 5.4 << "50";
    QTest::newRow("5.5 is 56, 51-55 unused") << 5.5 << "56";
    QTest::newRow("six") << 6.0 << "56";
    QTest::newRow("6.6 rounds to 7") << 6.6 << "57";
    QTest::newRow("18.6") << 18.58 << "69";
    QTest::newRow("49") << 49.0 << "99";
    QTest::newRow("beyond the table") << 62.0 << "99";
    QTest::newRow("supersaturated") << -0.3 << "00";
    QTest::newRow("missing") << kMissing << "//";
}

void TestReportUnits::dewPointDepression()
{
    QFETCH(double, depression);
    QFETCH(QString, code);
    QCOMPARE(dewPointDepressionCode(depression), code);
}

void TestReportUnits::windGroup_data()
{
    QTest::addColumn<double>("direction");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << 280.0 << 6.0 << "28006";
    QTest::newRow("direction to 5 degrees") << 282.0 << 7.8 << "28008";
    QTest::newRow("257 to 255") << 257.0 << 24.1 << "25524";
    QTest::newRow("north is 360") << 2.0 << 10.0 << "36010";
    QTest::newRow("calm") << 123.0 << 0.4 << "00000";
    QTest::newRow("100 m/s adds 500") << 270.0 << 105.0 << "77005";
    QTest::newRow("rounded up to 100") << 272.4 << 99.6 << "77000";
    QTest::newRow("east") << 90.0 << 3.0 << "09003";
    QTest::newRow("missing") << kMissing << 3.0 << "/////";
    QTest::newRow("199.4 m/s is the last a group carries") << 90.0 << 199.4 << "59099";
    QTest::newRow("200 m/s and over: missing") << 90.0 << 199.5 << "/////";
    QTest::newRow("a speed far beyond any wind: missing") << 90.0 << 1e300 << "/////";
    QTest::newRow("a negative speed: missing") << 90.0 << -4.0 << "/////";
    QTest::newRow("a direction beyond the compass: missing") << 1e300 << 5.0 << "/////";
    QTest::newRow("a negative direction: missing") << -10.0 << 5.0 << "/////";
    QTest::newRow("an infinite direction: missing") << qInf() << 5.0 << "/////";
}

void TestReportUnits::windGroup()
{
    QFETCH(double, direction);
    QFETCH(double, speed);
    QFETCH(QString, code);
    QCOMPARE(windCode(direction, speed), code);
}

void TestReportUnits::heightGroup_data()
{
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("code");
    QTest::newRow("1000") << 1000.0 << 111.0 << "111";
    QTest::newRow("1000 below sea level") << 1000.0 << -35.0 << "535";
    QTest::newRow("925 metres") << 925.0 << 762.0 << "762";
    QTest::newRow("850 metres") << 850.0 << 1457.3 << "457";
    QTest::newRow("700 metres") << 700.0 << 3012.0 << "012";
    QTest::newRow("500 decametres") << 500.0 << 5574.4 << "557";
    QTest::newRow("300") << 300.0 << 9164.2 << "916";
    QTest::newRow("250 thousands dropped") << 250.0 << 10362.9 << "036";
    QTest::newRow("100") << 100.0 << 16180.4 << "618";
    QTest::newRow("50") << 50.0 << 20576.2 << "058";
    QTest::newRow("10") << 10.0 << 31054.8 << "105";
    QTest::newRow("missing") << 500.0 << kMissing << "///";
}

void TestReportUnits::heightGroup()
{
    QFETCH(double, pressure);
    QFETCH(double, height);
    QFETCH(QString, code);
    QCOMPARE(standardHeightCode(pressure, height), code);
}

void TestReportUnits::dewPointOverWater_data()
{
    // Dew points from the saturation vapour pressure over water of the WMO
    // guide (6.112 hPa · exp(17.62 t / (243.12 + t))), worked by hand.
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("dewPoint");
    QTest::newRow("saturated") << 20.0 << 100.0 << 20.0;
    QTest::newRow("half at 20") << 20.0 << 50.0 << 9.26;
    QTest::newRow("freezing saturated") << 0.0 << 100.0 << 0.0;
    QTest::newRow("cold and dry") << -30.0 << 20.0 << -45.80;
    QTest::newRow("hot and humid") << 35.0 << 60.0 << 26.07;
    QTest::newRow("no humidity") << 20.0 << 0.0 << kMissing;
    QTest::newRow("missing temperature") << kMissing << 50.0 << kMissing;
}

void TestReportUnits::dewPointOverWater()
{
    QFETCH(double, t);
    QFETCH(double, u);
    QFETCH(double, dewPoint);
    const double td = report::dewPoint(t, u);
    if (isMissing(dewPoint)) {
        QVERIFY(isMissing(td));
        return;
    }
    QVERIFY2(std::fabs(td - dewPoint) < 0.02, qPrintable(QString::number(td)));
    // And back: the vapour pressure at the dew point is the actual one.
    QVERIFY(std::fabs(saturationVapourPressure(td) - u / 100 * saturationVapourPressure(t)) < 1e-9);
}

void TestReportUnits::geopotential_data()
{
    // At 45°32'33" normal gravity equals g0 and the geopotential height is
    // r·z/(r + z) with r = 6356766 m (U.S. Standard Atmosphere 1976).
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("geopotential");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("ground") << 45.5425 << 0.0 << 0.0 << 0.01;
    QTest::newRow("10 km") << 45.5425 << 10000.0 << 9984.3 << 0.5;
    QTest::newRow("30 km") << 45.5425 << 30000.0 << 29859.1 << 1.5;
    // Stronger gravity at the pole, weaker at the equator (0.5 % apart).
    QTest::newRow("equator 10 km") << 0.0 << 10000.0 << 9958.2 << 1.5;
    QTest::newRow("pole 10 km") << 90.0 << 10000.0 << 10011.3 << 1.5;
}

void TestReportUnits::geopotential()
{
    QFETCH(double, latitude);
    QFETCH(double, height);
    QFETCH(double, geopotential);
    QFETCH(double, tolerance);
    const double z = geopotentialHeight(height, latitude);
    QVERIFY2(std::fabs(z - geopotential) <= tolerance, qPrintable(QString::number(z, 'f', 2)));
    QVERIFY(std::fabs(geometricHeight(z, latitude) - height) < 1e-6);
}

void TestReportUnits::stationRadiusMatchesStationHeight_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("elevation"); // degrees
    QTest::newRow("near") << 2000.0 << 45.0;
    QTest::newRow("steep") << 30000.0 << 80.0;
    QTest::newRow("far and low") << 150000.0 << 8.0;
}

void TestReportUnits::stationRadiusMatchesStationHeight()
{
    // With the station's radius factor the ray geometry gives the height the
    // station shows; with 4/3 the far, low sonde comes out lower.
    QFETCH(double, range);
    QFETCH(double, elevation);
    const float station = 200;
    const double ours = station + rayPoint(range, elevation * M_PI / 180, kStationRadiusFactor).height;
    const double theirs = sondeHeight(station, range, elevation);
    QVERIFY2(std::fabs(ours - theirs) < 2.0, qPrintable(QStringLiteral("%1 vs %2").arg(ours).arg(theirs)));
    const double refracted = station + rayPoint(range, elevation * M_PI / 180, kStandardRefractionFactor).height;
    QVERIFY(refracted < ours);
}

void TestReportUnits::parseFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("dropIncomplete");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("error");
    QTest::newRow("coordinates") << "crd" << QByteArray("0.00\t50.00\t1.00\t-0.02\n61\t12346\t1.571\t0.524\n") << false << true << 2 << "";
    QTest::newRow("carriage returns") << "crd" << QByteArray("0.00\t50.00\t1.00\t-0.02\r\n61\t12346\t1.571\t0.524\r\n") << false << true << 2 << "";
    QTest::newRow("cut off after the flight") << "crd" << QByteArray("0.00\t50.00\t1.00\t-0.02\n61\t123") << false << false << 0 << "line end";
    QTest::newRow("being written during it") << "crd" << QByteArray("0.00\t50.00\t1.00\t-0.02\n61\t123") << true << true << 1 << "";
    QTest::newRow("three columns") << "crd" << QByteArray("0.00\t50.00\t1.00\n") << false << false << 0 << "columns";
    QTest::newRow("degrees, not radians") << "crd" << QByteArray("0.00\t50.00\t90.00\t0.00\n") << false << false << 0 << "angle";
    // A line whose time goes back is a bad line: left out and named, the rest read.
    QTest::newRow("time going back") << "crd" << QByteArray("0.00\t50.00\t1.00\t0.00\n10\t60\t1.0\t0.1\n9\t61\t1.0\t0.1\n") << false << true << 2 << "line 3: flight time goes back";
    QTest::newRow("text in a column") << "tu" << QByteArray("0.00\t15.00\t50.00\n3\tabc\t50.0\n") << false << false << 0 << "not a number";
    QTest::newRow("stuck telemetry") << "tu" << QByteArray("0.00\t15.00\t50.00\n3\t999.90\t999.9\n") << false << true << 2 << "";
    QTest::newRow("empty") << "tu" << QByteArray() << false << false << 0 << "empty";
    QTest::newRow("companion in milliseconds") << "crdf" << QByteArray("0\t50.000\t1.0\t-0.02\n1100\t60.5\t1.0\t0.3\n") << false << true << 2 << "";
}

void TestReportUnits::parseFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, dropIncomplete);
    QFETCH(bool, ok);
    QFETCH(int, lines);
    QFETCH(QString, error);
    const LastLinePolicy policy = dropIncomplete ? LastLinePolicy::DropIncomplete : LastLinePolicy::Reject;
    ParseResult r;
    int count = 0;
    if (kind == QLatin1String("tu")) {
        std::vector<MeteoLine> m;
        r = parseMeteoFile(bytes, m, policy);
        count = static_cast<int>(m.size());
        if (r.ok && bytes.contains("999.9")) {
            QVERIFY(isMissing(m[1].temperature));
            QVERIFY(isMissing(m[1].humidity));
        }
    } else {
        std::vector<CoordLine> c;
        r = kind == QLatin1String("crd") ? parseCoordFile(bytes, c, policy) : parseCoordCompanionFile(bytes, c, policy);
        count = static_cast<int>(c.size());
        if (r.ok && kind == QLatin1String("crdf"))
            QCOMPARE(c[1].seconds, 1.1);
    }
    QCOMPARE(r.ok, ok);
    if (ok) {
        QCOMPARE(count, lines);
        if (!error.isEmpty())
            QVERIFY2(r.badLines == 1 && r.badLineNotes.join(QLatin1Char(' ')).contains(error), qPrintable(r.badLineNotes.join(QLatin1Char(' '))));
    } else
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
}

void TestReportUnits::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("firstPart");
    const QString base = QStringLiteral("/arch/2021/03/5.3.2021-14.7.");
    QTest::newRow("end of flight") << QStringList{base, QStringLiteral("*")} << true << false;
    QTest::newRow("100 hPa passed") << QStringList{base, QStringLiteral("* 100")} << true << true;
    QTest::newRow("split by a shell") << QStringList{base, QStringLiteral("*"), QStringLiteral("100")} << true << true;
    QTest::newRow("batch line form") << QStringList{base + QStringLiteral("*")} << true << false;
    QTest::newRow("batch line form at 100") << QStringList{base + QStringLiteral("* 100")} << true << true;
    QTest::newRow("no trailing dot") << QStringList{QStringLiteral("/arch/x"), QStringLiteral("*")} << false << false;
    QTest::newRow("unknown mode") << QStringList{base, QStringLiteral("* 50")} << false << false;
    QTest::newRow("too many") << QStringList{base, QStringLiteral("*"), QStringLiteral("100"), QStringLiteral("x")} << false << false;
}

void TestReportUnits::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(bool, firstPart);
    RunRequest r;
    QCOMPARE(parseArguments(args, r), ok);
    if (ok) {
        QCOMPARE(r.firstPart, firstPart);
        QCOMPARE(r.baseName, QStringLiteral("/arch/2021/03/5.3.2021-14.7."));
    }
}

void TestReportUnits::settingsFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("headingA");
    QTest::addColumn<QString>("cccc");
    QTest::addColumn<int>("solar");
    QTest::addColumn<int>("notes");
    QTest::newRow("complete") << QByteArray("[Report]\nOriginatingCentre = 34\nCCCC = rums\nHeadingPartA = usrs01\nSolarCorrection=4\n")
                              << 34 << "USRS01" << "RUMS" << 4 << 0;
    QTest::newRow("other section ignored") << QByteArray("[Other]\nOriginatingCentre = 34\n[Report]\n; comment\n") << -1 << "" << "" << -1 << 0;
    QTest::newRow("bad values named") << QByteArray("[Report]\nOriginatingCentre = 70000\nHeadingPartA = US01\nCCCC = RU1S\nSolarCorrection = x\nFoo = 1\n")
                                      << -1 << "" << "" << -1 << 5;
    QTest::newRow("no equals sign") << QByteArray("[report]\nOriginatingCentre\n") << -1 << "" << "" << -1 << 1;
}

void TestReportUnits::settingsFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, centre);
    QFETCH(QString, headingA);
    QFETCH(QString, cccc);
    QFETCH(int, solar);
    QFETCH(int, notes);
    QStringList n;
    const ReportSettings s = parseReportSettings(text, n);
    QCOMPARE(s.originatingCentre, centre);
    QCOMPARE(s.headingA, headingA);
    QCOMPARE(s.cccc, cccc);
    QCOMPARE(s.solarCorrection, solar);
    QVERIFY2(n.size() == notes, qPrintable(n.join(QLatin1Char('\n'))));
    // Radar defaults whatever the file says about the rest.
    QCOMPARE(s.trackingTechnique, 3);
    QCOMPARE(s.measuringEquipment, 3);
    QCOMPARE(s.heightCalculation, 2);
}

void TestReportUnits::bulletinAndFileName()
{
    const QDateTime nominal(QDate(2016, 4, 2), QTime(12, 0), Qt::UTC);
    QCOMPARE(wmoFileName(QStringLiteral("IUSN01"), QStringLiteral("RUMS"), nominal, QStringLiteral("bin")),
             QStringLiteral("A_IUSN01RUMS021200_C_RUMS_20160402120000.bin"));
    const QByteArray b = gtsBulletin(QStringLiteral("USRS01"), QStringLiteral("RUMS"), nominal, "TTAA 52121 61052\n99985 34869 28006=\n", false, 1007);
    QCOMPARE(b, QByteArray("\x01\r\r\n007\r\r\nUSRS01 RUMS 021200\r\r\nTTAA 52121 61052\r\r\n99985 34869 28006=\r\r\n\x03"));
    // A binary text is carried byte for byte.
    const QByteArray bin("BUFR\n\x00\n7777", 12);
    QVERIFY(gtsBulletin(QStringLiteral("IUSN01"), QStringLiteral("RUMS"), nominal, bin, true, 2).contains(bin));
}

void TestReportUnits::northIs360_data()
{
    QTest::addColumn<double>("direction");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("reported");
    QTest::newRow("north from 0.3") << 0.3 << 5.0 << 360.0;
    QTest::newRow("north from 359.6") << 359.6 << 5.0 << 360.0;
    QTest::newRow("calm") << 123.0 << 0.04 << 0.0;
    QTest::newRow("east") << 89.6 << 5.0 << 90.0;
    QTest::newRow("light northerly") << 0.2 << 0.6 << 360.0;
}

void TestReportUnits::northIs360()
{
    QFETCH(double, direction);
    QFETCH(double, speed);
    QFETCH(double, reported);
    QCOMPARE(reportedWindDirection(direction, speed, 0.1), reported);
    // The TEMP group agrees: 360 for north, 00000 only for calm.
    const QString group = windCode(reportedWindDirection(direction, speed, 0.1), speed);
    if (reported == 0)
        QCOMPARE(group, QStringLiteral("00000"));
    else if (reported == 360)
        QVERIFY2(group.startsWith(QLatin1String("360")), qPrintable(group));
}

QTEST_GUILESS_MAIN(TestReportUnits)
#include "tst_report_units.moc"
