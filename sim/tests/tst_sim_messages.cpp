// The simulator's messages, byte for byte, against the station's formats.

#include <random>

#include <QtTest>

#include "angle_messages.h"
#include "range_messages.h"
#include "telemetry_messages.h"

using namespace sim;

namespace {

std::string_view view(const QByteArray &b)
{
    return std::string_view(b.constData(), static_cast<size_t>(b.size()));
}

// The station's reading of a tagged-text delivery: zero bytes become 1,
// a field runs from its tag to the next 1, and its value is the text after
// the tag without the field's last character.
double taggedField(QByteArray delivery, const QByteArray &tag, bool *ok)
{
    delivery.replace('\0', '\1');
    int start = delivery.indexOf(tag);
    int end = start < 0 ? -1 : delivery.indexOf('\1', start);
    *ok = false;
    if (end < 0)
        return 0;
    QByteArray field = delivery.mid(start, end - start);
    return QString::fromLatin1(field.mid(3, field.size() - 4)).toDouble(ok);
}

// The station's token-stream state machine, just enough to read a delivery.
void tokenStream(const QByteArray &delivery, double *t, double *u, int *seen)
{
    int state = 0;
    QByteArray tText, uText;
    *seen = 0;
    for (char c : delivery) {
        if (c == '\0')
            continue;
        bool digit = c >= '0' && c <= '9';
        if (c == 'T') {
            state = 1;
        } else if (c == '1' && state == 1) {
            state = 2;
            tText.clear();
        } else if (state == 2) {
            if (c == '-' || digit) {
                tText += c;
                state = 3;
            }
        } else if (state == 3) {
            if (c == '-' || c == '.' || digit) {
                tText += c;
            } else {
                state = 0;
                *t = tText.toDouble();
                *seen |= 1;
            }
        } else if (c == 'H') {
            state = 5;
            uText.clear();
        } else if (c == '1' && state == 5) {
            state = 6;
        } else if (state == 6) {
            if (c == '-' || digit) {
                uText += c;
                state = 7;
            }
        } else if (state == 7) {
            if (c == '-' || c == '.' || digit) {
                uText += c;
            } else {
                state = 0;
                *u = uText.toDouble();
                *seen |= 2;
            }
        } else {
            state = 0;
            tText.clear();
            uText.clear();
        }
    }
}

} // namespace

class TestSimMessages : public QObject {
    Q_OBJECT
private slots:
    void angleReport_data();
    void angleReport();
    void angleReply_data();
    void angleReply();
    void windowCommand_data();
    void windowCommand();
    void rangeMessage_data();
    void rangeMessage();
    void coefficientMessage_data();
    void coefficientMessage();
    void frequencyMessage_data();
    void frequencyMessage();
    void textFormats_data();
    void textFormats();
    void decodersTakeArbitraryBytes_data();
    void decodersTakeArbitraryBytes();
};

void TestSimMessages::angleReport_data()
{
    QTest::addColumn<int>("deflection");
    QTest::addColumn<int>("elevation");
    QTest::addColumn<int>("mechanical");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("azError");
    QTest::addColumn<double>("elError");
    QTest::addColumn<double>("level");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("worked example") << -30 << 600 << 5400 << 1680.0 << 0.12 << -0.05 << 1.85 << true
                                    << QByteArray("  -30  600 54001680.00 0.12-0.05 1.851\n");
    QTest::newRow("no marker, autosearch value") << 600 << -3000 << 0 << 275.0 << 0.0 << 0.0 << 0.0
                                                 << false
                                                 << QByteArray("  600-3000    0 275.00 0.00 0.00 0.000\n");
    QTest::newRow("rounding half up in fields") << 0 << 0 << 21599 << 1679.996 << 9.994 << -9.994
                                                << 3.999 << false
                                                << QByteArray("    0    0215991680.00 9.99-9.99 4.000\n");
    QTest::newRow("too wide values are clamped, positions keep")
        << 123456 << -12345 << 999999 << 123456.0 << 1234.0 << -1234.0 << -50.0 << true
        << QByteArray("99999-9999999999999.9999.99-9.99-9.991\n");
    QTest::newRow("tiny negative error is not -0.00") << 5 << 2400 << 100 << 1680.0 << -0.001
                                                      << -0.004 << 0.0 << false
                                                      << QByteArray("    5 2400  1001680.00 0.00 0.00 0.000\n");
}

