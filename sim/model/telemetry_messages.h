#pragma once
// The telemetry service's wire: the sonde coefficient message the station
// sends, the three telemetry formats, and the frequencies that make the
// station's conversion give back a wanted temperature or humidity.

#include <array>
#include <optional>
#include <string_view>

#include <QByteArray>

namespace sim {

// Calibration coefficients in the station's order.
struct Coefficients {
    double a = 0, b = 0, c = 0, r1 = 0, r2 = 0, k = 0, n = 0, m = 0;

    // Each text read the way the station reads a value field: not a number
    // gives 0.
    static Coefficients fromTexts(const std::array<QByteArray, 8> &texts);
};

// "<length><text>" for A, B, C, R1, R2, K, N, M, then "0". Lengths of ten
// or more make the split ambiguous, so the split chosen is the one that uses
// the whole line and, preferably, gives numbers for every text.
std::optional<std::array<QByteArray, 8>> decodeCoefficientMessage(std::string_view line);
QByteArray encodeCoefficientMessage(const std::array<QByteArray, 8> &texts);

enum class TelemetryFormat { Frequency = 0, TaggedText = 1, TokenStream = 2 };

// The eight-character frequency field: fixed point, as many decimals as fit.
constexpr int kFrequencyFieldWidth = 8;
constexpr double kReferenceFrequency = 30000.0;

// Kind character, reference frequency, measured frequency, line feed.
QByteArray encodeFrequencyMessage(char kind, double reference, double measured);
// "T1 <t> \0H1 <u> \0": the station drops the character before each zero.
QByteArray encodeTaggedText(double temperature, double humidity);
// "T1 <t> H1 <u> " and a line feed; every number ends with a blank.
QByteArray encodeTokenStream(double temperature, double humidity);

struct FrequencyPair {
    double reference = 0; // the values exactly as the text carries them
    double measured = 0;
    QByteArray referenceText;
    QByteArray measuredText;
};

// The station's conversions as the simulator reproduces them (single
// precision resistance, double precision formula).
double stationTemperature(double f1, double f2, const Coefficients &c);
double stationHumidity(double f1, double f2, const Coefficients &c);

// Frequencies for which the station computes (as near as the eight-digit
// texts allow) the wanted value. Empty when no frequencies can give it.
std::optional<FrequencyPair> temperatureFrequencies(double celsius, const Coefficients &c,
                                                    double reference = kReferenceFrequency);
std::optional<FrequencyPair> humidityFrequencies(double percent, const Coefficients &c,
                                                 double reference = kReferenceFrequency);

} // namespace sim
