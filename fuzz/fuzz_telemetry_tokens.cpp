// The token-stream telemetry format (ProcType 2). The input is cut into
// several deliveries at positions taken from the input; the parser keeps its
// state across them, so unless a delivery was abandoned (a temperature below
// -150 or a negative humidity drops the rest of it), the cut stream must end
// in the same values as the whole stream in one delivery.
#include "telemetry_input.h"

namespace {

constexpr int kParserStates[] = {0, 1, 2, 3, 5, 6, 7};

struct Run
{
    TelemetryState state;
    std::optional<QString> temp, hum; // labels as they read at the end
    bool abandoned = false;
};

void feed(Run &run, const QByteArray &delivery, const TelemetryContext &context)
{
    const TelemetryOutput out = parseTokenTelemetry(delivery, run.state, context);
    fuzz::checkTelemetryOutput(out, run.state, context, 0.0);
    const TelemetryState &s = run.state;
    FUZZ_CHECK(std::find(std::begin(kParserStates), std::end(kParserStates), s.tlmParseState)
                   != std::end(kParserStates),
               "parser state %d", s.tlmParseState);
    FUZZ_CHECK(s.tlmTempText.size() <= kMaxTelemetryTokenLength && s.tlmHumText.size() <= kMaxTelemetryTokenLength,
               "token grew to %d/%d characters", int(s.tlmTempText.size()), int(s.tlmHumText.size()));
    if (out.calcTempText)
        run.temp = out.calcTempText;
    if (out.calcHumText)
        run.hum = out.calcHumText;
    if (fuzz::mentions(out.logLines, "temperature incorrect") || s.sondeHumidity < 0)
        run.abandoned = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const TelemetryContext context = fuzz::telemetryContext(provider);
    const std::vector<fuzz::Delivery> deliveries = fuzz::splitIntoDeliveries(provider);

    Run cut;
    QByteArray whole;
    for (const fuzz::Delivery &d : deliveries) {
        feed(cut, d.bytes(), context);
        whole.append(d.data(), d.size());
    }
    Run once;
    const fuzz::Delivery all(whole.constData(), static_cast<size_t>(whole.size()));
    feed(once, all.bytes(), context);

    if (cut.abandoned || once.abandoned)
        return 0;
    FUZZ_CHECK(cut.state.tlmParseState == once.state.tlmParseState, "state %d cut, %d whole",
               cut.state.tlmParseState, once.state.tlmParseState);
    FUZZ_CHECK(cut.state.tlmTempText == once.state.tlmTempText && cut.state.tlmHumText == once.state.tlmHumText,
               "partial tokens differ");
    FUZZ_CHECK(cut.temp == once.temp, "temperature label %s cut, %s whole", qPrintable(cut.temp.value_or("-")),
               qPrintable(once.temp.value_or("-")));
    FUZZ_CHECK(cut.hum == once.hum, "humidity label %s cut, %s whole", qPrintable(cut.hum.value_or("-")),
               qPrintable(once.hum.value_or("-")));
    FUZZ_CHECK(cut.state.sondeTemperature == once.state.sondeTemperature
                   && cut.state.sondeHumidity == once.state.sondeHumidity
                   && cut.state.lastHumidity == once.state.lastHumidity,
               "values differ");
    return 0;
}
