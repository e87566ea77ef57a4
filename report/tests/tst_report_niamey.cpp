// A real sounding: Niamey (61052), 2 April 2016, as its BUFR message gives
// it. Its flagged levels go through our TEMP coder, and the groups are the
// ones derived by hand from the code rules; its standard surfaces are
// interpolated again from its significant levels.

#include "decoded_bufr.h"
#include "levels.h"
#include "physics.h"
#include "temp_coder.h"

#include <QtTest>

using namespace report;

namespace {

struct Reference
{
    std::vector<Level> levels;
    std::vector<long> flags;
};

const Reference &reference()
{
    static Reference r = [] {
        Reference ref;
        DecodedBufr d(std::string(WEXA_REPORT_TEST_DATA) + "/niamey-61052-2016-04-02.bufr");
        const std::vector<double> p = d.doubles("pressure"), z = d.doubles("nonCoordinateGeopotentialHeight"),
                                  t = d.doubles("airTemperature"), td = d.doubles("dewpointTemperature"),
                                  dd = d.doubles("windDirection"), ff = d.doubles("windSpeed");
        const std::vector<long> f = d.longs("extendedVerticalSoundingSignificance");
        auto value = [](double v, double offset) { return v == CODES_MISSING_DOUBLE ? kMissing : v - offset; };
        for (size_t i = 0; i < t.size() && i < p.size(); ++i) {
            Level l;
            l.pressure = p[i] / 100;
            l.geopotential = value(z[i], 0);
            l.temperature = value(t[i], kKelvin);
            l.dewPoint = value(td[i], kKelvin);
            l.windDirection = value(dd[i], 0);
            l.windSpeed = value(ff[i], 0);
            ref.levels.push_back(l);
            ref.flags.push_back(f[i]);
        }
        return ref;
    }();
    return r;
}

constexpr long kSurface = 1L << 17, kStandard = 1L << 16, kTropopause = 1L << 15, kMaxWind = 1L << 14,
               kSigT = 1L << 13, kSigU = 1L << 12, kSigW = 1L << 11;

Sounding soundingFromFlags()
{
    const Reference &r = reference();
    Sounding s;
    double surfaceP = 0;
    for (size_t i = 0; i < r.levels.size(); ++i)
        if (r.flags[i] & kSurface) {
            s.surface = r.levels[i];
            surfaceP = r.levels[i].pressure;
        }
    for (size_t i = 0; i < r.levels.size(); ++i) {
        Level l = r.levels[i];
        const long f = r.flags[i];
        if (f & kStandard) {
            l.belowGround = l.pressure > surfaceP;
            s.standard.push_back(l);
        }
        if (f & kTropopause)
            s.tropopauses.push_back(l);
        if (f & kMaxWind)
            s.maxWinds.push_back(MaxWind{l, kMissing, kMissing, false});
        if (f & (kSurface | kSigT | kSigU))
            s.significantTemperature.push_back(l);
        if (f & (kSurface | kSigW))
            s.significantWind.push_back(l);
    }
    s.topPressure = r.levels.back().pressure;
    return s;
}

} // namespace

class TestReportNiamey : public QObject
{
    Q_OBJECT
private slots:
    void referenceIsRead();
    void tempGroups_data();
    void tempGroups();
    void standardLevelsFromSignificantLevels_data();
    void standardLevelsFromSignificantLevels();
};

void TestReportNiamey::referenceIsRead()
{
    QCOMPARE(reference().levels.size(), size_t(109));
}

