// The whole report for a three-hour flight: reading the files, the profile,
// the levels, TEMP and BUFR, as the program does it at the end of a flight.
//
//   build/bench/bench_report
//
// "peak_rss_MB" is the process's peak resident memory (getrusage
// ru_maxrss) after the runs: the figure of docs/report.md, "Memory".
//
// With WEXA_BENCH_REPORT_OUT=DIR the products of one run (profile, TEMP,
// BUFR, both bulletins and the self-check's findings), made with a station's
// full settings, are written into DIR first, to compare two builds byte for
// byte (`cmp`).

#include "report_run.h"
#include "three_hour_flight.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

bool writeProducts(const QString &dir)
{
    QTemporaryDir settingsDir;
    const QString settingsPath = settingsDir.filePath(QStringLiteral("telegramm.ini"));
    QFile s(settingsPath);
    if (!s.open(QIODevice::WriteOnly) || s.write(synthetic::settingsText()) < 0)
        return false;
    s.close();
    report::RunRequest request;
    request.baseName = bench::threeHourFlightBase();
    request.zone = QTimeZone::utc();
    QStringList notes;
    request.settings = report::loadReportSettings(settingsPath, notes);
    report::FlightInput input;
    QString error;
    report::ReportProducts products;
    if (!report::readFlight(request, input, notes, error) || !report::makeProducts(input, request, products, error))
        return false;
    const std::pair<const char *, QByteArray> files[] = {
        {"profile", products.profileText},
        {"temp", products.tempText},
        {"bufr", products.bufr},
        {"temp.gts", products.tempBulletins},
        {"bufr.gts", products.bufrFileName.toUtf8() + '\n' + products.bufrBulletin},
        {"check", products.checkFailures.join(QLatin1Char('\n')).toUtf8()},
    };
    QDir().mkpath(dir);
    for (const auto &f : files) {
        QFile out(QDir(dir).filePath(QString::fromLatin1(f.first)));
        if (!out.open(QIODevice::WriteOnly) || out.write(f.second) != f.second.size())
            return false;
    }
    return true;
}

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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}
BENCHMARK(BM_ReportThreeHourFlight)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const QByteArray out = qgetenv("WEXA_BENCH_REPORT_OUT");
    if (!out.isEmpty() && !writeProducts(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "bench_report: the products could not be written into %s\n", out.constData());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
