#include "flight/archive_loss.h"

#include "app/event_log.h"
#include "flight/archive_format.h"

QByteArray ArchiveLossStreak::failed(const QString &path)
{
    ++m_lost;
    ++m_lostInRun;
    if (m_lost > 1)
        return QByteArray();
    return "Archive line could not be written: " + path.toUtf8();
}

QByteArray ArchiveLossStreak::succeeded()
{
    m_lastWrite.start();
    if (m_lost == 0)
        return QByteArray();
    const QByteArray line = "Archive lines written again; lines lost: " + QByteArray::number(m_lost);
    m_lost = 0;
    return line;
}

bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode)
{
    const bool written = mode == ArchiveWrite::Create ? writeNewFile(path, line) : appendLine(path, line);
    const QByteArray note = written ? streak.succeeded() : streak.failed(path);
    if (!note.isEmpty())
        EventLog::instance()->write(note);
    return written;
}
