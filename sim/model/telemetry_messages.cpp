#include "telemetry_messages.h"

#include <cmath>
#include <functional>

#include "sim_format.h"

namespace sim {

namespace {

std::string_view view(const QByteArray &b)
{
    return std::string_view(b.constData(), static_cast<size_t>(b.size()));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool splitCoefficients(std::string_view s, size_t pos, int index, bool numbersOnly,
                       std::array<std::string_view, 8> &out)
{
    if (index == 8)
        return s.substr(pos) == "0";
    for (size_t digits = 1; digits <= 2 && pos + digits <= s.size(); ++digits) {
        std::string_view lengthText = s.substr(pos, digits);
        if (!isDigit(lengthText.back()) || (digits == 2 && lengthText.front() == '0'))
            break;
        size_t length = 0;
        for (char c : lengthText)
            length = length * 10 + static_cast<size_t>(c - '0');
        size_t start = pos + digits;
        if (start + length > s.size())
            continue;
        std::string_view text = s.substr(start, length);
        double ignored = 0;
        if (numbersOnly && length > 0 && !simfmt::parseNumber(text, ignored))
            continue;
        out[static_cast<size_t>(index)] = text;
        if (splitCoefficients(s, start + length, index + 1, numbersOnly, out))
            return true;
    }
    return false;
}

// Narrowing to float is what the station does with every input.
double asFloat(double v)
{
    return static_cast<double>(static_cast<float>(v));
}

float stationResistance(double f1, double f2, const Coefficients &c)
{
    float r1 = static_cast<float>(c.r1), r2 = static_cast<float>(c.r2);
    return r1 / static_cast<float>(f2) * static_cast<float>(f1) - r2;
}

// Builds the pair for an ideal measured frequency, then tries the
// neighbouring texts of the measured field and keeps the one whose
// conversion comes nearest the wanted value: the eight-digit text and the
// station's single precision would otherwise leave a visible error for
// steep calibrations.
std::optional<FrequencyPair> bestPair(double reference, double measured,
                                      const std::function<double(double, double)> &convert,
                                      double wanted)
{
    QByteArray refText = simfmt::fixedMaxPrecision(reference, kFrequencyFieldWidth);
    QByteArray measText = simfmt::fixedMaxPrecision(measured, kFrequencyFieldWidth);
    if (refText.isEmpty() || measText.isEmpty())
        return std::nullopt;
    double ref = simfmt::numberOrZero(view(refText));
    double meas = simfmt::numberOrZero(view(measText));
    if (!(ref > 0) || !(meas > 0))
        return std::nullopt;

    int dot = measText.indexOf('.');
    int decimals = dot < 0 ? 0 : measText.size() - dot - 1;
    double unit = std::pow(10.0, -decimals);
    FrequencyPair best{ref, meas, refText, measText};
    double bestError = std::fabs(convert(ref, meas) - wanted);
    for (int step = -4; step <= 4; ++step) {
        if (step == 0)
            continue;
        QByteArray text = simfmt::fixedMaxPrecision(meas + step * unit, kFrequencyFieldWidth);
        if (text.isEmpty())
            continue;
        double v = simfmt::numberOrZero(view(text));
        if (!(v > 0))
            continue;
        double error = std::fabs(convert(ref, v) - wanted);
        if (error < bestError) {
            bestError = error;
            best = FrequencyPair{ref, v, refText, text};
        }
    }
    return best;
}

// f1 / f2 = (R + R2) / R1 fixes only the ratio; keep the reference at its
// nominal value when the measured frequency then fits its field, otherwise
// move the reference instead.
std::optional<FrequencyPair> pairForResistance(double resistance, const Coefficients &c,
                                               double reference,
                                               const std::function<double(double, double)> &convert,
                                               double wanted)
{
    double ratio = (resistance + asFloat(c.r2)) / asFloat(c.r1);
    if (!std::isfinite(ratio) || !(ratio > 0))
        return std::nullopt;
    double measured = reference / ratio;
    if (measured >= 1.0 && measured < 1e7)
        return bestPair(reference, measured, convert, wanted);
    return bestPair(kReferenceFrequency * ratio, kReferenceFrequency, convert, wanted);
}

} // namespace

Coefficients Coefficients::fromTexts(const std::array<QByteArray, 8> &t)
{
    Coefficients c;
    double *fields[8] = {&c.a, &c.b, &c.c, &c.r1, &c.r2, &c.k, &c.n, &c.m};
    for (size_t i = 0; i < 8; ++i)
        *fields[i] = simfmt::numberOrZero(view(t[i]));
    return c;
}

std::optional<std::array<QByteArray, 8>> decodeCoefficientMessage(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.size() > 8 * 101 + 1)
        return std::nullopt;
    std::array<std::string_view, 8> parts;
    if (!splitCoefficients(line, 0, 0, true, parts) && !splitCoefficients(line, 0, 0, false, parts))
        return std::nullopt;
    std::array<QByteArray, 8> texts;
    for (size_t i = 0; i < 8; ++i)
        texts[i] = QByteArray(parts[i].data(), static_cast<int>(parts[i].size()));
    return texts;
}

QByteArray encodeCoefficientMessage(const std::array<QByteArray, 8> &texts)
{
    QByteArray out;
    for (const QByteArray &t : texts) {
        simfmt::appendInt(out, t.size());
        out += t;
    }
    out += '0';
    return out;
}

QByteArray encodeFrequencyMessage(char kind, double reference, double measured)
{
    QByteArray out;
    out.reserve(1 + 2 * kFrequencyFieldWidth + 1);
    out += kind;
    QByteArray ref = simfmt::fixedMaxPrecision(reference, kFrequencyFieldWidth);
    QByteArray meas = simfmt::fixedMaxPrecision(measured, kFrequencyFieldWidth);
    out += ref.isEmpty() ? QByteArray("00000.00") : ref;
    out += meas.isEmpty() ? QByteArray("00000.00") : meas;
    out += '\n';
    return out;
}

QByteArray encodeTaggedText(double temperature, double humidity)
{
    QByteArray out("T1 ");
    simfmt::appendFixed(out, temperature, 0, 2);
    out += ' ';
    out += '\0';
    out += "H1 ";
    simfmt::appendFixed(out, humidity, 0, 2);
    out += ' ';
    out += '\0';
    return out;
}

QByteArray encodeTokenStream(double temperature, double humidity)
{
    QByteArray out("T1 ");
    simfmt::appendFixed(out, temperature, 0, 2);
    out += " H1 ";
    simfmt::appendFixed(out, humidity, 0, 2);
    out += " \n";
    return out;
}

double stationTemperature(double f1, double f2, const Coefficients &c)
{
    float r = stationResistance(f1, f2, c);
    if (!(r > 0.0f))
        return 0.0;
    double t = asFloat(c.b) / (std::log(1000.0) + std::log(static_cast<double>(r) / asFloat(c.a)))
               - asFloat(c.c) - 273.15;
    if (!(t > -273.0 && t < 200.0))
        return 0.0;
    return t;
}

double stationHumidity(double f1, double f2, const Coefficients &c)
{
    double r = stationResistance(f1, f2, c);
    double u = asFloat(c.k) + asFloat(c.n) * r + asFloat(c.m) * r * r;
    if (u > 100.0)
        u = 100.0;
    if (u < 3.0)
        u = 3.0;
    return u;
}

std::optional<FrequencyPair> temperatureFrequencies(double celsius, const Coefficients &c,
                                                    double reference)
{
    // T = B / (ln 1000 + ln(R / A)) - C - 273.15, solved for R.
    double kelvin = celsius + asFloat(c.c) + 273.15;
    if (!std::isfinite(celsius) || kelvin == 0.0 || !(asFloat(c.a) > 0))
        return std::nullopt;
    double resistance = asFloat(c.a) * std::exp(asFloat(c.b) / kelvin) / 1000.0;
    if (!std::isfinite(resistance) || !(resistance > 0))
        return std::nullopt;
    auto convert = [&c](double f1, double f2) { return stationTemperature(f1, f2, c); };
    return pairForResistance(resistance, c, reference, convert, celsius);
}

std::optional<FrequencyPair> humidityFrequencies(double percent, const Coefficients &c,
                                                 double reference)
{
    if (!std::isfinite(percent))
        return std::nullopt;
    // The station shows 3 % to 100 % only.
    double wanted = percent < 3.0 ? 3.0 : (percent > 100.0 ? 100.0 : percent);
    double k = asFloat(c.k), n = asFloat(c.n), m = asFloat(c.m);

    // U = K + N R + M R^2, solved for R. Of two roots take the one on the
    // branch where U grows with R the way N says it does near R = 0, and
    // that still gives a positive frequency.
    double candidates[2];
    int count = 0;
    if (m == 0.0) {
        if (n == 0.0)
            return std::nullopt;
        candidates[count++] = (wanted - k) / n;
    } else {
        double disc = n * n - 4.0 * m * (k - wanted);
        if (disc < 0) {
            candidates[count++] = -n / (2.0 * m); // nearest the calibration reaches
        } else {
            double root = std::sqrt(disc);
            double q = -0.5 * (n + (n >= 0 ? root : -root));
            if (q != 0.0)
                candidates[count++] = (k - wanted) / q;
            candidates[count++] = q / m;
        }
    }
    double sense = n >= 0 ? 1.0 : -1.0;
    std::optional<double> chosen;
    int chosenRank = -1;
    for (int i = 0; i < count; ++i) {
        double r = candidates[i];
        double ratio = (r + asFloat(c.r2)) / asFloat(c.r1);
        if (!std::isfinite(r) || !std::isfinite(ratio) || !(ratio > 0))
            continue;
        int rank = ((n + 2.0 * m * r) * sense >= 0 ? 2 : 0) + (r >= 0 ? 1 : 0);
        if (rank > chosenRank) {
            chosenRank = rank;
            chosen = r;
        }
    }
    if (!chosen)
        return std::nullopt;
    auto convert = [&c](double f1, double f2) { return stationHumidity(f1, f2, c); };
    return pairForResistance(*chosen, c, reference, convert, wanted);
}

} // namespace sim
