// Cost per message of the station's codecs and of the pure steps of the main
// cycle. Built twice: bench_codecs times them, bench_codecs_allocs also counts
// the heap allocations each one makes ("allocs/op").

#include "alloc_count.h"

#include "core/c_format.h"
#include "flight/archive_format.h"
#include "flight/meteo.h"
#include "flight/range_message.h"
#include "flight/telemetry_parsers.h"
#include "flight/wind.h"
#include "tracking/angle_report.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// ---------------------------------------------------------------- inputs

// Angle reports as the angle service sends them: the beam left and right of
// the antenna, low and high elevations, marker on and off.
const std::array<QByteArray, 4> kAngleReports = {
    QByteArray("  -30  600 54001680.00 0.12-0.05 1.851"),
    QByteArray("  100  900 10001690.00 0.00 0.00 3.000"),
    QByteArray(" -181 -120215991680.50-0.31 0.07 0.421"),
    QByteArray("    4 2400 72001679.90 0.02-0.01 2.751"),
};

struct ReplyInput
{
    int azimuthCommand;
    int elevationCommand;
    float vangleShift;
    int freqCode;
    AngleReplyFlags flags;
};
// One of each field pattern (signs of the deflection and elevation commands).
const std::array<ReplyInput, 4> kReplies = {{
    {30, 2400, 0.0f, 14800, {false, true, true, false, false}},
    {-30, 2400, 0.5f, 14800, {true, true, false, false, true}},
    {30, 1500, 0.0f, 14805, {false, false, true, true, false}},
    {-181, 1200, -0.25f, 14799, {true, false, false, true, true}},
}};

// A whole range message: six characters of range and 400 echo samples with a
// peak around the sonde's position in the window.
QByteArray fullRangeMessage(int range)
{
    QByteArray message = QByteArray::number(range).rightJustified(kRangeTextLength, '0');
    message.reserve(kRangeMessageMaxLength);
    for (int i = 0; i < kRangeProfileSamples; ++i) {
        const double d = (i - 200) / 12.0;
        const qint32 sample = static_cast<qint32>(50 + 4000 * std::exp(-d * d) + (i * 37 % 23));
        char bytes[4];
        for (int b = 0; b < 4; ++b)
            bytes[b] = static_cast<char>((static_cast<quint32>(sample) >> (8 * b)) & 0xff);
        message.append(bytes, 4);
    }
    return message;
}

// Telemetry coefficients that turn frequencies near 1000 into plausible
// temperatures and humidities.
SondeCoefficients telemetryCoefficients()
{
    SondeCoefficients k;
    k.R1 = 100;
    k.R2 = 0;
    k.A = 100;
    k.B = 1500;
    k.C = 0;
    k.K = 10;
    k.N = 0.5f;
    return k;
}

TelemetryContext flightContext(qint32 elapsedMs)
{
    TelemetryContext c;
    c.inFlight = true;
    c.elapsedMs = elapsedMs;
    c.coefficients = telemetryCoefficients();
    return c;
}

// One frequency-format cycle: temperature, humidity, second temperature.
const std::array<QByteArray, 3> kFrequencyMessages = {
    QByteArray("1  1003.2  1000.0"),
    QByteArray("H  1000.0  1012.7"),
    QByteArray("2  1001.8  1000.0"),
};
const std::array<QByteArray, 2> kTaggedMessages = {
    QByteArray("T1 -12.5x\0H1 45.0x\0", 20),
    QByteArray("T1 -12.6x\0H1 44.8x\0", 20),
};
// The token stream arrives in pieces that cut tokens apart.
const std::array<QByteArray, 3> kTokenDeliveries = {
    QByteArray("T1 -12.5 H1 4"),
    QByteArray("5.0 T1 -12.6 H"),
    QByteArray("1 44.8 "),
};

const std::array<QByteArray, 3> &telemetryMessages(int procType, int *count)
{
    static const std::array<QByteArray, 3> tagged = {kTaggedMessages[0], kTaggedMessages[1], kTaggedMessages[0]};
    *count = 3;
    switch (telemetryFormatForProcType(procType)) {
    case TelemetryFormat::TaggedText:
        return tagged;
    case TelemetryFormat::TokenStream:
        return kTokenDeliveries;
    case TelemetryFormat::Frequency:
        break;
    }
    return kFrequencyMessages;
}

