// The tagged-text telemetry format (ProcType 1), a run of deliveries.
#include "telemetry_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const TelemetryContext context = fuzz::telemetryContext(provider);
    const std::vector<fuzz::Delivery> deliveries = fuzz::splitIntoDeliveries(provider);

    TelemetryState state;
    for (const fuzz::Delivery &d : deliveries) {
        const TelemetryOutput out = parseTaggedTelemetry(d.bytes(), state, context);
        fuzz::checkTelemetryOutput(out, state, context, 0.0);
        if (d.size() == 0)
            FUZZ_CHECK(!out.calcTempText && !out.calcHumText && !out.meteoPoint, "empty delivery used");
    }
    return 0;
}
