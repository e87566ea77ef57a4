// The report program. Started by the station with the flight's base name and
// "*" (end of flight) or "* 100" (100 hPa passed), it writes the profile,
// the TEMP text and the BUFR message beside the flight's files and exits;
// without arguments it prints how it is used.

#include "report_run.h"

#include <QStringList>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    // Every number in the outputs is written with a decimal point.
    std::setlocale(LC_ALL, "C");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty()) {
        std::printf("usage: telegramm BASE. '*'        report for the whole flight (TEMP parts A-D, BUFR)\n"
                    "       telegramm BASE. '* 100'    report up to 100 hPa (parts A and B)\n"
                    "BASE. is the flight's base name as the archive files use it, for example\n"
                    "  /archive/2021/03/5.3.2021-14.7.   (5.3.2021-14.7.crd, .tu, .info)\n"
                    "Writes BASE.profile, BASE.temp and BASE.bufr; the log is BASE.report.log.\n");
        return 0;
    }
    report::RunRequest request;
    if (!report::parseArguments(args, request)) {
        std::fprintf(stderr, "telegramm: the arguments name no flight: %s\n", args.join(QLatin1Char(' ')).toLocal8Bit().constData());
        return 2;
    }
    const report::RunOutcome outcome = report::runReport(request);
    for (const QString &n : outcome.notes)
        std::fprintf(stderr, "telegramm: %s\n", n.toLocal8Bit().constData());
    if (!outcome.ok) {
        std::fprintf(stderr, "telegramm: %s\n", outcome.error.toLocal8Bit().constData());
        return 1;
    }
    for (const QString &w : outcome.written)
        std::printf("%s\n", w.toLocal8Bit().constData());
    return 0;
}
