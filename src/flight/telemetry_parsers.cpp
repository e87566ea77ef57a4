#include "flight/telemetry_parsers.h"

#include "core/c_format.h"
#include "flight/flight_numbers.h"

namespace {

// After this much flight the sonde is far above any warm layer: a positive
// frequency-format temperature is a decoding fault.
constexpr int kWarmRejectAfterSeconds = 1000;
constexpr double kLowestTemperature = -150.0;

QString oneDecimal(double value)
{
    return QString::fromLatin1(cFormat("%.1f", value));
}

_meteo_item meteoPointNow(const TelemetryState &state, const TelemetryContext &context)
{
    return _meteo_item{static_cast<float>(context.elapsedMs) / 1000.0f,
                       static_cast<float>(state.sondeTemperature), state.currentHumidity};
}

bool lateWarmTemperature(const TelemetryContext &context, double temperature)
{
    return context.inFlight && context.elapsedMs / 1000 > kWarmRejectAfterSeconds && temperature > 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Appends one character to a token being collected; false when the token has
// grown too long to be a value and must be dropped.
bool appendTokenChar(QByteArray &token, char c)
{
    if (token.size() >= kMaxTelemetryTokenLength)
        return false;
    token.append(c);
    return true;
}

// Value of a tagged-text field: from `tag` to the next field end (byte 1),
// without the tag and without the field's last character. A field that is not
// ended within the delivery may be cut short and is not used.
bool taggedFieldValue(const QByteArray &text, const char *tag, QByteArray &value)
{
    const int start = text.indexOf(tag);
    if (start < 0)
        return false;
    const int end = text.indexOf('\1', start);
    if (end < 0)
        return false;
    const int fieldLength = end - start;
    value = fieldLength > 4 ? text.mid(start + 3, fieldLength - 4) : QByteArray();
    return true;
}

// A temperature read from a text message. False when it is lower than any
// the sonde can measure: the message is then dropped with a journal line.
bool takeTextTemperature(double t, TelemetryState &state, TelemetryOutput &out)
{
    state.sondeTemperature = t;
    if (t < kLowestTemperature) {
        out.logLines.append(cFormat("temperature incorrect %f\n", t));
        return false;
    }
    state.telemetryAge = 0;
    out.calcTempText = oneDecimal(t);
    state.shownTemperature = t;
    return true;
}

// A humidity read from a text message, at most 100 %. False when it is
// negative: the message is then dropped.
bool takeTextHumidity(double u, TelemetryState &state, TelemetryOutput &out)
{
    state.sondeHumidity = u;
    if (u < 0)
        return false;
    if (u > 100)
        u = 100;
    out.calcHumText = oneDecimal(u);
    state.shownHumidity = u;
    state.currentHumidity = static_cast<float>(u);
    state.lastHumidity = static_cast<float>(u);
    return true;
}

// The end of a text message that was not dropped: its meteo point in flight,
// the telemetry alive again.
void finishTextMessage(TelemetryOutput &out, TelemetryState &state, const TelemetryContext &context)
{
    if (context.inFlight)
        out.meteoPoint = meteoPointNow(state, context);
    if (state.sondeTemperature == 0.0)
        out.logLines.append(QByteArrayLiteral("zero temperature reached\n"));
    state.telemetryAlive = true;
    state.telemetryAge = 0;
}

// One character of the number after a token's tag: in the waiting state a
// sign or digit starts the number (the state moves on to numberState), in the
// number state signs, points and digits grow it (a number grown too long
// drops the tokens). True when c ends the number.
template <typename Drop>
bool tokenNumberEnds(char c, int &st, int numberState, QByteArray &number, Drop dropTokens)
{
    if (st != numberState) {
        if (c == '-' || isDigit(c)) {
            number.append(c);
            st = numberState;
        }
        return false;
    }
    if (c == '-' || c == '.' || isDigit(c)) {
        if (!appendTokenChar(number, c))
            dropTokens();
        return false;
    }
    return true;
}

} // namespace

TelemetryFormat telemetryFormatForProcType(int procType)
{
    switch (procType) {
    case 1:
        return TelemetryFormat::TaggedText;
    case 2:
        return TelemetryFormat::TokenStream;
    default:
        return TelemetryFormat::Frequency;
    }
}

TelemetryOutput parseFrequencyTelemetry(const QByteArray &delivery, TelemetryState &state,
                                        const TelemetryContext &context)
{
    TelemetryOutput out;
    const int zero = delivery.indexOf('\0');
    const int length = zero < 0 ? delivery.size() : zero;
    if (length == 0)
        return out;
    const char *text = delivery.constData();
    const auto field = [&](int from, int count) {
        return from >= length ? QByteArray() : QByteArray(text + from, qMin(count, length - from));
    };
    const char kind = text[0];
    const QByteArray s1 = field(1, 8);
    const QByteArray s2 = field(9, 8);
    out.baseFreqText = QString::fromLatin1(field(1, 5));
    state.refFreq = flight::leadingNumber(s1);
    const float f1 = static_cast<float>(state.refFreq);
    const float f2 = static_cast<float>(flight::leadingNumber(s2));
    const SondeCoefficients &k = context.coefficients;

    if (kind == '1') {
        state.meteoPointStored = false;
        state.tempFreq1 = flight::leadingNumber(s2);
        const double t = temperatureFromFrequencies(f1, f2, k.R1, k.R2, k.A, k.B, k.C);
        state.sondeTemperature = t;
        if (t < kLowestTemperature || lateWarmTemperature(context, t))
            return out;
        out.calcTempText = oneDecimal(t);
        state.shownTemperature = t;
        out.tempFreqText = QString::fromLatin1(s2);
        state.currentHumidity = kMissingMeteoValue;
    }
    if (state.sondeTemperature == 0.0)
        out.logLines.append(QByteArrayLiteral("zero temperature 1\n"));

    if (kind == '2') {
        state.tempFreq2 = flight::leadingNumber(s2);
        const double t = temperatureFromFrequencies(f1, f2, k.R1, k.R2, k.A, k.B, k.C);
        state.sondeTemperature = t;
        if (t < kLowestTemperature) {
            out.logLines.append(cFormat("temperature incorrect %f\n", t));
            return out;
        }
        if (lateWarmTemperature(context, t)) {
            out.logLines.append(cFormat("temperature incorrect in flight %f\n", t));
            return out;
        }
        state.telemetryAge = 0;
        out.calcTempText = oneDecimal(t);
        state.shownTemperature = t;
        out.tempFreqText = QString::fromLatin1(s2);
        // One meteo point per measurement cycle: the kind-'1' message re-arms it.
        if (context.inFlight && !state.meteoPointStored) {
            out.meteoPoint = meteoPointNow(state, context);
            state.meteoPointStored = true;
        }
    }
    if (state.sondeTemperature == 0.0)
        out.logLines.append(QByteArrayLiteral("zero temperature 2\n"));

    if (kind == 'H') {
        state.humFreq = flight::leadingNumber(s2);
        const double u = humidityFromFrequencies(f1, f2, k.R1, k.R2, k.K, k.N, k.M);
        state.sondeHumidity = u;
        out.calcHumText = oneDecimal(u);
        state.shownHumidity = u;
        out.humFreqText = QString::fromLatin1(s2);
        state.currentHumidity = static_cast<float>(u);
        state.lastHumidity = static_cast<float>(u);
    }

    state.telemetryAlive = true;
    out.telemetryLogLine = true;
    state.telemetryAge = 0;
    return out;
}

TelemetryOutput parseTaggedTelemetry(const QByteArray &delivery, TelemetryState &state,
                                     const TelemetryContext &context)
{
    TelemetryOutput out;
    if (delivery.isEmpty())
        return out;
    QByteArray text = delivery;
    text.replace('\0', '\1');

    QByteArray value;
    if (taggedFieldValue(text, "T1 ", value) && !takeTextTemperature(flight::leadingNumber(value), state, out))
        return out;
    if (taggedFieldValue(text, "H1 ", value) && !takeTextHumidity(flight::leadingNumber(value), state, out))
        return out;
    finishTextMessage(out, state, context);
    return out;
}

TelemetryOutput parseTokenTelemetry(const QByteArray &delivery, TelemetryState &state,
                                    const TelemetryContext &context)
{
    enum : int {
        Idle = 0,
        TempTag = 1,     // 'T' seen
        TempWait = 2,    // "T1" seen, waiting for the number
        TempNumber = 3,  // collecting the temperature
        HumTag = 5,      // 'H' seen
        HumWait = 6,     // "H1" seen
        HumNumber = 7,   // collecting the humidity
    };
    TelemetryOutput out;
    int &st = state.tlmParseState;
    const auto dropTokens = [&state, &st] {
        st = Idle;
        state.tlmTempText.clear();
        state.tlmHumText.clear();
    };

    for (const char c : delivery) {
        if (c == '\0')
            continue;
        if (c == 'T') {
            st = TempTag;
        } else if (c == '1' && st == TempTag) {
            st = TempWait;
            state.tlmTempText.clear();
        } else if (st == TempWait || st == TempNumber) {
            if (!tokenNumberEnds(c, st, TempNumber, state.tlmTempText, dropTokens))
                continue;
            st = Idle;
            if (!takeTextTemperature(flight::leadingNumber(state.tlmTempText), state, out))
                return out;
        } else if (c == 'H') {
            st = HumTag;
            state.tlmHumText.clear();
        } else if (c == '1' && st == HumTag) {
            st = HumWait;
        } else if (st == HumWait || st == HumNumber) {
            if (!tokenNumberEnds(c, st, HumNumber, state.tlmHumText, dropTokens))
                continue;
            st = Idle;
            if (!takeTextHumidity(flight::leadingNumber(state.tlmHumText), state, out))
                return out;
        } else {
            dropTokens();
        }
    }
    finishTextMessage(out, state, context);
    return out;
}

TelemetryOutput parseTelemetry(int procType, const QByteArray &delivery, TelemetryState &state,
                               const TelemetryContext &context)
{
    switch (telemetryFormatForProcType(procType)) {
    case TelemetryFormat::TaggedText:
        return parseTaggedTelemetry(delivery, state, context);
    case TelemetryFormat::TokenStream:
        return parseTokenTelemetry(delivery, state, context);
    case TelemetryFormat::Frequency:
        break;
    }
    return parseFrequencyTelemetry(delivery, state, context);
}
