#pragma once

#include "app/journal_runs.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QString>

#include <functional>

// The station's journal: one line per call, time-stamped, appended to the log
// file in the archive directory. The file is opened and closed around every
// line, so a crash never loses a line that was written.
class EventLog
{
public:
    // Lines held while the journal cannot be written (its directory not made
    // yet, a full disk); what comes beyond them is counted, not kept.
    static constexpr int kHeldLines = 4096;
    static constexpr qint64 kHeldBytes = 1024 * 1024;

    static EventLog *instance();

    // Switches to the archive-directory log file and announces it.
    void start();
    // Derives the log file name from ARCHIVE_PATH and logs the new name.
    void updatePath();
    // Appends one line; line feeds in `text` are removed, carriage returns
    // kept. A line the disk takes only in part is taken back whole. A line
    // that cannot be written (a missing directory, a full disk) is held,
    // with its time stamp, and written before the next line once the file
    // takes lines again; a symbolic link in place of the file is never
    // followed. Floods are counted instead of written (JournalRuns).
    void write(const QByteArray &text);
    void write(const char *text) { write(QByteArray(text)); }
    void write(const QString &text) { write(text.toUtf8()); }

    // Writes the counts of floods still being counted; at the end of the run.
    void finishRuns();

    bool started() const { return m_started; }
    // Lines not written because they flooded (for the health panel); 0
    // while every line is written.
    qint64 suppressedLines() const { return m_runs.suppressed(); }
    QByteArray logPath() const { return m_logPath; }
    // Lines waiting for the journal to take them, and lines lost because
    // more were waiting than are held.
    int heldLines() const { return m_held.size(); }
    qint64 droppedLines() const { return m_dropped; }
    // The journal's own trouble, as the operator is told it: empty while
    // it is written.
    QString problem() const { return m_problem; }
    // Called with the operator's text when the journal cannot be written,
    // and with an empty text once it is written again (the window shows it);
    // standard error gets it in any case.
    void setProblemHandler(std::function<void(const QString &)> handler) { m_problemHandler = std::move(handler); }
    // Forgets held lines, floods being counted, the rate spent and the
    // journal's trouble: for tests that start a fresh journal in one process.
    void resetForTests();

    // "%Y-%m-%d.%X"
    static QByteArray logTimeStamp();
    // false: "%Y%m%d%H%M"; true: "%d.%d.%d-%d.%d" (day, month, year, hour, minute)
    static QByteArray fileTimeStamp(bool dotted);

private:
    EventLog();
    void writeLine(const QByteArray &cleanText);
    void hold(const QByteArray &line);
    void tell(const QByteArray &line, const QString &operatorText);
    bool m_started = false;
    bool m_telling = false;
    QByteArray m_logPath;
    JournalRuns m_runs;
    QElapsedTimer m_clock;
    QByteArrayList m_held;
    qint64 m_heldBytes = 0;
    qint64 m_dropped = 0;
    int m_writtenLate = 0; // held lines that went before the rest
    int m_failure = 0; // the linefile::Result of the streak; 0 while written
    QString m_problem;
    std::function<void(const QString &)> m_problemHandler;
};
