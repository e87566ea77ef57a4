#include "test_station.h"

#include "tracking/angle_report.h"

#include <QtTest>

namespace {

// A report from its seven fields, each given with its exact wire width.
QByteArray report(const char *deflection, const char *elevation, const char *mechanical,
                  const char *frequency, const char *azimuthError, const char *elevationError,
                  const char *level, const char *marker = "1")
{
    const QByteArray r = QByteArray(deflection) + elevation + mechanical + frequency + azimuthError
                         + elevationError + level + marker;
    Q_ASSERT(qstrlen(deflection) == 5 && qstrlen(elevation) == 5 && qstrlen(mechanical) == 5
             && qstrlen(frequency) == 7 && qstrlen(azimuthError) == 5
             && qstrlen(elevationError) == 5 && qstrlen(level) == 5);
    return r;
}

const QByteArray kExample("  -30  600 54001680.00 0.12-0.05 1.851");

} // namespace

Q_DECLARE_METATYPE(AngleReport::Status)

class TestAngleReport : public QObject
{
    Q_OBJECT

private slots:
    void exampleReportFields();
    void parse_data();
    void parse();
    void reply_data();
    void reply();
    void freqCode_data();
    void freqCode();
    void stateLine();
};

void TestAngleReport::exampleReportFields()
{
    QCOMPARE(kExample.size(), 38);
    const AngleReport r = parseAngleReport(kExample, 0.0f, 0.0f);
    QCOMPARE(r.status, AngleReport::Accepted);
    QCOMPARE(r.upc.eAzimuth, -0.5f);
    QCOMPARE(r.upc.elevation, 40.0f);
    QCOMPARE(r.upc.mAzimuth, 90.0f);
    QCOMPARE(r.upc.azimuth, 89.5f);
    QCOMPARE(r.upc.frequency, 1680.0f);
    QCOMPARE(r.upc.azimuthError, 0.12f);
    QCOMPARE(r.upc.elevationError, -0.05f);
    QCOMPARE(r.upc.level, 1.85f);
    QCOMPARE(r.upc.markerOff, false);
    QCOMPARE(r.deflectionArcMinutes, -30);
    QCOMPARE(r.elevationArcMinutes, 2400);
}

