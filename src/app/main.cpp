#include "app/event_log.h"
#include "app/platform.h"

#include <QApplication>
#include <clocale>
#include <cstdio>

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
    return 0;
}
