#include "test_station.h"

#include "flight/range_message.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// A range message: the text as given, then the samples little-endian.
QByteArray message(const QByteArray &text, const QVector<qint32> &samples)
{
    QByteArray m = text;
    for (qint32 s : samples) {
        char bytes[4];
        qToLittleEndian<qint32>(s, bytes);
        m.append(bytes, 4);
    }
    return m;
}

QVector<qint32> ramp(int count)
{
    QVector<qint32> samples;
    for (int i = 0; i < count; ++i)
        samples << (i * 1000 - 7);
    return samples;
}

} // namespace

class TestRangeMessage : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void profileKeepsLaterSamples();
    void windowCommand_data();
    void windowCommand();
    void rangeFilter_data();
    void rangeFilter();
    void medianKeepsArrivalOrder();
    void consistency();
    void windowFollow_data();
    void windowFollow();
    void height_data();
    void height();
    void heightFromUnusableLabels();
    void heightLabel_data();
    void heightLabel();
    void linkWatch_data();
    void linkWatch();
};

void TestRangeMessage::parse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<bool>("numeric"); // the range text converts (of an accepted delivery)

    QTest::newRow("range only") << QByteArray("  5000") << true << 5000 << 0 << true;
    QTest::newRow("range and line end") << QByteArray("  5000\n") << true << 5000 << 0 << true;
    QTest::newRow("full message, 1606 bytes") << message("012345", ramp(400)) << true << 12345 << 400 << true;
    QTest::newRow("1607 bytes refused") << message("012345", ramp(400)) + 'x' << false << 0 << 0 << false;
    QTest::newRow("far too long") << QByteArray(100000, '1') << false << 0 << 0 << false;
    QTest::newRow("empty refused") << QByteArray() << false << 0 << 0 << false;
    QTest::newRow("406 bytes, 100 samples") << message("  9000", ramp(100)) << true << 9000 << 100 << true;
    QTest::newRow("partial sample dropped") << message("  9000", ramp(2)) + "\x01\x02\x03" << true << 9000 << 2 << true;
    QTest::newRow("shorter than a sample") << QByteArray("   3001\x02\x03", 9) << true << 300 << 0 << true;
    QTest::newRow("short delivery, 3 digits") << QByteArray("123") << true << 123 << 0 << true;
    QTest::newRow("short delivery, one digit") << QByteArray("7") << true << 7 << 0 << true;
    QTest::newRow("short binary delivery") << QByteArray("\xff\x00", 2) << true << 0 << 0 << false;
    QTest::newRow("not a number") << message("abcdef", ramp(3)) << true << 0 << 3 << false;
    QTest::newRow("negative range") << QByteArray("-00100") << true << -100 << 0 << true;
    QTest::newRow("explicit plus") << QByteArray("+01000") << true << 1000 << 0 << true;
    QTest::newRow("blank padded right") << QByteArray("300   ") << true << 300 << 0 << true;
    QTest::newRow("inner blank") << QByteArray("12 345") << true << 0 << 0 << false;
    QTest::newRow("NUL in the range text") << message(QByteArray("12\0" "456", 6), ramp(1)) << true << 0 << 1 << false;
    QTest::newRow("digits run into the samples") << QByteArray("1234567890") << true << 123456 << 1 << true;
    QTest::newRow("all binary") << QByteArray(1606, '\xff') << true << 0 << 400 << false;
}

void TestRangeMessage::parse()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    QFETCH(int, range);
    QFETCH(int, sampleCount);
    QFETCH(bool, numeric);

    // A copy of exactly the delivery's size, so that a read past its end is
    // seen by the address sanitizer.
    std::unique_ptr<char[]> delivery(new char[std::max(1, data.size())]);
    memcpy(delivery.get(), data.constData(), data.size());
    const RangeMessage m = parseRangeMessage(delivery.get(), data.size());
    QCOMPARE(m.accepted, accepted);
    QCOMPARE(m.range, range);
    QCOMPARE(m.sampleCount, sampleCount);
    QCOMPARE(m.numeric, numeric);

    double profile[kRangeProfileSamples];
    std::fill(std::begin(profile), std::end(profile), -1.0);
    QCOMPARE(copyRangeProfile(m, profile), sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        qint32 expected;
        memcpy(&expected, data.constData() + kRangeTextLength + 4 * i, 4);
        expected = qFromLittleEndian(expected);
        QCOMPARE(profile[i], double(expected));
    }
    QCOMPARE(m.sample(sampleCount), 0);
    QCOMPARE(m.sample(-1), 0);
}

