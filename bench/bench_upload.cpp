// The upload form against the length of the flight's coordinate text: the
// cost of encoding it once, as the uploader's thread now does it and as the
// window's thread did it before (the earlier encoder, kept here as the
// reference), and what a postForm() call still costs the window's thread.

#include "flight/request_manager.h"
#include "flight/upload_form.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// The coordinate text after `lines` steps: "t\tr\taz\tel\n" as the archive
// writes it.
QString coordinateText(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%.2f\t%.2f\t%.5f\t%.5f\n", i * 1.1, 250.0 + i * 6.3, 1.5708 + i * 1e-5,
                      0.02 + i * 2e-5);
        text += QLatin1String(line);
    }
    return text;
}

QMap<QString, QString> exampleForm(int lines)
{
    StationRecord station;
    station.index = QStringLiteral("26063");
    station.altitude = QStringLiteral("4");
    station.latitude = QStringLiteral("+59.97");
    station.longitude = QStringLiteral("30.30");
    return uploadForm(coordinateText(lines), station);
}

// The encoder as it was: the UTF-8 copy first, then a test per byte, "+" kept.
bool keptBefore(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case ':': case '@': case '/': case '?':
        return true;
    default:
        return false;
    }
}

QByteArray encodeBefore(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptBefore(c)) {
            encoded.append(ch);
        } else {
            encoded.append('%');
            encoded.append(hex[c >> 4]);
            encoded.append(hex[c & 0x0F]);
        }
    }
    return encoded;
}

QByteArray encodeFormBefore(const QMap<QString, QString> &form)
{
    QByteArray body;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        if (!body.isEmpty())
            body.append('&');
        body += encodeBefore(it.key());
        body.append('=');
        body += encodeBefore(it.value());
    }
    return body;
}

void lineCounts(benchmark::internal::Benchmark *b)
{
    for (const int lines : {600, 1000, 2000, 5000, 11000})
        b->Arg(lines);
}

// One pass with the table, in the uploader's thread.
void BM_UploadEncode(benchmark::State &state)
{
    const QMap<QString, QString> form = exampleForm(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeUploadForm(form));
    state.SetBytesProcessed(state.iterations() * form.value(QStringLiteral("content")).size());
}
BENCHMARK(BM_UploadEncode)->Apply(lineCounts)->Unit(benchmark::kMicrosecond);

// The encoder as it ran on the window's thread before.
void BM_UploadEncodeBefore(benchmark::State &state)
{
    const QMap<QString, QString> form = exampleForm(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeFormBefore(form));
    state.SetBytesProcessed(state.iterations() * form.value(QStringLiteral("content")).size());
}
BENCHMARK(BM_UploadEncodeBefore)->Apply(lineCounts)->Unit(benchmark::kMicrosecond);

// What postForm() costs the window's thread: the uploader's thread is not
// running, so the queued sends wait (and are dropped with the uploader every
// few hundred calls, outside the timing).
void BM_PostFormWindowThread(benchmark::State &state)
{
    const QMap<QString, QString> form = exampleForm(int(state.range(0)));
    const QUrl url = dataServerUrl(QStringLiteral("127.0.0.1"), 80, QString::fromLatin1(kCoordUploadPath));
    QThread idle; // never started
    auto uploader = std::make_unique<RequestManager>();
    uploader->moveToThread(&idle);
    int calls = 0;
    for (auto _ : state) {
        uploader->postForm(url, form);
        if (++calls % 256 == 0) {
            state.PauseTiming();
            uploader.reset(new RequestManager);
            uploader->moveToThread(&idle);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PostFormWindowThread)->Apply(lineCounts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // postForm() traces to standard output: the figures go to standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
