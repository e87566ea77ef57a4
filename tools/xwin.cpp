// wexa_xwin: finds top-level X windows by title, as the station does when it
// posts its quit messages. For scripts and tests that drive the station on a
// display: xdotool's own title search reads WM_NAME through the current
// locale and misses non-ASCII titles when no UTF-8 locale is set.
//
//   wexa_xwin [--prefix] [--wait SECONDS] TITLE
//
// Prints the ids of the matching windows, one a line (decimal, as xdotool
// takes them), and exits 0; exits 1 when none appeared within the wait
// (default 0: look once), 2 on a usage error. TITLE is UTF-8 whatever the
// locale.
#include "app/platform.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    bool prefix = false;
    double waitSeconds = 0;
    const char *title = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prefix") == 0) {
            prefix = true;
        } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
            char *end = nullptr;
            waitSeconds = std::strtod(argv[++i], &end);
            if (!end || *end || waitSeconds < 0) {
                std::fprintf(stderr, "wexa_xwin: --wait takes a number of seconds\n");
                return 2;
            }
        } else if (!title && argv[i][0] != '-') {
            title = argv[i];
        } else {
            std::fprintf(stderr, "usage: wexa_xwin [--prefix] [--wait SECONDS] TITLE\n");
            return 2;
        }
    }
    if (!title) {
        std::fprintf(stderr, "usage: wexa_xwin [--prefix] [--wait SECONDS] TITLE\n");
        return 2;
    }
    const QString wanted = QString::fromUtf8(title);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QList<quint64> ids = platform::findWindows(wanted, prefix);
        if (!ids.isEmpty()) {
            for (quint64 id : ids)
                std::printf("%llu\n", static_cast<unsigned long long>(id));
            return 0;
        }
        if (waited.elapsed() >= qint64(waitSeconds * 1000))
            return 1;
        QThread::msleep(100);
    }
}