void TestAngleReport::parse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<float>("north");
    QTest::addColumn<float>("vangleShift");
    QTest::addColumn<AngleReport::Status>("status");
    QTest::addColumn<int>("elevationArcMinutes"); // checked unless NoElevation
    QTest::addColumn<int>("deflection");          // checked when Accepted
    QTest::addColumn<float>("azimuth");
    QTest::addColumn<float>("mAzimuth");
    QTest::addColumn<float>("level");
    QTest::addColumn<bool>("markerOff");

    const auto A = AngleReport::Accepted;
    const auto D = AngleReport::Dropped;
    const auto N = AngleReport::NoElevation;

    QTest::newRow("37 characters, no marker") << kExample.left(37) << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << true;
    QTest::newRow("marker other than 1") << report("  -30", "  600", " 5400", "1680.00", " 0.12", "-0.05", " 1.85", "0") << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << true;
    QTest::newRow("two reports in one delivery") << kExample + report("  100", "  900", " 1000", "1690.00", " 0.00", " 0.00", " 3.00", "0") << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << false;
    QTest::newRow("line end after the marker") << kExample + "\r\n" << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << false;
    QTest::newRow("binary after the marker") << kExample + QByteArray("\0\xff\x80garbage", 10) << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << false;

    QTest::newRow("empty") << QByteArray() << 0.f << 0.f << N << 0 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("shorter than the elevation") << kExample.left(4) << 0.f << 0.f << N << 0 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("elevation field cut short") << kExample.left(9) << 0.f << 0.f << N << 0 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("deflection and elevation only") << kExample.left(10) << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("level field cut short") << kExample.left(36) << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("level xx drops after the elevation") << report("  -30", "  600", " 5400", "1680.00", " 0.12", "-0.05", "   xx") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("elevation not a number") << report("  -30", "  6a0", " 5400", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << N << 0 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("deflection not a number") << report("  -3x", "  600", " 5400", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("mechanical azimuth not a number") << report("  -30", "  600", " 54.0", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("frequency with two points") << report("  -30", "  600", " 5400", "1680.0.", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("azimuth error blank") << report("  -30", "  600", " 5400", "1680.00", "     ", "-0.05", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("elevation error sign only") << report("  -30", "  600", " 5400", "1680.00", " 0.12", "    -", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("inner blank in a field") << report("  -30", "  600", "54 00", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("exponent in the level") << report("  -30", "  600", " 5400", "1680.00", " 0.12", "-0.05", "  1e0") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("nan level") << report("  -30", "  600", " 5400", "1680.00", " 0.12", "-0.05", "  nan") << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("binary inside a field") << QByteArray("  -30  600 5\0\xff""01680.00 0.12-0.05 1.851", 38) << 0.f << 0.f << D << 2400 << 0 << 0.f << 0.f << 0.f << true;
    QTest::newRow("all binary") << QByteArray(38, '\xff') << 0.f << 0.f << N << 0 << 0 << 0.f << 0.f << 0.f << true;

    QTest::newRow("explicit signs") << report("+0030", "-1800", "+5400", "+1680.0", "+0.12", "-0.05", "+1.85") << 0.f << 0.f << A << 0 << 30 << 90.5f << 90.f << 1.85f << false;
    QTest::newRow("left-aligned fields") << report("30   ", "600  ", "5400 ", "1680   ", "0.12 ", "-0.05", "1.85 ") << 0.f << 0.f << A << 2400 << 30 << 90.5f << 90.f << 1.85f << false;
    QTest::newRow("tabs as blanks") << report("\t-30\t", "  600", " 5400", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 1.85f << false;
    QTest::newRow("fractions without a leading digit") << report("  -30", "  600", " 5400", "1680.  ", "  .12", "-0.05", "  .85") << 0.f << 0.f << A << 2400 << -30 << 89.5f << 90.f << 0.85f << false;

    QTest::newRow("mechanical 21600 stays") << report("    0", "  600", "21600", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << 0 << 360.f << 360.f << 1.85f << false;
    QTest::newRow("mechanical 21601 becomes 1") << report("    0", "  600", "21601", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << 0 << 1.f / 60 << 1.f / 60 << 1.85f << false;
    QTest::newRow("mechanical 99999 reduced") << report("    0", "  600", "99999", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << 0 << 13599.f / 60 << 13599.f / 60 << 1.85f << false;
    QTest::newRow("beam sum -10 becomes 21590") << report("  -10", "  600", "    0", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << -10 << 21590.f / 60 << 0.f << 1.85f << false;
    QTest::newRow("beam sum over a turn") << report("  600", "  600", "21300", "1680.00", " 0.12", "-0.05", " 1.85") << 0.f << 0.f << A << 2400 << 600 << 5.f << 355.f << 1.85f << false;
    QTest::newRow("north and elevation corrections") << kExample << 1.5f << 0.5f << A << 2430 << -30 << 91.f << 90.f << 1.85f << false;
    QTest::newRow("north correction across north") << report("    0", "  600", "   30", "1680.00", " 0.12", "-0.05", " 1.85") << -1.f << -0.25f << A << 2385 << 0 << 359.5f << 0.5f << 1.85f << false;
}

void TestAngleReport::parse()
{
    QFETCH(QByteArray, data);
    QFETCH(float, north);
    QFETCH(float, vangleShift);
    QFETCH(AngleReport::Status, status);
    QFETCH(int, elevationArcMinutes);
    QFETCH(int, deflection);
    QFETCH(float, azimuth);
    QFETCH(float, mAzimuth);
    QFETCH(float, level);
    QFETCH(bool, markerOff);

    const AngleReport r = parseAngleReport(data.constData(), data.size(), north, vangleShift);
    QCOMPARE(r.status, status);
    if (status == AngleReport::NoElevation)
        return;
    QCOMPARE(r.elevationArcMinutes, elevationArcMinutes);
    if (status != AngleReport::Accepted)
        return;
    QCOMPARE(r.deflectionArcMinutes, deflection);
    QCOMPARE(r.upc.eAzimuth, deflection / 60.0f);
    QCOMPARE(r.upc.elevation, elevationArcMinutes / 60.0f);
    QCOMPARE(r.upc.azimuth, azimuth);
    QCOMPARE(r.upc.mAzimuth, mAzimuth);
    QCOMPARE(r.upc.level, level);
    QCOMPARE(r.upc.markerOff, markerOff);
}

void TestAngleReport::reply_data()
{
    QTest::addColumn<int>("azimuthCommand");
    QTest::addColumn<int>("elevationCommand");
    QTest::addColumn<float>("vangleShift");
    QTest::addColumn<int>("freqCode");
    QTest::addColumn<QByteArray>("flags"); // wide beam, lock, PLL, autosearch, attenuator as 0/1
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("negative deflection, lock on") << -30 << 2400 << 0.f << 14800 << QByteArray("01000") << QByteArray("-030  600014800NYNNn");
    QTest::newRow("positive deflection, lock on") << 30 << 2400 << 0.f << 14800 << QByteArray("01000") << QByteArray("  30  600014800NYNNn");
    QTest::newRow("negative E, wide beam and attenuator") << 600 << 1000 << 0.f << 14800 << QByteArray("10001") << QByteArray(" 600 -800014800YNNNA");
    QTest::newRow("negative elevation command") << 5 << -100 << 0.f << 14800 << QByteArray("00000") << QByteArray("   5-1900014800NNNNn");
    QTest::newRow("both negative") << -5 << -1200 << 0.f << 14650 << QByteArray("00010") << QByteArray("-005-3000014650NNNYn");
    QTest::newRow("negative command, non-negative E") << 0 << -10 << -31.f << 14950 << QByteArray("00100") << QByteArray("   00050014950NNYNn");
    QTest::newRow("deflection limit -600") << -600 << 5400 << 0.f << 14800 << QByteArray("11111") << QByteArray("-600 3600014800YYYYA");
    QTest::newRow("zero command gives -1800") << 0 << 0 << 0.f << 0 << QByteArray("00000") << QByteArray("   0-1800000000NNNNn");
    QTest::newRow("elevation correction subtracted") << 30 << 2400 << 0.5f << 14800 << QByteArray("01000") << QByteArray("  30  570014800NYNNn");
    // The correction goes back as the whole arc-minutes the report added.
    QTest::newRow("correction 0.1 degree") << 30 << 2406 << 0.1f << 14800 << QByteArray("01000") << QByteArray("  30  600014800NYNNn");
    QTest::newRow("correction 0.123 degree") << 30 << 2407 << 0.123f << 14800 << QByteArray("01000") << QByteArray("  30  600014800NYNNn");
    QTest::newRow("correction -0.37 degree") << 30 << 2378 << -0.37f << 14800 << QByteArray("01000") << QByteArray("  30  600014800NYNNn");
}

void TestAngleReport::reply()
{
    QFETCH(int, azimuthCommand);
    QFETCH(int, elevationCommand);
    QFETCH(float, vangleShift);
    QFETCH(int, freqCode);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, expected);

    AngleReplyFlags f;
    f.wideBeam = flags[0] == '1';
    f.lock = flags[1] == '1';
    f.pll = flags[2] == '1';
    f.autosearch = flags[3] == '1';
    f.attenuator = flags[4] == '1';
    const QByteArray reply = formatAngleReply(azimuthCommand, elevationCommand, vangleShift, freqCode, f);
    QCOMPARE(reply, expected);
}

void TestAngleReport::freqCode_data()
{
    QTest::addColumn<double>("megahertz");
    QTest::addColumn<int>("code");
    QTest::newRow("1680") << 1680.0 << 14800;
    QTest::newRow("1665") << 1665.0 << 14650;
    QTest::newRow("1695") << 1695.0 << 14950;
    QTest::newRow("rounded to the nearest step") << 1680.06 << 14801;
    QTest::newRow("not a number") << qQNaN() << 0;
}

void TestAngleReport::freqCode()
{
    QFETCH(double, megahertz);
    QFETCH(int, code);
    QCOMPARE(freqCodeFromMegahertz(megahertz), code);
}

void TestAngleReport::stateLine()
{
    StateLineValues v;
    v.range = QStringLiteral("12345");
    v.azimuth = QStringLiteral("89.50");
    v.elevation = QStringLiteral("40.00");
    v.pllOn = true;
    v.lock = false;
    v.levelValue = 1.85f;
    v.window = 60;
    v.frequency = 1680.0;
    v.trackingMode = 3;
    v.height = QStringLiteral("/////");
    v.azimuthError = 0.12;
    v.elevationError = -0.0000125;
    QCOMPARE(formatStateLine(v),
             QByteArray("WEXA_DATA D:12345A:89.50E:40.00PLL:1LCK:0LVL:1.85W:60F:1680M:3H://///"
                        "AE:0.12EE:-1.25e-05"));
}

WEXA_TEST_MAIN(TestAngleReport)
#include "tst_tracking_angle_report.moc"
