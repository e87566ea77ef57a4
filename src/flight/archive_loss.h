#pragma once

#include "app/line_file.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVector>

enum class ArchiveWrite {
    Create, // a new file of a flight: never replaces or follows anything there
    Append, // a line at the end; a symbolic link in place of the file is refused
};

// Archive lines that the disk refuses (a full disk, a directory gone or
// replaced) are held in a backlog, in order, each as composed at its own
// moment, and written before the file's next line once the disk takes them
// again; the next steps, and the main cycle's retries, try again. Only what
// overflows the backlog is lost (counted), as are lines a file refuses for
// good (a symbolic link in its place, a name taken by another file). The
// journal tells the first refusal of a streak and, once the file is written
// again, how many lines were written late and how many were lost: the
// journal usually lives in the archive directory itself, so the first line
// may have waited with the others. Each file has its own streak: a file that
// is written again says nothing about another that still fails.
class ArchiveLossStreak
{
public:
    // The backlog holds, over all files, at least three hours of a flight's
    // lines at the fastest cadences of the catalogue (a coordinate line and
    // its companion every 1.1 s, a meteo line and its test line every 0.4 s:
    // about 74 000 lines), with room for the telemetry log beside them.
    static constexpr int kBacklogLines = 131072;
    static constexpr qint64 kBacklogBytes = 16 * 1024 * 1024;
    // A late write takes at most this much at once, so a retry on a disk
    // that is still full costs little.
    static constexpr int kFlushBytes = 64 * 1024;

    // Why a line was not written.
    enum class Cause { Failed, SymbolicLink, Exists };

    // The line to log for a line that could not be written to `path`, or an
    // empty text while that file's streak lasts; the line counts as lost.
    QByteArray failed(const QString &path, Cause cause = Cause::Failed);
    // The line to log when a line was written to `path` again after a streak
    // of that file, or an empty text.
    QByteArray succeeded(const QString &path);

    bool failing(const QString &path) const { return m_lost.contains(path) || m_backlog.contains(path); }
    int lost(const QString &path) const { return m_lost.value(path); }
    // Any file in a streak.
    bool failing() const { return !m_lost.isEmpty() || !m_backlog.isEmpty(); }
    // Lines lost since the program started, and the milliseconds since the
    // last line was written (-1 before the first): for the health panel.
    qint64 lostInRun() const { return m_lostInRun; }
    qint64 msSinceLastWrite() const { return m_lastWrite.isValid() ? m_lastWrite.elapsed() : -1; }
    // Lines waiting in the backlog, over all files.
    int heldLines() const { return m_heldLines; }

    // Writes one line (see writeArchiveLine); `text`, when given, gets every
    // line of `path` that reaches the file, late ones first.
    bool write(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text);
    // Tries the backlog of every file again; the number of lines written.
    int retry();

private:
    struct Held
    {
        QByteArray line;
        ArchiveWrite mode;
        QString *text;
    };
    struct Backlog
    {
        QVector<Held> lines;
        int first = 0; // lines before it are written
    };

    void hold(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text);
    // Writes what it can of the file's backlog, in order; true when it is
    // empty afterwards.
    bool flush(const QString &path, Backlog &backlog, int &written);
    void journal(const QByteArray &note);
    // A line the disk refused now (`result`): held, or lost for good; the
    // streak's first refusal journalled when `first`.
    bool refused(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text,
                 linefile::Result result, bool first = true);

    QHash<QString, int> m_lost;
    QHash<QString, int> m_late;
    QHash<QString, Backlog> m_backlog;
    int m_heldLines = 0;
    qint64 m_heldBytes = 0;
    qint64 m_lostInRun = 0;
    QElapsedTimer m_lastWrite;
};

// Writes one archive line (a new file or an appended line, opened and closed
// around it, whole or not at all) after what the file's backlog holds, and
// journals the streak's first refusal and its recovery. True when the line
// was written now; a line the disk refused is held and written later.
bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode,
                      QString *text = nullptr);