void TestRangeMessage::profileKeepsLaterSamples()
{
    double profile[kRangeProfileSamples];
    std::fill(std::begin(profile), std::end(profile), 99.0);
    const QByteArray data = message("  9000", ramp(100));
    QCOMPARE(data.size(), 406);
    QCOMPARE(copyRangeProfile(parseRangeMessage(data), profile), 100);
    QCOMPARE(profile[0], -7.0);
    QCOMPARE(profile[99], 98993.0);
    QCOMPARE(profile[100], 99.0);
    QCOMPARE(profile[399], 99.0);

    const QByteArray negative = message("  9000", {-1, INT_MIN, INT_MAX});
    QCOMPARE(copyRangeProfile(parseRangeMessage(negative), profile, 2), 2);
    QCOMPARE(profile[0], -1.0);
    QCOMPARE(profile[1], double(INT_MIN));
    QCOMPARE(profile[2], 1993.0); // from the first message: capacity 2
}

void TestRangeMessage::windowCommand_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("window");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("window 60, raw off") << false << 60 << QByteArray("0 1400  60");
    QTest::newRow("window 1234, raw on") << true << 1234 << QByteArray("1 14001234");
    QTest::newRow("window 0") << false << 0 << QByteArray("0 1400   0");
    QTest::newRow("largest window 6600") << false << 6600 << QByteArray("0 14006600");
    QTest::newRow("wider than the field") << true << 12345 << QByteArray("1 140012345");
}

void TestRangeMessage::windowCommand()
{
    QFETCH(bool, raw);
    QFETCH(int, window);
    QFETCH(QByteArray, command);
    QCOMPARE(formatRangeWindowCommand(raw, window), command);
}

void TestRangeMessage::rangeFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("tau");
    QTest::addColumn<QVector<float>>("ranges");
    QTest::addColumn<QVector<float>>("filtered");

    QTest::newRow("none") << 0 << 0.1f << QVector<float>{500, 10000, 30} << QVector<float>{500, 10000, 30};
    QTest::newRow("exponential from 0: 1000 then 1900")
        << 1 << 0.1f << QVector<float>{10000, 10000} << QVector<float>{1000, 1900};
    QTest::newRow("exponential, tau 1 follows")
        << 1 << 1.0f << QVector<float>{10000, 200} << QVector<float>{10000, 200};
    QTest::newRow("median: 100, 300, 200 give 100, 200, 200")
        << 2 << 0.1f << QVector<float>{100, 300, 200} << QVector<float>{100, 200, 200};
    QTest::newRow("median over the last seven from the eighth on")
        << 2 << 0.1f << QVector<float>{1000, 1000, 1000, 1000, 10, 10, 10, 10}
        << QVector<float>{1000, 1000, 1000, 1000, 1000, 1000, 1000, 10};
    QTest::newRow("median rejects a single spike")
        << 2 << 0.1f << QVector<float>{5000, 5010, 90000, 5020, 5030}
        << QVector<float>{5000, 5005, 5010, 5015, 5020};
    QTest::newRow("unknown type keeps the value")
        << 3 << 0.1f << QVector<float>{5000, 6000} << QVector<float>{0, 0};
}

void TestRangeMessage::rangeFilter()
{
    QFETCH(int, type);
    QFETCH(float, tau);
    QFETCH(QVector<float>, ranges);
    QFETCH(QVector<float>, filtered);

    MedianFilter median;
    float value = 0;
    for (int i = 0; i < ranges.size(); ++i) {
        value = filterRange(type, value, ranges[i], tau, median);
        QCOMPARE(value, filtered[i]);
    }
}

void TestRangeMessage::medianKeepsArrivalOrder()
{
    MedianFilter median;
    const float inputs[] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    for (float v : inputs)
        median.filter(v);
    QCOMPARE(median.size(), MedianFilter::kDepth);
    const float expected[] = {8, 2, 7, 3, 6, 4, 5};
    for (int i = 0; i < MedianFilter::kDepth; ++i)
        QCOMPARE(median.at(i), expected[i]);
}

void TestRangeMessage::consistency()
{
    RecentRanges ranges;
    QVERIFY(!ranges.consistent(false)); // start values 0 .. 2700
    QVERIFY(ranges.consistent(true));
    for (int i = 0; i < 9; ++i)
        ranges.store(12000);
    QVERIFY(!ranges.consistent(false)); // one start value left
    ranges.store(12499);
    QVERIFY(ranges.consistent(false));
    QCOMPARE(ranges.index(), 0);
    ranges.store(12500); // spread now exactly 500
    QVERIFY(!ranges.consistent(false));
    QCOMPARE(ranges.index(), 1);
}

