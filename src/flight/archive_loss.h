#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// Archive lines that cannot be written (a full disk, a directory gone or
// replaced) are skipped and the next step tries again. The journal tells the
// first loss of a streak and, once writing works again, how many lines were
// lost: the journal usually lives in the archive directory itself, so the
// first line may have been lost with the others, and the recovery line is
// then the only trace.
class ArchiveLossStreak
{
public:
    // The line to log for a line that could not be written to `path`, or an
    // empty text while the streak lasts.
    QByteArray failed(const QString &path);
    // The line to log when a line was written again after a streak, or an
    // empty text.
    QByteArray succeeded();

    bool failing() const { return m_lost > 0; }
    int lost() const { return m_lost; }
    // Lines lost since the program started, and the milliseconds since the
    // last line was written (-1 before the first): for the health panel.
    qint64 lostInRun() const { return m_lostInRun; }
    qint64 msSinceLastWrite() const { return m_lastWrite.isValid() ? m_lastWrite.elapsed() : -1; }

private:
    int m_lost = 0;
    qint64 m_lostInRun = 0;
    QElapsedTimer m_lastWrite;
};

enum class ArchiveWrite { Create, Append };

// Writes one archive line (a new file or an appended line, opened and closed
// around it) and journals the streak's first loss and its recovery. True
// when the line was written.
bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode);
