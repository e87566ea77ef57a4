#include "test_station.h"

#include "flight/telemetry_parsers.h"

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// R1 = 100, R2 = 0, A = 100 and frequencies of 1000 give R = 100, R / A = 1,
// so T = B / ln 1000 - C - 273.15.
SondeCoefficients coefficients(float b, float c)
{
    SondeCoefficients k;
    k.R1 = 100;
    k.R2 = 0;
    k.A = 100;
    k.B = b;
    k.C = c;
    k.K = 10;
    k.N = 0.5f; // U = 10 + 0.5 * 100 = 60
    return k;
}
const SondeCoefficients kCool = coefficients(1500, 0);  // -56.0 °C
const SondeCoefficients kWarm = coefficients(3500, 100); // 133.5 °C
const SondeCoefficients kCold = coefficients(500, 0);   // -200.8 °C
const SondeCoefficients kFailed = coefficients(3500, 0); // 233.5 °C: conversion fails, 0

QByteArray message(char kind)
{
    return QByteArray(1, kind) + "  1000.0" + "  1000.0";
}

TelemetryContext context(const SondeCoefficients &k, bool inFlight = false, qint32 elapsedMs = 0)
{
    TelemetryContext c;
    c.coefficients = k;
    c.inFlight = inFlight;
    c.elapsedMs = elapsedMs;
    return c;
}

// The rows of the two text formats: a delivery, the temperature and humidity
// label texts it gives ("-" = unchanged), its journal lines and whether it
// was taken (telemetry alive).
void addTextMessageColumns()
{
    QTest::addColumn<QByteArray>("delivery");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("hum");
    QTest::addColumn<QByteArrayList>("log");
    QTest::addColumn<bool>("accepted");
}

// Reads the row's delivery with `parse` in flight, `elapsedMs` after the
// launch, from a state whose temperature is 1, and compares the outcome with
// the row: in flight every accepted delivery stores a point with the values
// of that moment.
template <typename Parse>
TelemetryOutput readTextRow(Parse parse, qint32 elapsedMs, TelemetryState &state)
{
    QFETCH(QByteArray, delivery);
    QFETCH(QString, temp);
    QFETCH(QString, hum);
    QFETCH(QByteArrayList, log);
    QFETCH(bool, accepted);
    state.sondeTemperature = 1;
    const TelemetryOutput out = parse(delivery, state, context(kCool, true, elapsedMs));
    [&] {
        QCOMPARE(out.calcTempText.value_or(QStringLiteral("-")), temp);
        QCOMPARE(out.calcHumText.value_or(QStringLiteral("-")), hum);
        QCOMPARE(out.logLines, log);
        QCOMPARE(state.telemetryAlive, accepted);
        QCOMPARE(out.meteoPoint.has_value(), accepted);
    }();
    return out;
}

} // namespace

class TestFlightTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void frequencyMessage_data();
    void frequencyMessage();
    void frequencyCycleStoresOnePoint_data();
    void frequencyCycleStoresOnePoint();
    void frequencyArbitraryBytes_data();
    void frequencyArbitraryBytes();
    void tagged_data();
    void tagged();
    void tokens_data();
    void tokens();
    void tokenSplitAnywhere();
    void tokenStateAcrossDeliveries_data();
    void tokenStateAcrossDeliveries();
    void dispatchByProcType_data();
    void dispatchByProcType();
};

