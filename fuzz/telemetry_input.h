#pragma once

// What the telemetry targets share: the station context of a run taken from
// the end of the input, and the checks every parser's output must pass.

#include "fuzz_support.h"

#include "flight/telemetry_parsers.h"

#include <cmath>

namespace fuzz {

inline TelemetryContext telemetryContext(FuzzedDataProvider &provider)
{
    TelemetryContext context;
    context.inFlight = provider.ConsumeBool();
    context.elapsedMs = provider.ConsumeIntegral<qint32>();
    SondeCoefficients &k = context.coefficients;
    switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: // a cool sonde: 1000 Hz frequencies give -56 degrees and 60 %
        k.R1 = 100, k.R2 = 0, k.A = 100, k.B = 1500, k.C = 0, k.K = 10, k.N = 0.5f, k.M = 0;
        break;
    case 1: // coefficients of the example settings
        k.A = 1.2f, k.B = 2.3f, k.C = 3.4f, k.R1 = 4.5f, k.R2 = 5.6f, k.K = 6.7f, k.N = 7.8f, k.M = 8.9f;
        break;
    case 2: // never entered: every label reads 0
        break;
    default: // whatever a settings file or the operator may have typed
        for (float *v : {&k.A, &k.B, &k.C, &k.R1, &k.R2, &k.K, &k.N, &k.M})
            *v = provider.ConsumeFloatingPoint<float>();
        break;
    }
    return context;
}

inline double labelValue(const std::optional<QString> &text)
{
    bool ok = false;
    const double v = text->toDouble(&ok);
    FUZZ_CHECK(ok, "label text '%s' is no number", qPrintable(*text));
    return v;
}

// Checks common to the three formats; humidity labels lie in
// [lowestHumidity, 100].
inline void checkTelemetryOutput(const TelemetryOutput &out, const TelemetryState &state,
                                 const TelemetryContext &context, double lowestHumidity)
{
    if (out.calcTempText) {
        const double t = labelValue(out.calcTempText);
        FUZZ_CHECK(std::isfinite(t) && t >= -150.0, "temperature %f shown", t);
    }
    if (out.calcHumText) {
        const double u = labelValue(out.calcHumText);
        FUZZ_CHECK(u >= lowestHumidity && u <= 100.0, "humidity %f shown", u);
    }
    if (out.meteoPoint) {
        FUZZ_CHECK(context.inFlight, "meteo point on the ground");
        FUZZ_CHECK(std::isfinite(out.meteoPoint->temperature), "non-finite meteo point");
    }
    FUZZ_CHECK(std::isfinite(state.sondeTemperature) && std::isfinite(state.sondeHumidity),
               "non-finite telemetry state");
    for (const QByteArray &line : out.logLines)
        FUZZ_CHECK(line.endsWith('\n'), "log line without its line end");
}

inline bool mentions(const QByteArrayList &lines, const char *text)
{
    for (const QByteArray &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace fuzz
