// Quality-control marks: their file, and their effect on the sounding and
// on both messages.

#include "decoded_bufr.h"
#include "inversion_flight.h"
#include "levels.h"
#include "qc_marks.h"
#include "report_run.h"
#include "temp_coder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace report;

Q_DECLARE_METATYPE(report::QcMarks)

class TestReportQc : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString base;
    FlightInput input;
    RunRequest request;

    ReportProducts products(const QcMarks &marks)
    {
        RunRequest r = request;
        r.marks = marks;
        ReportProducts p;
        QString error;
        if (!makeProducts(input, r, p, error))
            qWarning("%s", qPrintable(error));
        return p;
    }
    // Pressure of the built profile at a height (m above sea level).
    static double pressureAt(const Profile &p, double z)
    {
        for (const ProfileLevel &l : p.levels)
            if (l.height >= z)
                return l.pressure;
        return kMissing;
    }
    static QString partB(const QByteArray &temp)
    {
        for (const QString &part : QString::fromUtf8(temp).split(QStringLiteral("\n\n")))
            if (part.trimmed().startsWith(QLatin1String("TTBB")))
                return part;
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(dir.isValid(), "temporary directory");
        base = synthetic::write(inversion::flight(), dir.path(), true).base;
        request.baseName = base;
        request.zone = QTimeZone::utc();
        QStringList notes;
        QString error;
        QVERIFY2(readFlight(request, input, notes, error), qPrintable(error));
    }

    void fileText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QcMarks>("marks");
        QTest::addColumn<int>("badLine");
        QTest::newRow("empty") << QByteArray() << true << QcMarks{} << 0;
        QTest::newRow("comments, blanks, CRLF")
            << QByteArray("# marks\r\n\r\nT 10.5 20\r\n  W   0 1e3 \n") << true
            << QcMarks{{QcQuantity::Temperature, 10.5, 20}, {QcQuantity::Wind, 0, 1000}} << 0;
        QTest::newRow("one instant") << QByteArray("U 5 5\n") << true << QcMarks{{QcQuantity::Humidity, 5, 5}} << 0;
        QTest::newRow("unknown quantity") << QByteArray("T 1 2\nP 1 2\n") << false << QcMarks{} << 2;
        QTest::newRow("end before start") << QByteArray("T 20 10\n") << false << QcMarks{} << 1;
        QTest::newRow("decimal comma") << QByteArray("#\nT 1,5 2\n") << false << QcMarks{} << 2;
        QTest::newRow("not a number") << QByteArray("T nan 2\n") << false << QcMarks{} << 1;
        QTest::newRow("negative time") << QByteArray("W -5 2\n") << false << QcMarks{} << 1;
        QTest::newRow("missing end") << QByteArray("W 5\n") << false << QcMarks{} << 1;
        QTest::newRow("extra field") << QByteArray("W 5 6 7\n") << false << QcMarks{} << 1;
    }
    void fileText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QcMarks, marks);
        QFETCH(int, badLine);
        QcMarks read{{QcQuantity::Wind, 1, 2}};
        QString error;
        QCOMPARE(parseQcFile(text, read, error), ok);
        if (!ok) {
            QVERIFY2(error.contains(QStringLiteral("line %1 ").arg(badLine)), qPrintable(error));
            QVERIFY(read.empty());
            return;
        }
        QVERIFY(read == marks);
        // What is written reads back the same.
        QcMarks again;
        QVERIFY2(parseQcFile(qcFileText(read), again, error), qPrintable(error));
        QVERIFY(again == marks);
    }

    // A temperature mark over the inversion takes it out of the significant
    // levels, of part B and of the BUFR; its edges become the boundaries of a
    // layer without data; the wind is untouched. Marks elsewhere leave it.
    void markRemovesInversion_data()
    {
        QTest::addColumn<QcMarks>("marks");
        QTest::addColumn<bool>("inversionLeft");
        const double from = inversion::secondsAt(inversion::kBottom - 100);
        const double to = inversion::secondsAt(inversion::kTop + 100);
        QTest::newRow("none") << QcMarks{} << true;
        QTest::newRow("temperature over it") << QcMarks{{QcQuantity::Temperature, from, to}} << false;
        QTest::newRow("humidity over it") << QcMarks{{QcQuantity::Humidity, from, to}} << true;
        QTest::newRow("wind over it") << QcMarks{{QcQuantity::Wind, from, to}} << true;
        QTest::newRow("temperature above it") << QcMarks{{QcQuantity::Temperature, to + 200, to + 300}} << true;
    }
    void markRemovesInversion()
    {
        QFETCH(QcMarks, marks);
        QFETCH(bool, inversionLeft);
        const ReportProducts p = products(marks);
        QVERIFY(!p.tempText.isEmpty());
        const double pHigh = pressureAt(p.profile, inversion::kBottom - 300);
        const double pLow = pressureAt(p.profile, inversion::kTop + 300);
        QVERIFY(pHigh > pLow);

        const Sounding s = analyseProfile(p.profile);
        std::vector<std::pair<double, double>> sig;
        for (const Level &l : s.significantTemperature)
            if (!std::isnan(l.temperature))
                sig.emplace_back(l.pressure, l.temperature);
        QCOMPARE(inversion::hasInversion(sig, pLow, pHigh), inversionLeft);

        const auto b = inversion::partBTemperatures(partB(p.tempText));
        QVERIFY2(b.size() > 3, p.tempText.constData());
        QCOMPARE(inversion::hasInversion(b, pLow, pHigh), inversionLeft);

        DecodedBufr bufr(p.bufr);
        const std::vector<double> pa = bufr.doubles("pressure"), t = bufr.doubles("airTemperature");
        QVERIFY(!t.empty() && !pa.empty());
        std::vector<std::pair<double, double>> levels;
        for (size_t i = 0; i < t.size() && i < pa.size(); ++i)
            if (t[i] != CODES_MISSING_DOUBLE && pa[i] != CODES_MISSING_DOUBLE)
                levels.emplace_back(pa[i] / 100, t[i] - 273.15);
        // Level by level the rise is small: compare across 50 m.
        bool rises = false;
        for (size_t i = 0; i + 10 < levels.size(); ++i)
            if (levels[i].first <= pHigh && levels[i + 10].first >= pLow && levels[i + 10].second > levels[i].second + 0.3)
                rises = true;
        QCOMPARE(rises, inversionLeft);

        for (const QcMark &m : marks) {
            for (const ProfileLevel &l : p.profile.levels) {
                if (l.seconds < m.from || l.seconds > m.to || l.seconds == 0)
                    continue;
                const bool tGone = std::isnan(l.temperature), uGone = std::isnan(l.humidity), wGone = std::isnan(l.windSpeed);
                QCOMPARE(tGone, m.quantity == QcQuantity::Temperature);
                QCOMPARE(uGone, m.quantity == QcQuantity::Humidity);
                QCOMPARE(wGone, m.quantity == QcQuantity::Wind);
                if (tGone || uGone)
                    QVERIFY2(std::isnan(l.dewPoint), "no dew point without temperature or humidity");
                QVERIFY2(!std::isnan(l.pressure), "pressure is bridged over the span");
                break;
            }
        }
    }

    // Pressure spans chosen on the skew-T and the time spans of the ascent,
    // both ways. The profile dips back once (the balloon sank in a
    // down-draught) and falls after the burst through the same pressures.
    static Profile dippingProfile()
    {
        Profile p;
        const double levels[][2] = {{0, 1000}, {10, 950}, {20, 900}, {30, 910}, {40, 880}, {50, kMissing},
                                    {60, 850}, {70, 800}, {80, 700}, {90, 800}, {100, 900}, {110, 1000}};
        for (const auto &l : levels) {
            ProfileLevel level;
            level.seconds = l[0];
            level.pressure = l[1];
            p.levels.push_back(level);
        }
        p.burstIndex = 8;
        return p;
    }
    void pressureAndTimeSpans_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("low");
        // a, b: pressures; from, to: the seconds found; high, low: the
        // pressures of that time span back.
        QTest::newRow("inside, the dip included") << 920.0 << 870.0 << true << 20.0 << 40.0 << 910.0 << 880.0;
        QTest::newRow("either order") << 870.0 << 920.0 << true << 20.0 << 40.0 << 910.0 << 880.0;
        QTest::newRow("bounds inclusive") << 950.0 << 850.0 << true << 10.0 << 60.0 << 950.0 << 850.0;
        QTest::newRow("descent left out") << 820.0 << 600.0 << true << 70.0 << 80.0 << 800.0 << 700.0;
        QTest::newRow("above the burst") << 650.0 << 100.0 << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("between two levels") << 990.0 << 960.0 << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("the whole ascent") << 1050.0 << 10.0 << true << 0.0 << 80.0 << 1000.0 << 700.0;
    }
    void pressureAndTimeSpans()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, found);
        const Profile p = dippingProfile();
        double from = -1, to = -1;
        QCOMPARE(ascentSecondsBetween(p, a, b, from, to), found);
        if (!found)
            return;
        QTEST(from, "from");
        QTEST(to, "to");
        double high = -1, low = -1;
        QVERIFY(ascentPressuresBetween(p, from, to, high, low));
        QTEST(high, "high");
        QTEST(low, "low");
    }
    void timeSpanWithoutAscentLevels()
    {
        const Profile p = dippingProfile();
        double high = -1, low = -1;
        QVERIFY(!ascentPressuresBetween(p, 41, 49, high, low)); // a level without pressure only
        QVERIFY(!ascentPressuresBetween(p, 85, 120, high, low)); // the descent only
        QVERIFY(!ascentPressuresBetween(Profile(), 0, 100, high, low));
        double from = -1, to = -1;
        QVERIFY(!ascentSecondsBetween(Profile(), 1000, 100, from, to));
    }

    // The program's run uses the marks kept beside the flight; a broken marks
    // file stops it rather than sending data the aerologist took out.
    void runUsesStoredMarks()
    {
        const QString qc = base + QLatin1String(kQcSuffix);
        const double from = inversion::secondsAt(inversion::kBottom - 100), to = inversion::secondsAt(inversion::kTop + 100);
        QFile f(qc);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(qcFileText({{QcQuantity::Temperature, from, to}}));
        f.close();
        RunOutcome out = runReport(request);
        QVERIFY2(out.ok, qPrintable(out.error));
        QFile temp(base + QLatin1String(kTempSuffix));
        QVERIFY(temp.open(QIODevice::ReadOnly));
        QCOMPARE(temp.readAll(), products({{QcQuantity::Temperature, from, to}}).tempText);
        temp.close();

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("T 1 x\n");
        f.close();
        out = runReport(request);
        QVERIFY(!out.ok);
        QVERIFY2(out.error.contains(QLatin1String("line 1")), qPrintable(out.error));
        QVERIFY(QFile::remove(qc));
    }
};

QTEST_GUILESS_MAIN(TestReportQc)
#include "tst_report_qc.moc"