void TestFlightTelemetry::frequencyMessage_data()
{
    QTest::addColumn<QByteArray>("delivery");
    QTest::addColumn<int>("coefficientSet");
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("temp");  // calcTempLabel; "-" = unchanged
    QTest::addColumn<QString>("hum");   // calcHumLabel
    QTest::addColumn<QByteArrayList>("log");
    QTest::addColumn<bool>("accepted"); // alive and telemetry log line

    const QString keep = QStringLiteral("-");
    QTest::newRow("kind 1 cool") << message('1') << 0 << false << 0 << "-56.0" << keep
                                 << QByteArrayList() << true;
    QTest::newRow("kind 1 failed conversion logs both zero lines")
        << message('1') << 3 << false << 0 << "0.0" << keep
        << QByteArrayList{"zero temperature 1\n", "zero temperature 2\n"} << true;
    QTest::newRow("kind 1 too cold is silent") << message('1') << 2 << false << 0 << keep << keep
                                               << QByteArrayList() << false;
    QTest::newRow("kind 2 too cold is logged") << message('2') << 2 << false << 0 << keep << keep
                                               << QByteArrayList{"temperature incorrect -200.767586\n"} << false;
    QTest::newRow("kind 2 warm at 1000 s accepted") << message('2') << 1 << true << 1000999 << "133.5"
                                                    << keep << QByteArrayList() << true;
    QTest::newRow("kind 2 warm after 1000 s rejected")
        << message('2') << 1 << true << 1001000 << keep << keep
        << QByteArrayList{"temperature incorrect in flight 133.526896\n"} << false;
    QTest::newRow("kind 1 warm after 1000 s silent") << message('1') << 1 << true << 1001000 << keep
                                                     << keep << QByteArrayList() << false;
    QTest::newRow("warm after 1000 s on the ground accepted") << message('1') << 1 << false << 2000000
                                                              << "133.5" << keep << QByteArrayList() << true;
    QTest::newRow("kind H") << message('H') << 0 << false << 0 << keep << "60.0" << QByteArrayList()
                            << true;
    QTest::newRow("unknown kind accepted") << message('X') << 0 << false << 0 << keep << keep
                                           << QByteArrayList() << true;
    QTest::newRow("empty ignored") << QByteArray() << 0 << false << 0 << keep << keep << QByteArrayList() << false;
    QTest::newRow("zero byte first ignored") << QByteArray("\0" "1  1000.0", 10) << 0 << false << 0 << keep << keep
                                             << QByteArrayList() << false;
}

void TestFlightTelemetry::frequencyMessage()
{
    QFETCH(QByteArray, delivery);
    QFETCH(int, coefficientSet);
    QFETCH(bool, inFlight);
    QFETCH(int, elapsedMs);
    QFETCH(QString, temp);
    QFETCH(QString, hum);
    QFETCH(QByteArrayList, log);
    QFETCH(bool, accepted);
    const SondeCoefficients sets[] = {kCool, kWarm, kCold, kFailed};
    TelemetryState state;
    state.sondeTemperature = 5; // a previous temperature, so "zero" lines come only from this message
    const TelemetryOutput out = parseFrequencyTelemetry(delivery, state, context(sets[coefficientSet], inFlight, elapsedMs));
    QCOMPARE(out.calcTempText.value_or(QStringLiteral("-")), temp);
    QCOMPARE(out.calcHumText.value_or(QStringLiteral("-")), hum);
    QCOMPARE(out.logLines, log);
    QCOMPARE(state.telemetryAlive, accepted);
    QCOMPARE(out.telemetryLogLine, accepted);
    QCOMPARE(state.telemetryAge, accepted ? 0 : 99);
    if (!delivery.isEmpty() && delivery.at(0) != '\0')
        QCOMPARE(out.baseFreqText.value_or(QString()), QStringLiteral("  100"));
}

void TestFlightTelemetry::frequencyCycleStoresOnePoint_data()
{
    QTest::addColumn<QByteArray>("kinds");
    QTest::addColumn<int>("points");
    QTest::addColumn<float>("humidity"); // of the last point
    QTest::newRow("1 2 2: one point without humidity") << QByteArray("122") << 1 << 999.9f;
    QTest::newRow("1 H 2: humidity paired") << QByteArray("1H2") << 1 << 60.f;
    QTest::newRow("1 2 H 1 2: one per cycle") << QByteArray("12H12") << 2 << 999.9f;
    QTest::newRow("2 2 before any kind 1") << QByteArray("22") << 1 << 999.9f;
    QTest::newRow("1 H: no kind 2, no point") << QByteArray("1H") << 0 << 0.f;
}