// Label texts of a flight as the main window shows them.
QString label(const char *format, double value)
{
    return QString::fromLatin1(cFormat(format, value));
}

// ---------------------------------------------------------------- angle link

void BM_AngleReportParse(benchmark::State &state)
{
    bench::AllocationsPerIteration allocs(state);
    std::size_t i = 0;
    for (auto _ : state) {
        const AngleReport r = parseAngleReport(kAngleReports[i++ % kAngleReports.size()], 12.5f, 0.25f);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AngleReportParse);

void BM_AngleReplyFormat(benchmark::State &state)
{
    bench::AllocationsPerIteration allocs(state);
    std::size_t i = 0;
    for (auto _ : state) {
        const ReplyInput &in = kReplies[i++ % kReplies.size()];
        const QByteArray reply = formatAngleReply(in.azimuthCommand, in.elevationCommand, in.vangleShift,
                                                  in.freqCode, in.flags);
        benchmark::DoNotOptimize(reply.constData());
    }
}
BENCHMARK(BM_AngleReplyFormat);

// The pure part of one angle exchange: the report read, the reply written.
void BM_AngleExchange(benchmark::State &state)
{
    bench::AllocationsPerIteration allocs(state);
    std::size_t i = 0;
    AngleReplyFlags flags;
    flags.lock = true;
    flags.pll = true;
    for (auto _ : state) {
        const AngleReport r = parseAngleReport(kAngleReports[i++ % kAngleReports.size()], 12.5f, 0.25f);
        const QByteArray reply = formatAngleReply(r.deflectionArcMinutes, r.elevationArcMinutes, 0.25f,
                                                  freqCodeFromMegahertz(r.upc.frequency), flags);
        benchmark::DoNotOptimize(reply.constData());
    }
}
BENCHMARK(BM_AngleExchange);

void BM_StateLineFormat(benchmark::State &state)
{
    bench::AllocationsPerIteration allocs(state);
    StateLineValues v;
    v.range = QStringLiteral("12345");
    v.azimuth = QStringLiteral("89.5");
    v.elevation = QStringLiteral("40");
    v.pllOn = true;
    v.lock = true;
    v.levelValue = 1.85f;
    v.window = 74;
    v.frequency = 1680.0;
    v.trackingMode = 1;
    v.height = QStringLiteral("8123");
    v.azimuthError = 0.12;
    v.elevationError = -0.05;
    for (auto _ : state) {
        const QByteArray line = formatStateLine(v);
        benchmark::DoNotOptimize(line.constData());
    }
}
BENCHMARK(BM_StateLineFormat);

// ---------------------------------------------------------------- range link

void BM_RangeMessageParse(benchmark::State &state)
{
    const QByteArray message = fullRangeMessage(12345);
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const RangeMessage m = parseRangeMessage(message);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
BENCHMARK(BM_RangeMessageParse);

void BM_RangeProfileCopy(benchmark::State &state)
{
    const QByteArray message = fullRangeMessage(12345);
    const RangeMessage m = parseRangeMessage(message);
    double profileY[kRangeProfileSamples] = {};
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(copyRangeProfile(m, profileY));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RangeProfileCopy);

void BM_RangeFilter(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    MedianFilter median;
    float filtered = 12000;
    const float tau = 0.3f;
    float range = 12000;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        range += 3.5f;
        filtered = filterRange(type, filtered, range, tau, median);
        benchmark::DoNotOptimize(filtered);
    }
}
BENCHMARK(BM_RangeFilter)->ArgName("type")->Arg(RangeFilterNone)->Arg(RangeFilterExponential)->Arg(RangeFilterMedian);

void BM_RangeWindowFollow(benchmark::State &state)
{
    RecentRanges recent;
    int window = 74;
    int range = 12000;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        range += 4;
        recent.store(range);
        const std::optional<int> next = followRangeWindow(range, window, 0.5, 10, recent.consistent(false));
        if (next)
            window = *next;
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_RangeWindowFollow);

void BM_SondeHeight(benchmark::State &state)
{
    double range = 12000;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        range += 4;
        benchmark::DoNotOptimize(sondeHeight(140.0f, range, 35.25));
    }
}
BENCHMARK(BM_SondeHeight);

void BM_HeightLabelText(benchmark::State &state)
{
    float height = 8000;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        height += 0.5f;
        const QString text = heightLabelText(true, height, 140.0f);
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_HeightLabelText);