void TestSimMessages::angleReport()
{
    QFETCH(int, deflection);
    QFETCH(int, elevation);
    QFETCH(int, mechanical);
    QFETCH(double, frequency);
    QFETCH(double, azError);
    QFETCH(double, elError);
    QFETCH(double, level);
    QFETCH(bool, marker);
    QFETCH(QByteArray, expected);
    AngleReport r{deflection, elevation, mechanical, frequency, azError, elError, level, marker};
    QByteArray text = encodeAngleReport(r);
    QCOMPARE(text, expected);
    QCOMPARE(text.size(), kAngleReportLength + 1);
}

void TestSimMessages::angleReply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("deflection");
    QTest::addColumn<int>("elevation");
    QTest::addColumn<int>("freqCode");
    QTest::addColumn<QByteArray>("flags"); // wide, lock, pll, search, attenuator as 0/1

    QTest::newRow("negative deflection, lock") << QByteArray("-030  600014800NYNNn\n") << true << -30
                                               << 600 << 14800 << QByteArray("01000");
    QTest::newRow("positive deflection") << QByteArray("  30  600014800NYNNn") << true << 30 << 600
                                         << 14800 << QByteArray("01000");
    QTest::newRow("negative elevation below 30 degrees, wide beam, attenuator")
        << QByteArray(" 600 -800014800YNNNA\n") << true << 600 << -800 << 14800 << QByteArray("10001");
    QTest::newRow("negative true elevation pattern") << QByteArray("   5-1900014650NNYYn\r\n") << true
                                                     << 5 << -1900 << 14650 << QByteArray("00110");
    QTest::newRow("both negative") << QByteArray("-600-3000014950YYYYA") << true << -600 << -3000
                                   << 14950 << QByteArray("11111");
    QTest::newRow("four-digit elevation from the negative pattern")
        << QByteArray("   50100014800NNNNn") << true << 5 << 100 << 14800 << QByteArray("00000");
    QTest::newRow("empty") << QByteArray("") << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("a drive letter") << QByteArray("r\n") << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("bad flag") << QByteArray("-030  600014800NYNXn") << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("bad attenuator character") << QByteArray("-030  600014800NYNNx") << false << 0 << 0
                                              << 0 << QByteArray();
    QTest::newRow("frequency word not digits") << QByteArray("-030  60001480ANYNNn") << false << 0
                                               << 0 << 0 << QByteArray();
    QTest::newRow("frequency word with a sign") << QByteArray("-030  600-14800NYNNn") << false << 0
                                                << 0 << 0 << QByteArray();
    QTest::newRow("garbled deflection") << QByteArray("-0x0  600014800NYNNn") << false << 0 << 0 << 0
                                        << QByteArray();
    QTest::newRow("binary") << QByteArray("\xff\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 20)
                            << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("far too long") << QByteArray(200, 'Y') << false << 0 << 0 << 0 << QByteArray();
}

void TestSimMessages::angleReply()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    auto reply = decodeAngleReply(view(line));
    QCOMPARE(reply.has_value(), valid);
    if (!valid)
        return;
    QFETCH(int, deflection);
    QFETCH(int, elevation);
    QFETCH(int, freqCode);
    QFETCH(QByteArray, flags);
    QCOMPARE(reply->deflection, deflection);
    QCOMPARE(reply->elevationRaw, elevation);
    QCOMPARE(reply->freqCode, freqCode);
    QByteArray got;
    for (bool f : {reply->wideBeam, reply->lock, reply->pll, reply->search, reply->attenuator})
        got += f ? '1' : '0';
    QCOMPARE(got, flags);
}

void TestSimMessages::windowCommand_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("window");
    QTest::newRow("window 60, processed") << QByteArray("0 1400  60\n") << true << false << 60;
    QTest::newRow("window 1234, raw") << QByteArray("1 14001234") << true << true << 1234;
    QTest::newRow("window 0") << QByteArray("0 1400   0\r\n") << true << false << 0;
    QTest::newRow("largest scroll position") << QByteArray("0 14006600") << true << false << 6600;
    QTest::newRow("other constant") << QByteArray("0 1300  60") << false << false << 0;
    QTest::newRow("raw flag 2") << QByteArray("2 1400  60") << false << false << 0;
    QTest::newRow("truncated") << QByteArray("0 1400") << false << false << 0;
    QTest::newRow("window not a number") << QByteArray("0 1400  6x") << false << false << 0;
    QTest::newRow("empty") << QByteArray() << false << false << 0;
}

