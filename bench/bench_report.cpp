// The whole report for a three-hour flight: reading the files, the profile,
// the levels, TEMP and BUFR, as the program does it at the end of a flight.
//
//   build/bench/bench_report

#include "report_run.h"
#include "synthetic_flight.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct ThreeHourFlight
{
    QTemporaryDir dir;
    synthetic::Written written;
    ThreeHourFlight()
    {
        synthetic::Flight f;
        f.ascentRate = 2.85; // 31 km in three hours
        f.topHeight = 31000;
        f.humidity = 60;
        written = synthetic::write(f, dir.path(), true);
    }
};

const ThreeHourFlight &flight()
{
    static ThreeHourFlight f;
    return f;
}

void BM_ReportThreeHourFlight(benchmark::State &state)
{
    report::RunRequest request;
    request.baseName = flight().written.base;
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
