#include "flight/meteo.h"

#include "core/c_format.h"
#include "flight/flight_numbers.h"

#include <cmath>

namespace {

constexpr int kMeteoHistoryLength = 3;

// The bridge resistance seen by the sonde, in single precision exactly as the
// calibration was made: ((R1 / f2) * f1) - R2.
float bridgeResistance(float f1, float f2, float r1, float r2)
{
    const float ratio = r1 / f2;
    const float scaled = ratio * f1;
    return scaled - r2;
}

bool allPairsWithin(const QList<float> &values, float tolerance)
{
    return std::fabs(values[0] - values[1]) < tolerance
        && std::fabs(values[1] - values[2]) < tolerance
        && std::fabs(values[0] - values[2]) < tolerance;
}

} // namespace

SondeCoefficients sondeCoefficientsFromTexts(const QString &a, const QString &b, const QString &c,
                                             const QString &r1, const QString &r2, const QString &k,
                                             const QString &n, const QString &m)
{
    SondeCoefficients coefficients;
    coefficients.A = static_cast<float>(flight::labelNumberOr0(a));
    coefficients.B = static_cast<float>(flight::labelNumberOr0(b));
    coefficients.C = static_cast<float>(flight::labelNumberOr0(c));
    coefficients.R1 = static_cast<float>(flight::labelNumberOr0(r1));
    coefficients.R2 = static_cast<float>(flight::labelNumberOr0(r2));
    coefficients.K = static_cast<float>(flight::labelNumberOr0(k));
    coefficients.N = static_cast<float>(flight::labelNumberOr0(n));
    coefficients.M = static_cast<float>(flight::labelNumberOr0(m));
    return coefficients;
}

double temperatureFromFrequencies(float f1, float f2, float r1, float r2, float a, float b, float c)
{
    const float r = bridgeResistance(f1, f2, r1, r2);
    if (r <= 0.0f)
        return 0.0;
    const float relative = r / a;
    const double t = b / (std::log(1000.0) + std::log(static_cast<double>(relative))) - c - 273.15;
    // Written so that NaN (zero frequencies, zero coefficients) also fails.
    if (!(t > -273.0 && t < 200.0))
        return 0.0;
    return t;
}

double humidityFromFrequencies(float f1, float f2, float r1, float r2, float k, float n, float m)
{
    const double r = bridgeResistance(f1, f2, r1, r2);
    double u = k + n * r + m * r * r;
    if (u > 100.0)
        u = 100.0;
    // Also catches NaN from zero frequencies: the result stays inside 3...100.
    if (!(u >= 3.0))
        u = 3.0;
    return u;
}

PressureStep pressureStep(float height, float temperature, float humidity, float pressurePrev,
                          float heightPrev)
{
    PressureStep step;
    const float saturation =
        static_cast<float>(6.1078 * std::exp(17.2695 * temperature / (temperature + 237.3)));
    step.vapourPressure = saturation * humidity;
    const double m = 0.00378 * step.vapourPressure;
    const double p = m + (pressurePrev - m)
                             * std::exp(-0.0341632 * (height - heightPrev) / (temperature + 273.15));
    step.pressure = static_cast<float>(p);
    step.valid = step.pressure > 0.0f && step.pressure < 2000.0f;
    if (step.valid) {
        step.labelText = cFormat("%.0f", static_cast<double>(step.pressure));
        double shown = 0;
        step.showsBelow80 = flight::labelNumber(QString::fromLatin1(step.labelText), shown) && shown < 80.0;
    } else {
        step.labelText = QByteArrayLiteral("//////");
    }
    return step;
}

bool pressureStepFromLabels(const QString &heightText, const QString &tempText,
                            const QString &humText, float lastHumidity, float pressurePrev,
                            float heightPrev, PressureStep &result)
{
    double height = 0;
    double temperature = 0;
    if (!flight::labelNumber(heightText, height) || !flight::labelNumber(tempText, temperature))
        return false;
    double humidity = 0;
    if (!flight::labelNumber(humText, humidity))
        humidity = lastHumidity;
    result = pressureStep(static_cast<float>(height), static_cast<float>(temperature),
                          static_cast<float>(humidity), pressurePrev, heightPrev);
    return true;
}

void pushMeteoHistory(QList<float> &history, float value)
{
    history.append(value);
    while (history.size() > kMeteoHistoryLength)
        history.removeFirst();
}

bool telemetryStuck(const QList<float> &tempHistory, const QList<float> &humHistory)
{
    if (tempHistory.size() < kMeteoHistoryLength || humHistory.size() < kMeteoHistoryLength)
        return false;
    return allPairsWithin(tempHistory, 0.001f) && allPairsWithin(humHistory, 0.01f);
}

MeteoStep meteoStep(qint32 elapsedMs, const QString &tempText, const QString &humText,
                    float lastHumidity, double exactTemperature, double exactHumidity,
                    QList<float> &tempHistory, QList<float> &humHistory)
{
    MeteoStep step;
    step.time = static_cast<float>(elapsedMs) / 1000.0f;
    if (step.time == 0.0f)
        return step;
    double temperature = 0;
    if (!flight::labelNumber(tempText, temperature))
        return step;
    step.rawTemperature = static_cast<float>(temperature);
    pushMeteoHistory(tempHistory, static_cast<float>(exactTemperature));

    double humidity = 0;
    const bool humidityShown = flight::labelNumber(humText, humidity);
    step.rawHumidity = humidityShown ? static_cast<float>(humidity) : 0.0f;
    pushMeteoHistory(humHistory, humidityShown ? static_cast<float>(exactHumidity) : 0.0f);
    const float usedHumidity = humidityShown ? step.rawHumidity : lastHumidity;
    if (usedHumidity == kMissingMeteoValue)
        return step;

    step.write = true;
    step.temperature = step.rawTemperature;
    step.humidity = usedHumidity;
    if (telemetryStuck(tempHistory, humHistory)) {
        step.temperature = kMissingMeteoValue;
        step.humidity = kMissingMeteoValue;
    }
    return step;
}

TelemetryTimeout telemetryTimeoutStep(int &telemetryAge, bool &telemetryAlive)
{
    TelemetryTimeout timeout;
    ++telemetryAge;
    if (telemetryAge > kTelemetryTimeoutCycles) {
        timeout.expired = true;
        timeout.logLoss = telemetryAlive;
        telemetryAlive = false;
    }
    if (telemetryAge > kTelemetryAgeCap)
        telemetryAge = kTelemetryAgeCap;
    return timeout;
}