void TestSimMessages::windowCommand()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    auto command = decodeWindowCommand(view(line));
    QCOMPARE(command.has_value(), valid);
    if (!valid)
        return;
    QFETCH(bool, raw);
    QFETCH(int, window);
    QCOMPARE(command->rawSignal, raw);
    QCOMPARE(command->window, window);
}

void TestSimMessages::rangeMessage_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("ordinary") << 12345 << QByteArray("012345");
    QTest::newRow("no range") << 0 << QByteArray("000000");
    QTest::newRow("six digits") << 250000 << QByteArray("250000");
    QTest::newRow("too far is clamped") << 1234567 << QByteArray("999999");
    QTest::newRow("negative is clamped") << -5 << QByteArray("000000");
}

void TestSimMessages::rangeMessage()
{
    QFETCH(int, range);
    QFETCH(QByteArray, text);
    EchoProfile samples{};
    for (int i = 0; i < kEchoSamples; ++i)
        samples[static_cast<size_t>(i)] = (i - 200) * 1000003;
    samples[399] = -5;
    QByteArray message = encodeRangeMessage(range, samples);
    QCOMPARE(message.size(), 1606);
    QCOMPARE(message.left(6), text);
    // The station reads the first six characters as a base-10 integer.
    bool ok = false;
    QCOMPARE(message.left(6).toInt(&ok, 10), qBound(0, range, 999999));
    QVERIFY(ok);
    QCOMPARE(message.mid(6 + 399 * 4), QByteArray("\xfb\xff\xff\xff", 4));
    for (int i = 0; i < kEchoSamples; ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(message.constData() + 6 + 4 * i);
        auto v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24));
        QCOMPARE(v, samples[static_cast<size_t>(i)]);
    }
}

void TestSimMessages::coefficientMessage_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("texts"); // empty list: rejected

    QTest::newRow("worked pieces: 1.5, -2, empty")
        << QByteArray("31.52-2011121314150\n")
        << QStringList{"1.5", "-2", "", "1", "2", "3", "4", "5"};
    QTest::newRow("all empty") << QByteArray("000000000") << QStringList{"", "", "", "", "", "", "", ""};
    QTest::newRow("two-digit length")
        << QByteArray("100.00123456411.2111134.51111110")
        << QStringList{"0.00123456", "11.2", "1", "1", "4.5", "1", "1", "1"};
    QTest::newRow("ten-character text starting with a digit")
        << QByteArray("101234567890111213141516170")
        << QStringList{"1234567890", "1", "2", "3", "4", "5", "6", "7"};
    QTest::newRow("missing final 0") << QByteArray("31.52-201112131415") << QStringList{};
    QTest::newRow("trailing garbage") << QByteArray("31.52-2011121314150x") << QStringList{};
    QTest::newRow("length past the end") << QByteArray("91.5") << QStringList{};
    QTest::newRow("empty line") << QByteArray("") << QStringList{};
    QTest::newRow("binary") << QByteArray("\x01\x02\xff", 3) << QStringList{};
}

void TestSimMessages::coefficientMessage()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, texts);
    auto decoded = decodeCoefficientMessage(view(line));
    QCOMPARE(decoded.has_value(), !texts.isEmpty());
    if (texts.isEmpty())
        return;
    std::array<QByteArray, 8> expected;
    for (size_t i = 0; i < 8; ++i) {
        expected[i] = texts.at(static_cast<int>(i)).toLatin1();
        QCOMPARE((*decoded)[i], expected[i]);
    }
    // What the station would build from these texts decodes to the same.
    QByteArray trimmedLine = line.endsWith('\n') ? line.chopped(1) : line;
    QCOMPARE(encodeCoefficientMessage(expected), trimmedLine);
}

void TestSimMessages::frequencyMessage_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("measured");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("five-digit frequencies") << '1' << 30000.0 << 12345.678 << QByteArray("130000.0012345.68\n");
    QTest::newRow("six digits keep one decimal") << '2' << 30000.0 << 123456.78 << QByteArray("230000.00123456.8\n");
    QTest::newRow("small value keeps more decimals") << 'H' << 30000.0 << 0.5 << QByteArray("H30000.000.500000\n");
    QTest::newRow("rounding carries into a digit") << '1' << 99999.996 << 9999.9999 << QByteArray("1100000.010000.00\n");
}

