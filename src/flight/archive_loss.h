#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

// Archive lines that cannot be written (a full disk, a directory gone or
// replaced) are skipped and the next step tries again. The journal tells the
// first loss of a streak and, once writing works again, how many lines were
// lost: the journal usually lives in the archive directory itself, so the
// first line may have been lost with the others, and the recovery line is
// then the only trace. Each file has its own streak: a file that is written
// again says nothing about another that still fails.
class ArchiveLossStreak
{
public:
    // Why a line was not written.
    enum class Cause { Failed, SymbolicLink, Exists };

    // The line to log for a line that could not be written to `path`, or an
    // empty text while that file's streak lasts.
    QByteArray failed(const QString &path, Cause cause = Cause::Failed);
    // The line to log when a line was written to `path` again after a streak
    // of that file, or an empty text.
    QByteArray succeeded(const QString &path);

    bool failing(const QString &path) const { return m_lost.contains(path); }
    int lost(const QString &path) const { return m_lost.value(path); }
    // Any file in a streak.
    bool failing() const { return !m_lost.isEmpty(); }
    // Lines lost since the program started, and the milliseconds since the
    // last line was written (-1 before the first): for the health panel.
    qint64 lostInRun() const { return m_lostInRun; }
    qint64 msSinceLastWrite() const { return m_lastWrite.isValid() ? m_lastWrite.elapsed() : -1; }

private:
    QHash<QString, int> m_lost;
    qint64 m_lostInRun = 0;
    QElapsedTimer m_lastWrite;
};

enum class ArchiveWrite {
    Create, // a new file of a flight: never replaces or follows anything there
    Append, // a line at the end; a symbolic link in place of the file is refused
};

// Writes one archive line (a new file or an appended line, opened and closed
// around it, whole or not at all) and journals the streak's first loss and
// its recovery. True when the line was written.
bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode);