void TestRangeMessage::windowFollow_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("lastWindow");
    QTest::addColumn<float>("gain");
    QTest::addColumn<bool>("consistent");
    QTest::addColumn<int>("window"); // -1: not moved

    QTest::newRow("below 9000 m never moves") << 8999 << 0 << 0.1f << true << -1;
    QTest::newRow("9000 m from 0: raised to the minimum 60") << 9000 << 0 << 0.1f << true << 60;
    QTest::newRow("inconsistent ranges") << 30000 << 100 << 0.1f << false << -1;
    QTest::newRow("a tenth of the way") << 18000 << 100 << 0.1f << true << 110;
    QTest::newRow("truncated toward zero") << 18000 << 101 << 0.1f << true << 110;
    // The gain is single precision, a hair above 0.1: 300 - 10.0000001 truncates to 289.
    QTest::newRow("moving back") << 18000 << 300 << 0.1f << true << 289;
    QTest::newRow("gain 1 jumps to the target") << 45000 << 60 << 1.0f << true << 800;
    QTest::newRow("below the minimum") << 18000 << 0 << 0.1f << true << 60;
}

void TestRangeMessage::windowFollow()
{
    QFETCH(int, range);
    QFETCH(int, lastWindow);
    QFETCH(float, gain);
    QFETCH(bool, consistent);
    QFETCH(int, window);
    const std::optional<int> p = followRangeWindow(range, lastWindow, gain, 60, consistent);
    QCOMPARE(p.has_value(), window >= 0);
    if (p)
        QCOMPARE(*p, window);
}

void TestRangeMessage::height_data()
{
    QTest::addColumn<float>("station");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("elevation");

    QTest::newRow("no range") << 150.0f << 0.0 << 45.0;
    QTest::newRow("zenith, 10 km") << 150.0f << 10000.0 << 90.0;
    QTest::newRow("horizon, 10 km") << 150.0f << 10000.0 << 0.0;
    QTest::newRow("30 degrees, 20 km") << 150.0f << 20000.0 << 30.0;
    QTest::newRow("low angle, 150 km") << 20.0f << 150000.0 << 3.5;
    QTest::newRow("below the station") << 150.0f << 1000.0 << -5.0;
    QTest::newRow("high station") << 2500.0f << 5000.0 << 60.0;
}

void TestRangeMessage::height()
{
    QFETCH(float, station);
    QFETCH(double, range);
    QFETCH(double, elevation);

    // Law of cosines in double precision, with sin(E) for cos(90 + E).
    const double c = double(station) + 5574625.0;
    const double reference =
        std::max(double(station),
                 std::sqrt(c * c + range * range + 2 * c * range * std::sin(elevation * M_PI / 180))
                     - 5574625.0);
    const float h = sondeHeight(station, range, elevation);
    QVERIFY(h >= station);
    QVERIFY2(std::fabs(h - reference) < 1.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(h).arg(reference, 0, 'f', 3)));
}

void TestRangeMessage::heightFromUnusableLabels()
{
    // The labels may hold no number; the height must stay a number.
    QCOMPARE(sondeHeight(150.0f, 10000.0, qQNaN()), 150.0f);
    QCOMPARE(sondeHeight(150.0f, qQNaN(), 30.0), 150.0f);
    QCOMPARE(sondeHeight(150.0f, qInf(), 30.0), 150.0f);
    QCOMPARE(sondeHeight(150.0f, 5574775.0, -90.0), 150.0f);
}

void TestRangeMessage::heightLabel_data()
{
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("station");
    QTest::addColumn<QString>("text");
    QTest::newRow("in flight") << true << 10176.6f << 150.0f << QStringLiteral("10177");
    QTest::newRow("in flight, exact half rounds to even") << true << 2.5f << 0.0f << QStringLiteral("2");
    QTest::newRow("before launch shows the station") << false << 10176.6f << 150.0f << QStringLiteral("150");
    QTest::newRow("station with a fraction") << false << 0.0f << 150.5f << QStringLiteral("150.5");
    QTest::newRow("six significant digits") << false << 0.0f << 1234567.0f << QStringLiteral("1.23457e+06");
}

void TestRangeMessage::heightLabel()
{
    QFETCH(bool, inFlight);
    QFETCH(float, height);
    QFETCH(float, station);
    QFETCH(QString, text);
    QCOMPARE(heightLabelText(inFlight, height, station), text);
}