void TestSimMessages::frequencyMessage()
{
    QFETCH(char, kind);
    QFETCH(double, reference);
    QFETCH(double, measured);
    QFETCH(QByteArray, expected);
    QByteArray message = encodeFrequencyMessage(kind, reference, measured);
    QCOMPARE(message, expected);
    // The station takes characters 1-8 and 9-16.
    QVERIFY(qAbs(message.mid(1, 8).toDouble() - reference) < 0.06);
    QVERIFY(qAbs(message.mid(9, 8).toDouble() - measured) < 0.06);
}

void TestSimMessages::textFormats_data()
{
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("humidity");
    QTest::addColumn<QByteArray>("tagged");
    QTest::addColumn<QByteArray>("tokens");
    QTest::newRow("negative temperature") << -12.5 << 45.0 << QByteArray("T1 -12.50 \0H1 45.00 \0", 21)
                                          << QByteArray("T1 -12.50 H1 45.00 \n");
    QTest::newRow("positive, dry") << 21.346 << 3.0 << QByteArray("T1 21.35 \0H1 3.00 \0", 19)
                                   << QByteArray("T1 21.35 H1 3.00 \n");
    QTest::newRow("saturated, below -50") << -56.5 << 100.0 << QByteArray("T1 -56.50 \0H1 100.00 \0", 22)
                                          << QByteArray("T1 -56.50 H1 100.00 \n");
}

void TestSimMessages::textFormats()
{
    QFETCH(double, temperature);
    QFETCH(double, humidity);
    QFETCH(QByteArray, tagged);
    QFETCH(QByteArray, tokens);
    QByteArray t = encodeTaggedText(temperature, humidity);
    QCOMPARE(t, tagged);
    bool ok = false;
    QVERIFY(qAbs(taggedField(t, "T1 ", &ok) - temperature) < 0.006);
    QVERIFY(ok);
    QVERIFY(qAbs(taggedField(t, "H1 ", &ok) - humidity) < 0.006);
    QVERIFY(ok);

    QByteArray s = encodeTokenStream(temperature, humidity);
    QCOMPARE(s, tokens);
    double gotT = 999, gotU = 999;
    int seen = 0;
    tokenStream(s, &gotT, &gotU, &seen);
    QCOMPARE(seen, 3); // both numbers end inside the delivery
    QVERIFY(qAbs(gotT - temperature) < 0.006);
    QVERIFY(qAbs(gotU - humidity) < 0.006);
}

void TestSimMessages::decodersTakeArbitraryBytes_data()
{
    QTest::addColumn<QByteArray>("alphabet"); // empty: any byte
    QTest::newRow("any bytes") << QByteArray();
    QTest::newRow("reply-like characters") << QByteArray(" -0123456789YNAn\r");
    QTest::newRow("coefficient-like characters") << QByteArray("0123456789.-e");
}

void TestSimMessages::decodersTakeArbitraryBytes()
{
    QFETCH(QByteArray, alphabet);
    std::mt19937 rng(1234);
    int coefficientHits = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray input(static_cast<int>(rng() % 48), Qt::Uninitialized);
        for (char &c : input)
            c = alphabet.isEmpty() ? static_cast<char>(rng()) : alphabet.at(static_cast<int>(rng() % alphabet.size()));
        // Whatever is accepted must have the shape it was accepted for.
        if (auto reply = decodeAngleReply(view(input)))
            QVERIFY(std::abs(reply->deflection) <= 99999 && reply->freqCode >= 0 && reply->freqCode <= 999999);
        if (auto window = decodeWindowCommand(view(input)))
            QVERIFY(input.startsWith("0 1400") || input.startsWith("1 1400"));
        if (auto texts = decodeCoefficientMessage(view(input))) {
            ++coefficientHits;
            QCOMPARE(encodeCoefficientMessage(*texts), input);
        }
    }
    if (alphabet.startsWith('0'))
        QVERIFY(coefficientHits > 0); // the generator does reach the accepting paths
}

QTEST_GUILESS_MAIN(TestSimMessages)
#include "tst_sim_messages.moc"