void TestFlightTelemetry::frequencyCycleStoresOnePoint()
{
    QFETCH(QByteArray, kinds);
    QFETCH(int, points);
    QFETCH(float, humidity);
    TelemetryState state;
    const TelemetryContext c = context(kCool, true, 12345);
    QList<_meteo_item> stored;
    for (const char kind : kinds) {
        const TelemetryOutput out = parseFrequencyTelemetry(message(kind), state, c);
        if (out.meteoPoint)
            stored.append(*out.meteoPoint);
    }
    QCOMPARE(stored.size(), points);
    if (points > 0) {
        QCOMPARE(stored.last().time, 12.345f);
        QCOMPARE(stored.last().temperature, static_cast<float>(state.sondeTemperature));
        QCOMPARE(stored.last().humidity, humidity);
    }
    // Nothing is stored on the ground.
    TelemetryState ground;
    for (const char kind : kinds)
        QVERIFY(!parseFrequencyTelemetry(message(kind), ground, context(kCool)).meteoPoint);
}

void TestFlightTelemetry::frequencyArbitraryBytes_data()
{
    QTest::addColumn<QByteArray>("delivery");
    QTest::addColumn<QString>("tempFreq");
    QTest::newRow("kind only") << QByteArray("1") << QString();
    QTest::newRow("short first frequency") << QByteArray("1 10") << QString();
    QTest::newRow("cut second frequency") << QByteArray("1  1000.0  10") << QStringLiteral("  10");
    QTest::newRow("too long") << (message('1') + QByteArray(5000, '7')) << QStringLiteral("  1000.0");
    QTest::newRow("zero byte inside second") << QByteArray("1  1000.0  10\0" "00.0", 18) << QStringLiteral("  10");
    QTest::newRow("binary") << QByteArray("1\xff\xfe\x80\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d", 17)
                            << QString::fromLatin1("\x06\x07\x08\x09\x0a\x0b\x0c\x0d");
    QTest::newRow("nan text") << QByteArray("1     nan     inf") << QStringLiteral("     inf");
    QTest::newRow("huge numbers") << QByteArray("1 9e99999 1e99999") << QStringLiteral(" 1e99999");
}

void TestFlightTelemetry::frequencyArbitraryBytes()
{
    QFETCH(QByteArray, delivery);
    QFETCH(QString, tempFreq);
    TelemetryState state;
    const TelemetryOutput out = parseFrequencyTelemetry(delivery, state, context(kCool, true, 5000));
    // Frequencies that are no numbers give a failed conversion: exactly 0.
    QVERIFY(std::isfinite(state.refFreq) && std::isfinite(state.tempFreq1));
    QVERIFY(std::isfinite(state.sondeTemperature));
    QCOMPARE(out.tempFreqText.value_or(QString()), tempFreq);
    QVERIFY(state.telemetryAlive);
}

