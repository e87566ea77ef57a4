#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a system shutdown, a service manager), SIGHUP (the terminal gone)
// and SIGINT (Ctrl-C) end the station the way a confirmed close does. The
// handler itself only writes the signal's number into a socket pair; the
// event loop reads it and emits received(), so the shutdown runs in the loop
// like any other slot. After the first signal the three are back to their
// default action: a second one ends the program at once, for a shutdown
// that hangs.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool installed() const { return m_notifier != nullptr; }

    // True once one of the signals has arrived (set by the handler itself):
    // loops that would show a dialog again stop repeating.
    static bool requested();
    // "SIGTERM", "SIGHUP", "SIGINT", or the number.
    static QByteArray signalName(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readSignal();
    QSocketNotifier *m_notifier = nullptr;
};
