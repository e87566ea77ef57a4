// The report program. Started by the station with the flight's base name and
// "*" (end of flight) or "* 100" (100 hPa passed), it first writes the
// profile, the TEMP text and the BUFR message beside the flight's files, as
// it does without a window; then, when there is a display, it opens its
// window on that flight for review. Started without a flight (the station's
// button) it opens the list of the archive's flights.
//
// No window is opened, and the program exits once the files are written, when
//   --no-window is given, or WEXA_REPORT_NO_WINDOW is set (not empty), or
//   there is no display: QT_QPA_PLATFORM is "offscreen" or "minimal", or it is
//   unset and neither DISPLAY nor WAYLAND_DISPLAY is.
// The station ends the program at its next offer; by then the files are
// written and every quality-control mark is already stored.
//
// WEXA_SCREENSHOT=<file.png> saves a picture of the window once the
// flight's sounding is shown (WEXA_SCREENSHOT_DELAY seconds later, default
// 1), for the documentation; the window stays open.

#include "flight_list.h"
#include "report_run.h"
#include "report_window.h"
#include "ui/font_substitutes.h"

#include "spool.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include <clocale>
#include <cstdio>

namespace {

bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    if (!platform.isEmpty())
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void scheduleScreenshot(report::ReportWindow *window)
{
    const QString file = qEnvironmentVariable("WEXA_SCREENSHOT");
    if (file.isEmpty())
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("WEXA_SCREENSHOT_DELAY", &ok);
    if (!ok || delay < 0)
        delay = 1;
    auto take = [window, file, delay] {
        QTimer::singleShot(delay * 1000, window, [window, file] {
            const bool saved = window->grab().save(file);
            std::printf(saved ? "screenshot saved to %s\n" : "screenshot not saved to %s\n", qPrintable(file));
            std::fflush(stdout);
        });
    };
    if (window->flightBaseName().isEmpty() || (!window->isBusy() && window->products().profile.levels.size() > 0)) {
        take();
        return;
    }
    auto *once = new QObject(window);
    QObject::connect(window, &report::ReportWindow::recomputed, once, [once, take] {
        take();
        once->deleteLater();
    });
}

void usage()
{
    std::printf("usage: telegramm [--no-window] BASE. '*'      report for the whole flight (TEMP parts A-D, BUFR)\n"
                "       telegramm [--no-window] BASE. '* 100'  report up to 100 hPa (parts A and B)\n"
                "       telegramm [--no-window] BASE.          the whole flight, as with '*'\n"
                "       telegramm [--archive DIR]              the window's list of flights\n"
                "BASE. is the flight's base name as the archive files use it, for example\n"
                "  /archive/2021/03/5.3.2021-14.7.   (5.3.2021-14.7.crd, .tu, .info; a file of it will do)\n"
                "Writes BASE.profile, BASE.temp and BASE.bufr; the log is BASE.report.log;\n"
                "quality-control marks are read from BASE.qc. Then, with a display, the window opens\n"
                "(not with --no-window or WEXA_REPORT_NO_WINDOW set).\n");
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    bool window = !args.removeAll(QStringLiteral("--no-window")) && qEnvironmentVariableIsEmpty("WEXA_REPORT_NO_WINDOW");
    QString archive;
    const int a = args.indexOf(QStringLiteral("--archive"));
    if (a >= 0 && a + 1 < args.size()) {
        archive = args[a + 1];
        args.erase(args.begin() + a, args.begin() + a + 2);
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        usage();
        return 0;
    }
    window = window && displayAvailable();

    report::RunRequest request;
    bool haveFlight = false;
    if (!args.isEmpty()) {
        haveFlight = report::parseArguments(args, request);
        if (!haveFlight && args.size() == 1) {
            // A flight named by hand: its base name or one of its files.
            request.baseName = report::baseNameOf(args[0]);
            haveFlight = true;
        }
        if (!haveFlight) {
            std::fprintf(stderr, "telegramm: the arguments name no flight: %s\n", args.join(QLatin1Char(' ')).toLocal8Bit().constData());
            return 2;
        }
    }
    if (!haveFlight && !window) {
        usage();
        return 0;
    }

    report::RunOutcome outcome;
    if (haveFlight) {
        // The files first, exactly as without a window.
        std::setlocale(LC_ALL, "C");
        outcome = report::runReport(request);
        for (const QString &n : outcome.notes)
            std::fprintf(stderr, "telegramm: %s\n", n.toLocal8Bit().constData());
        if (!outcome.ok)
            std::fprintf(stderr, "telegramm: %s\n", outcome.error.toLocal8Bit().constData());
        else
            for (const QString &w : outcome.written)
                std::printf("%s\n", w.toLocal8Bit().constData());
        std::fflush(stdout);
        if (outcome.ok) {
            // The messages to the network's data server, kept until it acknowledges them.
            QStringList sent;
            report::sendReportMessages(request.baseName, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(), sent);
            for (const QString &n : sent)
                report::appendReportLog(request.baseName, n);
        }
        if (!window)
            return outcome.ok ? 0 : 1;
    }

    QApplication app(argc, argv);
    // QApplication sets the locale from the environment; the files' numbers
    // are written with a decimal point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    // The station's fonts: its design's faces, or their stand-ins here.
    installFontSubstitutes();
    report::ReportWindow w;
    // The station's display is 1280 x 720; a smaller one gets a smaller window.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableSize();
        w.resize(std::min(w.width(), room.width()), std::min(w.height(), room.height()));
    }
    const QString archivePath = archive.isEmpty() ? report::stationArchivePath() : archive;
    w.showFlightList(report::archiveMonthFolders(archivePath));
    if (haveFlight) {
        if (w.openFlight(request.baseName, request.firstPart))
            w.setRunOutcome(outcome);
    }
    w.show();
    scheduleScreenshot(&w);
    return app.exec();
}