void TestFlightTelemetry::tagged_data()
{
    addTextMessageColumns();
    const QString keep = QStringLiteral("-");
    QTest::newRow("both fields") << QByteArray("T1 -12.5x\0H1 45.0x\0", 20) << "-12.5" << "45.0" << QByteArrayList() << true;
    QTest::newRow("humidity first") << QByteArray("H1 45.0x\0T1 -12.5x\0", 20) << "-12.5" << "45.0" << QByteArrayList() << true;
    QTest::newRow("humidity clamped") << QByteArray("T1 5x\0H1 150x\0", 14) << "5.0" << "100.0" << QByteArrayList() << true;
    QTest::newRow("negative humidity stops") << QByteArray("T1 5x\0H1 -5x\0", 13) << "5.0" << keep << QByteArrayList() << false;
    QTest::newRow("too cold stops") << QByteArray("T1 -200x\0H1 45x\0", 16) << keep << keep
                                    << QByteArrayList{"temperature incorrect -200.000000\n"} << false;
    QTest::newRow("unterminated field unused") << QByteArray("T1 -12.5") << keep << keep << QByteArrayList() << true;
    QTest::newRow("empty value reads 0") << QByteArray("T1 \0", 4) << "0.0" << keep
                                         << QByteArrayList{"zero temperature reached\n"} << true;
    QTest::newRow("nan text reads 0") << QByteArray("T1 nanx\0", 8) << "0.0" << keep
                                      << QByteArrayList{"zero temperature reached\n"} << true;
    QTest::newRow("huge number reads 0") << QByteArray("T1 1e999x\0", 10) << "0.0" << keep
                                         << QByteArrayList{"zero temperature reached\n"} << true;
    QTest::newRow("beyond float range reads 0") << QByteArray("T1 6e66x\0", 9) << "0.0" << keep
                                                << QByteArrayList{"zero temperature reached\n"} << true;
    QTest::newRow("no fields") << QByteArray("\x01\xff garbage") << keep << keep << QByteArrayList() << true;
    QTest::newRow("empty ignored") << QByteArray() << keep << keep << QByteArrayList() << false;
}

void TestFlightTelemetry::tagged()
{
    TelemetryState state;
    const TelemetryOutput out = readTextRow(parseTaggedTelemetry, 2500, state);
    if (QTest::currentTestFailed())
        return;
    if (out.meteoPoint)
        QVERIFY(std::isfinite(out.meteoPoint->temperature));
    if (out.calcHumText)
        QCOMPARE(state.lastHumidity, out.calcHumText->toFloat());
}

void TestFlightTelemetry::tokens_data()
{
    addTextMessageColumns();
    const QString keep = QStringLiteral("-");
    QTest::newRow("spaced tokens") << QByteArray("T1 -12.5 H1 45.0 ") << "-12.5" << "45.0" << QByteArrayList() << true;
    QTest::newRow("H ends the temperature") << QByteArray("T1-12.5H1 45.0") << "-12.5" << keep << QByteArrayList() << true;
    QTest::newRow("zero bytes skipped") << QByteArray("T1 -1\0" "2.5 ", 10) << "-12.5" << keep << QByteArrayList() << true;
    QTest::newRow("humidity clamped") << QByteArray("H1 123 ") << keep << "100.0" << QByteArrayList() << true;
    QTest::newRow("too cold abandons the rest") << QByteArray("T1 -200 H1 45 ") << keep << keep
                                                << QByteArrayList{"temperature incorrect -200.000000\n"} << false;
    QTest::newRow("negative humidity abandons the rest") << QByteArray("H1 -5 T1 10 ") << keep << keep
                                                         << QByteArrayList() << false;
    QTest::newRow("T abandons a number") << QByteArray("T1 -12T1 7 ") << "7.0" << keep << QByteArrayList() << true;
    QTest::newRow("other tag resets") << QByteArray("T2 -12.5 ") << keep << keep << QByteArrayList() << true;
    QTest::newRow("nan text is no number") << QByteArray("T1 nan ") << keep << keep << QByteArrayList() << true;
    // While waiting for its number the temperature tag skips everything but a sign or digit, the H too.
    QTest::newRow("waiting tag takes the 1 of H1") << QByteArray("T1 nan H1 nan ") << "1.0" << keep << QByteArrayList() << true;
    QTest::newRow("overlong number dropped") << (QByteArray("T1 ") + QByteArray(200, '9') + " ") << keep << keep
                                             << QByteArrayList() << true;
    QTest::newRow("huge but short number kept") << QByteArray("H1 99999999999999999999 ") << keep << "100.0"
                                                << QByteArrayList() << true;
    QTest::newRow("zero temperature") << QByteArray("T1 0 ") << "0.0" << keep
                                      << QByteArrayList{"zero temperature reached\n"} << true;
    QTest::newRow("binary") << QByteArray("\xff\x80T\x01\x02H\x7f\n\r") << keep << keep << QByteArrayList() << true;
}

