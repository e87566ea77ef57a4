#include "app/event_log.h"
#include "app/form1.h"
#include "app/platform.h"
#include "app/termination_signals.h"
#include "ui_form1.h"
#include "ui/station_look.h"

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <clocale>
#include <cstdio>

namespace {
// WEXA_SCREENSHOT=<file.png> saves a picture of the window after
// WEXA_SCREENSHOT_DELAY seconds (default 5), for the documentation;
// WEXA_SCREENSHOT_TAB=<n> shows tab n (from 1) of the left pane first;
// WEXA_SCREENSHOT_SCREEN=1 saves the whole screen instead (the window and
// the aids' own windows beside it).
void scheduleScreenshot(Form1 *window)
{
    const QString file = qEnvironmentVariable("WEXA_SCREENSHOT");
    if (file.isEmpty())
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("WEXA_SCREENSHOT_DELAY", &ok);
    if (!ok)
        delay = 5;
    const int tab = qEnvironmentVariableIntValue("WEXA_SCREENSHOT_TAB");
    const bool wholeScreen = qEnvironmentVariableIntValue("WEXA_SCREENSHOT_SCREEN") == 1;
    QTimer::singleShot(delay * 1000, window, [window, file, tab, wholeScreen]() {
        if (tab >= 1 && tab <= window->ui->tabWidget2->count()) {
            window->ui->tabWidget2->setCurrentIndex(tab - 1);
            // The page lays out and its plots draw before the picture.
            QApplication::processEvents();
        }
        QScreen *screen = window->screen();
        if (wholeScreen && screen)
            screen->grabWindow(0).save(file);
        else
            window->grab().save(file);
        std::printf("screenshot saved to %s\n", qPrintable(file));
        std::fflush(stdout);
    });
}
} // namespace

int main(int argc, char *argv[])
{
    platform::attachConsole();
    EventLog::instance()->start();
    EventLog::instance()->write("WEXA Logger initialized.");
    std::printf("creating QApplication\n");
    std::printf("WEXA\n");
    std::fflush(stdout);
    QApplication app(argc, argv);
    // Qt adopts the user's locale; numbers on wires and in files stay C.
    std::setlocale(LC_NUMERIC, "C");
    setUpStationLook();

    // A termination signal closes the window as a confirmed close does and
    // ends every event loop, also that of a dialog or message box that is
    // open (the sonde type selection in the constructor included); the
    // shutdown of the window's destructor then runs as usual.
    Form1 *window = nullptr;
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&window](int signalNumber) {
        EventLog::instance()->write(TerminationSignals::signalName(signalNumber)
                                    + " received: the station shuts down");
        if (window)
            window->closeWithoutQuestion();
        QCoreApplication::exit(0);
    });

    window = new Form1();
    int code = 0;
    if (!TerminationSignals::requested()) {
        window->show();
        scheduleScreenshot(window);
        code = app.exec();
    }
    delete window;
    EventLog::instance()->finishRuns();
    return code;
}
