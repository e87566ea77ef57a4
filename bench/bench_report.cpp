// The whole report for a three-hour flight: reading the files, the profile,
// the levels, TEMP and BUFR, as the program does it at the end of a flight.
//
//   build/bench/bench_report

#include "report_run.h"
#include "three_hour_flight.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReportThreeHourFlight(benchmark::State &state)
{
    report::RunRequest request;
    request.baseName = bench::threeHourFlightBase();
    request.zone = QTimeZone::utc();
    size_t levels = 0;
    for (auto _ : state) {
        report::FlightInput input;
        QStringList notes;
        QString error;
        report::ReportProducts products;
        if (!report::readFlight(request, input, notes, error) || !report::makeProducts(input, request, products, error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return;
        }
        levels = products.profile.levels.size();
        benchmark::DoNotOptimize(products.bufr.data());
    }
    state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_ReportThreeHourFlight)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
