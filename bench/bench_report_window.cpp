// The report window on a three-hour flight: opening it (files read, sounding,
// messages, plots and table filled) and the recomputation after a
// quality-control mark, each until the window shows the result.
//
//   build/bench/bench_report_window      (offscreen unless QT_QPA_PLATFORM is set)

#include "report_window.h"
#include "three_hour_flight.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Runs the event loop until the window has its result (at most 30 s).
bool waitForResult(report::ReportWindow &w)
{
    if (!w.isBusy())
        return true;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&w, &report::ReportWindow::recomputed, &loop, [&](bool result) {
        if (!w.isBusy()) {
            ok = result;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

void BM_OpenThreeHourFlight(benchmark::State &state)
{
    for (auto _ : state) {
        report::ReportWindow w;
        if (!w.openFlight(bench::threeHourFlightBase()) || !waitForResult(w)) {
            state.SkipWithError("the flight did not open");
            return;
        }
        state.counters["levels"] = static_cast<double>(w.products().profile.levels.size());
    }
}
BENCHMARK(BM_OpenThreeHourFlight)->Unit(benchmark::kMillisecond);

void BM_RecomputeAfterMark(benchmark::State &state)
{
    report::ReportWindow w;
    if (!w.openFlight(bench::threeHourFlightBase()) || !waitForResult(w)) {
        state.SkipWithError("the flight did not open");
        return;
    }
    bool marked = false;
    for (auto _ : state) {
        if (marked)
            w.removeMark(0);
        else
            w.addMark({report::QcQuantity::Temperature, 2000, 2300});
        marked = !marked;
        if (!waitForResult(w)) {
            state.SkipWithError("no result after the mark");
            return;
        }
    }
}
BENCHMARK(BM_RecomputeAfterMark)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
