#pragma once

#include "app/journal_runs.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// The station's journal: one line per call, time-stamped, appended to the log
// file in the archive directory. The file is opened and closed around every
// line, so a crash never loses a line that was written.
class EventLog
{
public:
    static EventLog *instance();

    // Switches to the archive-directory log file and announces it.
    void start();
    // Derives the log file name from ARCHIVE_PATH and logs the new name.
    void updatePath();
    // Appends one line; line feeds in `text` are removed, carriage returns
    // kept. A file that cannot be opened loses the line silently; a line the
    // disk takes only in part is taken back whole. A flood of one identical
    // line is counted instead of written (JournalRuns).
    void write(const QByteArray &text);
    void write(const char *text) { write(QByteArray(text)); }
    void write(const QString &text) { write(text.toUtf8()); }

    // Writes the count of a flood still being counted; at the end of the run.
    void finishRuns();

    bool started() const { return m_started; }
    // Lines not written because they repeated the one before (for the
    // health panel); 0 while every line is written.
    qint64 suppressedLines() const { return m_suppressedLines; }
    QByteArray logPath() const { return m_logPath; }

    // "%Y-%m-%d.%X"
    static QByteArray logTimeStamp();
    // false: "%Y%m%d%H%M"; true: "%d.%d.%d-%d.%d" (day, month, year, hour, minute)
    static QByteArray fileTimeStamp(bool dotted);

private:
    EventLog();
    void writeLine(const QByteArray &cleanText);
    bool m_started = false;
    qint64 m_suppressedLines = 0;
    QByteArray m_logPath;
    JournalRuns m_runs;
    QElapsedTimer m_clock;
};
