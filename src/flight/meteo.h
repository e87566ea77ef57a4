#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Meteorological conversions of the flight: temperature and humidity from the
// sonde's measurement frequencies, the pressure step and the meteo-file step
// with its stuck-telemetry check.

// Marks a missing telemetry value in files, comparisons and meteo points.
constexpr float kMissingMeteoValue = 999.9f;

// Sonde calibration coefficients as numbers (label text that is not a number
// counts as 0).
struct SondeCoefficients
{
    float A = 0, B = 0, C = 0, R1 = 0, R2 = 0, K = 0, N = 0, M = 0;
};
SondeCoefficients sondeCoefficientsFromTexts(const QString &a, const QString &b, const QString &c,
                                             const QString &r1, const QString &r2, const QString &k,
                                             const QString &n, const QString &m);

// Temperature in °C; exactly 0 when the resistance is not positive or the
// result is not strictly inside -273...200 (a failed conversion).
double temperatureFromFrequencies(float f1, float f2, float r1, float r2, float a, float b, float c);
// Relative humidity in %, always inside 3...100.
double humidityFromFrequencies(float f1, float f2, float r1, float r2, float k, float n, float m);

// Pressure step: from the height, temperature and humidity of this step and
// the pressure and height of the previous valid step.
struct PressureStep
{
    bool valid = false;       // 0 < pressure < 2000
    float vapourPressure = 0; // saturation vapour pressure (hPa) times humidity (%)
    float pressure = 0;       // hPa
    QByteArray labelText;     // "%.0f" of the pressure, or "//////"
    bool showsBelow80 = false; // the label text reads as a number below 80
};
PressureStep pressureStep(float height, float temperature, float humidity, float pressurePrev,
                          float heightPrev);

// Label inputs of the pressure step: the height and the temperature must be
// numbers (otherwise nothing happens and false is returned); a humidity label
// without a number falls back to `lastHumidity`.
bool pressureStepFromLabels(const QString &heightText, const QString &tempText,
                            const QString &humText, float lastHumidity, float pressurePrev,
                            float heightPrev, PressureStep &result);

// Keeps the last three values of a meteo-step history.
void pushMeteoHistory(QList<float> &history, float value);
// Three identical temperatures (pairwise within 0.001) and humidities (within
// 0.01) mean the telemetry is stuck. The histories hold the values as
// converted from the telemetry, not as rounded for the labels: a frozen sonde
// repeats its frequencies exactly, while a live one in the stratosphere often
// gives three steps of the same tenth.
bool telemetryStuck(const QList<float> &tempHistory, const QList<float> &humHistory);

// Meteo-file step of the main cycle: what the meteo file and the meteo test
// file get. `write` false means no line at all (flight time exactly 0, no
// temperature on the label, or no humidity received yet).
struct MeteoStep
{
    bool write = false;
    float time = 0;        // s
    float temperature = 0; // for the meteo file (999.9 when stuck)
    float humidity = 0;    // for the meteo file (999.9 when stuck)
    float rawTemperature = 0; // for the meteo test file: as on the label
    float rawHumidity = 0;    // as on the label, 0 when the label holds no number
};
// `exactTemperature` and `exactHumidity` are the unrounded values behind the
// two labels, for the stuck check; the lines take the labels' values.
MeteoStep meteoStep(qint32 elapsedMs, const QString &tempText, const QString &humText,
                    float lastHumidity, double exactTemperature, double exactHumidity,
                    QList<float> &tempHistory, QList<float> &humHistory);

// Telemetry time-out of the main cycle, once per cycle.
constexpr int kTelemetryTimeoutCycles = 200;
constexpr int kTelemetryAgeCap = 290;
struct TelemetryTimeout
{
    bool expired = false; // labels go to "/////"
    bool logLoss = false; // "Telemetry timeout\n" is due (once per loss)
};
// Counts the cycle, clears `telemetryAlive` on expiry and caps the age.
TelemetryTimeout telemetryTimeoutStep(int &telemetryAge, bool &telemetryAlive);