void TestFlightTelemetry::tokens()
{
    TelemetryState state;
    const TelemetryOutput out = readTextRow(parseTokenTelemetry, 1000, state);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(state.tlmTempText.size() <= kMaxTelemetryTokenLength);
}

void TestFlightTelemetry::tokenSplitAnywhere()
{
    // However the stream is cut into two or three deliveries, the values read are those of the whole.
    const QByteArray stream("T1 -12.5 H1 45.0 T1 3.25 ");
    for (int i = 0; i <= stream.size(); ++i) {
        for (int j = i; j <= stream.size(); ++j) {
            TelemetryState state;
            QString temp;
            QString hum;
            for (const QByteArray &part : {stream.left(i), stream.mid(i, j - i), stream.mid(j)}) {
                const TelemetryOutput out = parseTokenTelemetry(part, state, context(kCool));
                if (out.calcTempText)
                    temp = *out.calcTempText;
                if (out.calcHumText)
                    hum = *out.calcHumText;
            }
            const QByteArray where = QByteArray::number(i) + "/" + QByteArray::number(j);
            QVERIFY2(temp == QLatin1String("3.2") || temp == QLatin1String("3.3"), where + " " + temp.toLatin1());
            QVERIFY2(hum == QLatin1String("45.0"), where);
            QVERIFY2(state.sondeTemperature == 3.25, where);
        }
    }
}

void TestFlightTelemetry::tokenStateAcrossDeliveries_data()
{
    QTest::addColumn<QByteArrayList>("deliveries");
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("hum");
    QTest::newRow("number split") << QByteArrayList{"T1 -1", "2.5 "} << "-12.5" << "-";
    QTest::newRow("tag split") << QByteArrayList{"T", "1 -12.5 "} << "-12.5" << "-";
    QTest::newRow("terminator in the next delivery") << QByteArrayList{"H1 45.0", " "} << "-" << "45.0";
    QTest::newRow("unfinished number waits") << QByteArrayList{"T1 -12.5"} << "-" << "-";
    QTest::newRow("abandoned delivery leaves no token") << QByteArrayList{"T1 -200 H1 4", "5 "} << "-" << "-";
}

void TestFlightTelemetry::tokenStateAcrossDeliveries()
{
    QFETCH(QByteArrayList, deliveries);
    QFETCH(QString, temp);
    QFETCH(QString, hum);
    TelemetryState state;
    QString lastTemp = QStringLiteral("-");
    QString lastHum = QStringLiteral("-");
    for (const QByteArray &d : deliveries) {
        const TelemetryOutput out = parseTokenTelemetry(d, state, context(kCool));
        lastTemp = out.calcTempText.value_or(lastTemp);
        lastHum = out.calcHumText.value_or(lastHum);
    }
    QCOMPARE(lastTemp, temp);
    QCOMPARE(lastHum, hum);
}

void TestFlightTelemetry::dispatchByProcType_data()
{
    QTest::addColumn<int>("procType");
    QTest::addColumn<QString>("temp");
    const QByteArray delivery("1  1000.0  1000.0T1 7 ");
    QTest::newRow("0 frequency") << 0 << "-56.0";
    QTest::newRow("1 tagged text") << 1 << "-";
    QTest::newRow("2 token stream") << 2 << "7.0";
    QTest::newRow("other value frequency") << 7 << "-56.0";
    QTest::newRow("negative frequency") << -1 << "-56.0";
}

void TestFlightTelemetry::dispatchByProcType()
{
    QFETCH(int, procType);
    QFETCH(QString, temp);
    TelemetryState state;
    const TelemetryOutput out = parseTelemetry(procType, QByteArray("1  1000.0  1000.0T1 7 "), state, context(kCool));
    QCOMPARE(out.calcTempText.value_or(QStringLiteral("-")), temp);
}

WEXA_TEST_MAIN(TestFlightTelemetry)
#include "tst_flight_telemetry.moc"