void BM_RangeWindowCommand(benchmark::State &state)
{
    int window = 0;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const QByteArray command = formatRangeWindowCommand(false, window++ & 4095);
        benchmark::DoNotOptimize(command.constData());
    }
}
BENCHMARK(BM_RangeWindowCommand);

// The pure work of one range message end to end: parse, echo profile copy,
// median filter, the automatic window follow, the height and its label text.
void BM_RangeMessageCycle(benchmark::State &state)
{
    const QByteArray message = fullRangeMessage(12345);
    double profileY[kRangeProfileSamples] = {};
    MedianFilter median;
    RecentRanges recent;
    float filtered = 0;
    int window = 74;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const RangeMessage m = parseRangeMessage(message);
        copyRangeProfile(m, profileY);
        if (isUsableRange(m.range)) {
            filtered = filterRange(RangeFilterMedian, filtered, static_cast<float>(m.range), 0.3f, median);
            recent.store(static_cast<int>(filtered));
            if (const std::optional<int> next =
                    followRangeWindow(static_cast<int>(filtered), window, 0.5, 10, recent.consistent(false)))
                window = *next;
        }
        const float h = sondeHeight(140.0f, filtered, 35.25);
        const QString text = heightLabelText(true, h, 140.0f);
        benchmark::DoNotOptimize(text.constData());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RangeMessageCycle);

// ---------------------------------------------------------------- telemetry

void BM_Telemetry(benchmark::State &state)
{
    const int procType = static_cast<int>(state.range(0));
    int count = 0;
    const std::array<QByteArray, 3> &messages = telemetryMessages(procType, &count);
    TelemetryState telemetry;
    qint32 elapsedMs = 600000;
    std::size_t i = 0;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        elapsedMs += 333;
        const TelemetryOutput out =
            parseTelemetry(procType, messages[i++ % static_cast<std::size_t>(count)], telemetry, flightContext(elapsedMs));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Telemetry)->ArgName("procType")->Arg(0)->Arg(1)->Arg(2);

// ---------------------------------------------------------------- main cycle

// Most cycles only read the height and find the interval not over (0); one in
// about three hundred computes the speed (1).
void BM_VerticalSpeedStep(benchmark::State &state)
{
    const bool computes = state.range(0) != 0;
    VerticalSpeedState vs;
    const QString heightText = QStringLiteral("8123");
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const VerticalSpeedStep step =
            verticalSpeedStep(vs, heightText, computes ? 31000 : 12000, false, 90000, false);
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_VerticalSpeedStep)->ArgName("computes")->Arg(0)->Arg(1);

// Label texts of profile steps one second apart in a steady ascent.
struct ProfileFlight
{
    explicit ProfileFlight(int steps)
    {
        inputs.resize(steps);
        for (int i = 0; i < steps; ++i) {
            FlightProfiles::StepInputs &in = inputs[i];
            const double t = 120.0 + i;                    // s since launch
            const double height = 140.0 + 5.0 * t;         // 5 m/s
            const double azimuth = std::fmod(40.0 + 0.01 * t + 0.3 * std::sin(i * 0.7), 360.0);
            const double distance = height * 1.6 + 3.0 * std::sin(i * 1.3);
            in.elapsedMs = static_cast<qint32>(t * 1000);
            in.heightText = label("%.0f", height);
            in.tempText = label("%.1f", 15.0 - 0.0065 * height);
            in.humText = label("%.1f", 80.0 - 0.002 * height);
            in.distText = label("%.0f", distance);
            in.elevationText = label("%.2f", std::asin(height / distance) * kRadiansToDegrees);
            in.azimuthText = label("%.2f", azimuth);
            in.launchDistance = 30;
            in.launchAzimuthDegrees = 40;
            in.launchElevationDegrees = 1;
        }
    }
    QVector<FlightProfiles::StepInputs> inputs;
};

void BM_ProfileStep(benchmark::State &state)
{
    // The arrays hold 40000 entries: restart them (untimed) before they fill,
    // so that every timed step is a full step with its wind computation.
    constexpr int kSteps = 20000;
    static const ProfileFlight flight(kSteps);
    auto profiles = std::make_unique<FlightProfiles>();
    profiles->setSurfacePoints(15, 80, 140);
    int i = 0;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        if (i == kSteps) {
            allocs.untimed([&] {
                profiles = std::make_unique<FlightProfiles>();
                profiles->setSurfacePoints(15, 80, 140);
            });
            i = 0;
        }
        const FlightProfiles::StepResult r = profiles->profileStep(flight.inputs[i++]);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ProfileStep);

