// What the health panel costs: it looks at the station once a second, so the
// time of one refresh is its share of a core per second. Measured: the rules
// alone, the operating-system calls of a snapshot (free space of the archive
// disk, whether the decoder still runs), and a whole refresh of the panel
// with its table repainted, shown and hidden, on the offscreen platform.
#include "app/health_rules.h"
#include "app/platform.h"
#include "ui/font_substitutes.h"
#include "ui/health_panel.h"

#include <QApplication>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

HealthSnapshot sample(qint64 step)
{
    HealthSnapshot s;
    s.inFlight = true;
    const auto link = [step](const char *name, double rate) {
        LinkHealth l;
        l.name = QString::fromLatin1(name);
        l.connected = true;
        l.verified = true;
        l.ageMs = 30 + step % 70; // the texts change every refresh, as in flight
        l.rate = rate - (step % 3) * 0.1;
        l.expectedRate = rate;
        l.yellowAfterMs = 1000;
        l.redAfterMs = 5000;
        return l;
    };
    s.angle = link("angle", 20);
    s.range = link("range", 10);
    s.drive = link("drive", 0);
    s.telemetry = link("telemetry", 1);
    s.decoderConfigured = s.decoderRunning = true;
    s.decoderAgeMs = 1000 * step;
    s.uploadSuccessAgeMs = 500 + step % 1000;
    s.archiveWriteAgeMs = 100 + step % 1000;
    s.freeBytes = 40LL * 1024 * 1024 * 1024 - step * 100;
    return s;
}

void BM_HealthRules(benchmark::State &state)
{
    qint64 step = 0;
    for (auto _ : state) {
        const HealthSnapshot s = sample(++step);
        benchmark::DoNotOptimize(healthRows(s));
        benchmark::DoNotOptimize(activeAlarms(s));
    }
}
BENCHMARK(BM_HealthRules);

void BM_HealthSystemCalls(benchmark::State &state)
{
    QTemporaryDir dir;
    const qint64 pid = ::getpid();
    for (auto _ : state) {
        const QStorageInfo disk(dir.path());
        benchmark::DoNotOptimize(disk.bytesAvailable());
        benchmark::DoNotOptimize(platform::processRunning(pid));
    }
}
BENCHMARK(BM_HealthSystemCalls);

void refreshPanel(benchmark::State &state, bool shown)
{
    qint64 step = 0;
    HealthPanel panel([&step]() { return sample(++step); }, false, nullptr);
    if (shown)
        panel.show();
    QApplication::processEvents();
    for (auto _ : state) {
        panel.refresh();
        if (shown)
            panel.repaint();
    }
}

void BM_HealthPanelRefreshShown(benchmark::State &state) { refreshPanel(state, true); }
BENCHMARK(BM_HealthPanelRefreshShown)->Unit(benchmark::kMicrosecond);

void BM_HealthPanelRefreshHidden(benchmark::State &state) { refreshPanel(state, false); }
BENCHMARK(BM_HealthPanelRefreshHidden)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
