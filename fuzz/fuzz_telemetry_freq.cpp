// The frequency telemetry format (ProcType 0), a run of deliveries with the
// values kept across them: labels in range, at most one meteo point per
// measurement cycle, no late warm temperature in flight.
#include "telemetry_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const TelemetryContext context = fuzz::telemetryContext(provider);
    const std::vector<fuzz::Delivery> deliveries = fuzz::splitIntoDeliveries(provider);

    TelemetryState state;
    int pointsThisCycle = 0;
    for (const fuzz::Delivery &d : deliveries) {
        const QByteArray bytes = d.bytes();
        const TelemetryOutput out = parseFrequencyTelemetry(bytes, state, context);
        fuzz::checkTelemetryOutput(out, state, context, 3.0);
        if (out.calcTempText) {
            const double t = fuzz::labelValue(out.calcTempText);
            FUZZ_CHECK(t <= 200.0, "temperature %f beyond the conversion's range", t);
            if (context.inFlight && context.elapsedMs / 1000 > 1000)
                FUZZ_CHECK(t <= 0.0, "warm temperature %f late in flight", t);
        }
        if (d.size() > 0 && bytes.at(0) == '1')
            pointsThisCycle = 0;
        if (out.meteoPoint)
            ++pointsThisCycle;
        FUZZ_CHECK(pointsThisCycle <= 1, "%d meteo points in one cycle", pointsThisCycle);
        // Frequency labels show the characters received, never more than eight.
        for (const std::optional<QString> *label : {&out.baseFreqText, &out.tempFreqText, &out.humFreqText}) {
            if (*label)
                FUZZ_CHECK((*label)->size() <= 8, "frequency label of %d characters", int((*label)->size()));
        }
    }
    return 0;
}
