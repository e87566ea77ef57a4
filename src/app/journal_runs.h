#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Keeps a flood of one journal line from filling the disk. A run of
// consecutive identical lines is written as it comes until more than
// kRunLinesPerSecond of it arrive within one second; from then on the run's
// lines are only counted, and one line tells the count when the run ends
// (another line comes) or, while it lasts, at most once a minute. Lines that
// repeat at an ordinary pace (a state line every few seconds, one warning
// per message) never reach the limit and are written unchanged.
class JournalRuns
{
public:
    static constexpr int kRunLinesPerSecond = 10;
    static constexpr qint64 kWindowMs = 1000;
    static constexpr qint64 kCountIntervalMs = 60000;

    // The texts to write for `text` arriving at `nowMs` (a monotonic clock),
    // in order: none while the run is being counted, the count line and then
    // `text` when it ends a counted run.
    QList<QByteArray> take(const QByteArray &text, qint64 nowMs);
    // The count line of a run still being counted (empty when none); the
    // run is then closed. For the end of the program.
    QByteArray finish();

    // "Line repeated N more times: " + text
    static QByteArray countLine(const QByteArray &text, qint64 count);

private:
    QByteArray m_text;
    bool m_haveRun = false;
    qint64 m_windowStartMs = 0;
    int m_windowLines = 0;
    bool m_counting = false;
    qint64 m_counted = 0;
    qint64 m_lastCountMs = 0;
};