void TestReportNiamey::tempGroups_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("line");
    // Derived by hand from the levels of the message (T, Td in K, heights in
    // gpm): the tenths' parity carries the sign, code table 0777 for the
    // depression, metres to 700 hPa and decametres above, 5° directions.
    QTest::newRow("A identification") << "A" << "TTAA 02111 61052";   // 10:36 UTC → 11, wind up to 100 hPa
    QTest::newRow("A surface") << "A" << "99985 34869 28006";         // 984.7 hPa, 34.80 °C, dep 18.6, 280° 6
    QTest::newRow("A 1000 under ground") << "A" << "00083 ///// /////";
    QTest::newRow("A 925") << "A" << "92781 28877 28008";            // 28.70 → even 28.8; dep 27.1; 282° → 280
    QTest::newRow("A 850") << "A" << "85523 23862 22005";            // 23.86 → 23.8; dep 11.5 → 12
    QTest::newRow("A 700") << "A" << "70187 11450 24502";            // dep 5.01 → 50 (tenths)
    QTest::newRow("A 500") << "A" << "50591 07149 25001";            // −7.01 → odd 7.1; 5914 gpm → 591 dam
    QTest::newRow("A 400") << "A" << "40763 15747 25011";
    QTest::newRow("A 300") << "A" << "30973 30559 25524";            // 257° → 255
    QTest::newRow("A 250") << "A" << "25101 39356 23022";            // 11008 gpm → 1101 dam → 101
    QTest::newRow("A 200") << "A" << "20249 51959 25022";
    QTest::newRow("A 150") << "A" << "15429 65357 23022";
    QTest::newRow("A 100") << "A" << "10668 79160 29008";
    QTest::newRow("A no tropopause below 100") << "A" << "88999";
    QTest::newRow("A no maximum wind") << "A" << "77999";
    // Section 7 closes every part; section 8 (clouds) only Part B.
    QTest::newRow("A system") << "A" << "31313 44108 81036=";
    QTest::newRow("B identification") << "B" << "TTBB 02113 61052";
    QTest::newRow("B surface") << "B" << "00985 34869";
    QTest::newRow("B first level") << "B" << "11906 27075";          // 906.3 hPa, 26.92 → 27.0
    QTest::newRow("B wind surface") << "B" << "00985 28006";
    QTest::newRow("B wind first") << "B" << "11981 29505";           // 980.8 hPa, 297° 5.3
    // Radiation correction 4, sonde 141 (41 in the text form), satellite
    // navigation 08, launch 10:36; clouds: none, base class 9, CH 2.
    QTest::newRow("B closing") << "B" << "31313 44108 81036";
    QTest::newRow("B clouds") << "B" << "41414 00902=";
    QTest::newRow("C identification") << "C" << "TTCC 02112 61052";  // top at 17.8 hPa: wind up to 20 hPa
    QTest::newRow("C 70") << "C" << "70867 81160 08503";             // 87° → 85
    QTest::newRow("C 50") << "C" << "50061 69772 13506";             // 20610 gpm → 2061 dam → 061
    QTest::newRow("C 30") << "C" << "30372 60978 07009";
    QTest::newRow("C 20") << "C" << "20629 51583 19008";
    QTest::newRow("C tropopause") << "C" << "88776 84358 06006";     // 77.6 hPa in tenths
    QTest::newRow("C no maximum wind") << "C" << "77999";
    QTest::newRow("C system") << "C" << "31313 44108 81036=";
    QTest::newRow("D first level") << "D" << "11776 84358";
    QTest::newRow("D system, no clouds") << "D" << "31313 44108 81036=";
}

void TestReportNiamey::tempGroups()
{
    QFETCH(QString, part);
    QFETCH(QString, line);
    TempIdentification id;
    id.stationIndex = QStringLiteral("61052");
    id.launchUtc = QDateTime(QDate(2016, 4, 2), QTime(10, 36), Qt::UTC);
    id.radiosondeType = QStringLiteral("41");
    id.solarCorrection = 4;
    id.trackingTechnique = 8;
    id.cloudGroup = QStringLiteral("00902");
    const TempReport r = encodeTemp(soundingFromFlags(), id, true);
    const QString text = part == QLatin1String("A") ? r.partA : part == QLatin1String("B") ? r.partB : part == QLatin1String("C") ? r.partC : r.partD;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(line), qPrintable(text));
}

void TestReportNiamey::standardLevelsFromSignificantLevels_data()
{
    // The significant levels only promise that straight lines between them
    // (in ln p) stay within 1 K of the measured temperature below 300 hPa
    // and 2 K above; a standard surface taken from them can differ from the
    // one taken from the full profile by that much, and its height by what
    // that does to the thickness below it. Close to a significant level
    // (100 hPa lies 0.1 hPa above one) they must agree closely.
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("heightTolerance");
    QTest::addColumn<double>("temperatureTolerance");
    for (const Level &l : soundingFromFlags().standard) {
        if (l.belowGround || isMissing(l.temperature))
            continue;
        const bool nextToSignificant = l.pressure == 100;
        QTest::newRow(qPrintable(QString::number(l.pressure)))
            << l.pressure << (nextToSignificant ? 3.0 : 10.0) << (nextToSignificant ? 0.1 : (l.pressure >= 300 ? 1.0 : 2.0));
    }
}

void TestReportNiamey::standardLevelsFromSignificantLevels()
{
    QFETCH(double, pressure);
    QFETCH(double, heightTolerance);
    QFETCH(double, temperatureTolerance);
    const Reference &r = reference();
    // Only the levels flagged for temperature and humidity (and surface and
    // tropopause): the standard surfaces themselves are left out.
    std::vector<Level> significant;
    const Level *reported = nullptr;
    for (size_t i = 0; i < r.levels.size(); ++i) {
        if (r.flags[i] & (kSurface | kSigT | kSigU | kTropopause))
            significant.push_back(r.levels[i]);
        if ((r.flags[i] & kStandard) && r.levels[i].pressure == pressure)
            reported = &r.levels[i];
    }
    QVERIFY(reported);
    const std::vector<Level> ours = standardLevels(significant);
    const Level *mine = nullptr;
    for (const Level &l : ours)
        if (l.pressure == pressure)
            mine = &l;
    QVERIFY(mine);
    const QString diff = QStringLiteral("height %1 vs %2, temperature %3 vs %4")
                             .arg(mine->geopotential).arg(reported->geopotential).arg(mine->temperature).arg(reported->temperature);
    QVERIFY2(std::fabs(mine->geopotential - reported->geopotential) <= heightTolerance, qPrintable(diff));
    QVERIFY2(std::fabs(mine->temperature - reported->temperature) <= temperatureTolerance + 1e-9, qPrintable(diff));
}

QTEST_GUILESS_MAIN(TestReportNiamey)
#include "tst_report_niamey.moc"