void BM_MeteoStep(benchmark::State &state)
{
    const std::array<QString, 4> temps = {QStringLiteral("-12.5"), QStringLiteral("-12.6"), QStringLiteral("-12.6"),
                                          QStringLiteral("-12.7")};
    const std::array<QString, 4> hums = {QStringLiteral("45.0"), QStringLiteral("44.9"), QStringLiteral("44.7"),
                                         QStringLiteral("44.8")};
    // The unrounded values behind the labels, as the telemetry converted them.
    const std::array<double, 4> exactTemps = {-12.5123, -12.5987, -12.6031, -12.6876};
    const std::array<double, 4> exactHums = {45.012, 44.934, 44.712, 44.798};
    QList<float> tempHistory;
    QList<float> humHistory;
    qint32 elapsedMs = 600000;
    std::size_t i = 0;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        elapsedMs += 100;
        const std::size_t k = i++ % temps.size();
        const MeteoStep step = meteoStep(elapsedMs, temps[k], hums[k], 45.0f, exactTemps[k], exactHums[k], tempHistory,
                                         humHistory);
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_MeteoStep);

void BM_PressureStep(benchmark::State &state)
{
    float pressurePrev = 1013;
    float heightPrev = 140;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const float height = heightPrev + 0.5f;
        const PressureStep step = pressureStep(height, -12.5f, 45.0f, pressurePrev, heightPrev);
        benchmark::DoNotOptimize(step);
        // Stay in the lower atmosphere, so the label text keeps its width.
        if (height > 9000) {
            pressurePrev = 1013;
            heightPrev = 140;
        } else {
            pressurePrev = step.pressure;
            heightPrev = height;
        }
    }
}
BENCHMARK(BM_PressureStep);

void BM_PressureStepFromLabels(benchmark::State &state)
{
    const QString height = QStringLiteral("8123");
    const QString temp = QStringLiteral("-40.2");
    const QString hum = QStringLiteral("30.5");
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        PressureStep step;
        benchmark::DoNotOptimize(pressureStepFromLabels(height, temp, hum, 30.5f, 360.0f, 8118.0f, step));
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_PressureStepFromLabels);

void BM_TelemetryTimeoutStep(benchmark::State &state)
{
    int age = 0;
    bool alive = true;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        const TelemetryTimeout t = telemetryTimeoutStep(age, alive);
        benchmark::DoNotOptimize(t);
        if (age > 100)
            age = 0;
    }
}
BENCHMARK(BM_TelemetryTimeoutStep);

// ---------------------------------------------------------------- archive lines

// One archive line per iteration, the flight time advancing a second each.
template <typename Line>
void archiveLines(benchmark::State &state, Line line)
{
    float seconds = 600;
    bench::AllocationsPerIteration allocs(state);
    for (auto _ : state) {
        seconds += 1;
        const QByteArray bytes = line(seconds);
        benchmark::DoNotOptimize(bytes.constData());
    }
}

void BM_CoordFlightLine(benchmark::State &state)
{
    archiveLines(state, [](float seconds) { return coordFlightLineFromDegrees(seconds, 12345.0, 89.5, 40.25); });
}
BENCHMARK(BM_CoordFlightLine);

void BM_MeteoFlightLine(benchmark::State &state)
{
    archiveLines(state, [](float seconds) { return meteoFlightLine(seconds, -12.5f, 45.0f); });
}
BENCHMARK(BM_MeteoFlightLine);

void BM_MeteoTraceLine(benchmark::State &state)
{
    archiveLines(state, [](float seconds) { return meteoTraceLine(seconds, -12.5f, 45.0f); });
}
BENCHMARK(BM_MeteoTraceLine);

void BM_TelemetryLogLine(benchmark::State &state)
{
    archiveLines(state, [](float seconds) { return telemetryLogLine(seconds, 1000.0, 1003.2, 1012.7, 1001.8); });
}
BENCHMARK(BM_TelemetryLogLine);

} // namespace

BENCHMARK_MAIN();
