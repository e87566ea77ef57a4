#include "app/termination_signals.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// [0] written by the handler, [1] read by the event loop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requested = 0;

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    g_requested = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: a full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
    errno = savedErrno;
}

void setDisposition(void (*handler)(int))
{
    for (const int s : kSignals) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0)
        return; // one instance per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    setDisposition(onTerminationSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    setDisposition(SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool TerminationSignals::requested()
{
    return g_requested != 0;
}

QByteArray TerminationSignals::signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM: return QByteArrayLiteral("SIGTERM");
    case SIGHUP: return QByteArrayLiteral("SIGHUP");
    case SIGINT: return QByteArrayLiteral("SIGINT");
    default: return "signal " + QByteArray::number(signalNumber);
    }
}

void TerminationSignals::readSignal()
{
    unsigned char bytes[16];
    const ssize_t n = ::read(g_pipe[1], bytes, sizeof bytes);
    if (n <= 0)
        return;
    // Only the first one is acted on; the next ends the program by default.
    m_notifier->setEnabled(false);
    setDisposition(SIG_DFL);
    emit received(bytes[0]);
}