// The range link's journal: events at times in ms, "n" a numeric message,
// "x" one whose range is not a number, "r" a refused delivery, "up"/"down" a
// check of the link's state; out, the lines it gives (by their beginnings).
void TestRangeMessage::linkWatch_data()
{
    QTest::addColumn<QStringList>("events"); // "event@ms"
    QTest::addColumn<QStringList>("lines");
    const QString nonNumeric = QStringLiteral("Range message whose range is not a number");
    const QString again = QStringLiteral("Range messages with a number again; messages without one: ");
    const QString silent = QStringLiteral("Range service connected but silent for ");
    const QString sendsAgain = QStringLiteral("Range service sends again after ");

    QTest::newRow("numbers only") << QStringList{"up@0", "n@100", "n@200", "up@1000", "n@1100"} << QStringList();
    QTest::newRow("a streak told at its start and end")
        << QStringList{"n@0", "x@100", "x@200", "x@300", "n@400", "n@500"} << QStringList{nonNumeric, again + "3"};
    QTest::newRow("two streaks") << QStringList{"x@0", "n@100", "x@200", "x@300", "n@400"}
                                 << QStringList{nonNumeric, again + "1", nonNumeric, again + "2"};
    QTest::newRow("refused deliveries are no part of a streak")
        << QStringList{"x@0", "r@100", "x@200", "n@300"} << QStringList{nonNumeric, again + "2"};
    QTest::newRow("silent from the connection on")
        << QStringList{"up@0", "up@1000", "up@4999", "up@5000", "up@6000", "up@9000", "n@9500"}
        << QStringList{silent + "5 s", sendsAgain + "9 s"};
    QTest::newRow("silent after messages, told once")
        << QStringList{"up@0", "n@100", "up@3000", "up@5100", "up@6000", "up@30000", "n@30100", "up@31000"}
        << QStringList{silent + "5 s", sendsAgain + "30 s"};
    QTest::newRow("a link that drops is no silent link")
        << QStringList{"up@0", "n@100", "down@2000", "down@9000", "up@10000", "up@12000", "n@13000"} << QStringList();
    QTest::newRow("silence, drop, and silence again on the new connection")
        << QStringList{"up@0", "up@6000", "down@7000", "up@8000", "up@14000"} << QStringList{silent + "6 s", silent + "6 s"};
    // Two messages glued into one delivery (or any delivery longer than a
    // message) run nothing: the streak is told at its start and its end.
    const QString notHandled = QStringLiteral("Range delivery of 3212 bytes not handled (a message is 1 to 1606 bytes)");
    const QString handledAgain = QStringLiteral("Range deliveries handled again; deliveries not handled: ");
    QTest::newRow("deliveries too long, told at the start and end of the streak")
        << QStringList{"n@0", "o@100", "o@200", "o@300", "n@400", "n@500"} << QStringList{notHandled, handledAgain + "3"};
    QTest::newRow("two streaks of deliveries too long")
        << QStringList{"o@0", "n@100", "o@200", "o@300", "x@400"}
        << QStringList{notHandled, handledAgain + "1", notHandled, handledAgain + "2", nonNumeric};
    QTest::newRow("an empty delivery is no streak") << QStringList{"n@0", "r@100", "n@200"} << QStringList();
    QTest::newRow("a refused delivery ends a silence")
        << QStringList{"up@0", "up@5000", "r@7000", "up@8000"} << QStringList{silent + "5 s", sendsAgain + "7 s"};
}

void TestRangeMessage::linkWatch()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, lines);
    RangeLinkWatch watch;
    QStringList out;
    for (const QString &e : events) {
        const QString what = e.section(QLatin1Char('@'), 0, 0);
        const qint64 at = e.section(QLatin1Char('@'), 1).toLongLong();
        QList<QByteArray> said;
        if (what == QLatin1String("up") || what == QLatin1String("down")) {
            said = watch.check(what == QLatin1String("up"), at);
        } else {
            // o: two whole messages of 1606 bytes in one delivery.
            const QByteArray message = QByteArray("  5000") + QByteArray(kRangeMessageMaxLength - 6, '\0');
            const QByteArray data = what == QLatin1String("n") ? QByteArray("  5000")
                                    : what == QLatin1String("x") ? QByteArray("abcdef")
                                    : what == QLatin1String("o") ? message + message
                                                                : QByteArray();
            said = watch.delivery(parseRangeMessage(data), at);
        }
        for (const QByteArray &line : said)
            out << QString::fromLatin1(line);
    }
    QCOMPARE(out.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(out[i].startsWith(lines[i]), qPrintable(out[i] + QStringLiteral(" / ") + lines[i]));
}

WEXA_TEST_MAIN(TestRangeMessage)
#include "tst_flight_range_message.moc"
