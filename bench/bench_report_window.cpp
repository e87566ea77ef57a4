// The report window on a three-hour flight: opening it (files read, sounding,
// messages, plots and table filled) and the recomputation after a
// quality-control mark, each until the window shows the result.
//
//   build/bench/bench_report_window      (offscreen unless QT_QPA_PLATFORM is set)

#include "report_window.h"
#include "synthetic_flight.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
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
        if (!w.openFlight(flight().written.base) || !waitForResult(w)) {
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
    if (!w.openFlight(flight().written.base) || !waitForResult(w)) {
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
