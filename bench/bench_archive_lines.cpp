// The station's per-line writes: an archive line appended (opened, written
// and closed, as at every coordinate and meteo step) and a journal line
// through the flood fold, with every line written.
#include "app/event_log.h"
#include "app/journal_runs.h"
#include "flight/archive_loss.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ArchiveLineAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.1.2026-9.5.crd"));
    ArchiveLossStreak streak;
    QString text;
    const QByteArray line = "1234.5\t15234\t123.456\t12.345\n";
    writeArchiveLine(streak, path, line, ArchiveWrite::Create);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeArchiveLine(streak, path, line, ArchiveWrite::Append));
}
BENCHMARK(BM_ArchiveLineAppend);

// The texts of an ordinary run: a few state lines that come and go.
void BM_JournalFoldOrdinary(benchmark::State &state)
{
    JournalRuns runs;
    const QByteArray texts[] = {"mode STFLIGHT standard flightmode", "Motor stop", "Telemetry timeout",
                                "Range message whose range is not a number: the main cycle runs on the previous range",
                                "zero temperature reached"};
    qint64 nowMs = 0;
    int i = 0;
    for (auto _ : state) {
        nowMs += 500;
        benchmark::DoNotOptimize(runs.take(texts[i++ % 5], nowMs));
    }
}
BENCHMARK(BM_JournalFoldOrdinary);

// A flood of two alternating lines: everything is counted.
void BM_JournalFoldFlood(benchmark::State &state)
{
    JournalRuns runs;
    const QByteArray texts[] = {"zero temperature 1", "zero temperature 2"};
    qint64 nowMs = 0;
    int i = 0;
    for (auto _ : state) {
        ++nowMs;
        benchmark::DoNotOptimize(runs.take(texts[i++ & 1], nowMs));
    }
}
BENCHMARK(BM_JournalFoldFlood);

} // namespace

BENCHMARK_MAIN();
