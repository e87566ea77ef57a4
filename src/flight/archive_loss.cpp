#include "flight/archive_loss.h"

#include "app/event_log.h"
#include "app/line_file.h"

QByteArray ArchiveLossStreak::failed(const QString &path, Cause cause)
{
    int &lost = m_lost[path];
    ++lost;
    ++m_lostInRun;
    if (lost > 1)
        return QByteArray();
    QByteArray line = "Archive line could not be written: " + path.toUtf8();
    if (cause == Cause::SymbolicLink)
        line += " (a symbolic link stands in its place and is not followed)";
    else if (cause == Cause::Exists)
        line += " (the file exists already and is not replaced)";
    return line;
}

QByteArray ArchiveLossStreak::succeeded(const QString &path)
{
    m_lastWrite.start();
    const auto it = m_lost.find(path);
    if (it == m_lost.end())
        return QByteArray();
    const QByteArray line =
        "Archive lines written again; lines lost: " + QByteArray::number(it.value()) + " in " + path.toUtf8();
    m_lost.erase(it);
    return line;
}

bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode)
{
    const linefile::Result result = mode == ArchiveWrite::Create
                                        ? linefile::createNew(path, line)
                                        : linefile::append(path, line, linefile::Links::Refuse);
    QByteArray note;
    switch (result) {
    case linefile::Result::Written:
        note = streak.succeeded(path);
        break;
    case linefile::Result::SymbolicLink:
        note = streak.failed(path, ArchiveLossStreak::Cause::SymbolicLink);
        break;
    case linefile::Result::Exists:
        note = streak.failed(path, ArchiveLossStreak::Cause::Exists);
        break;
    case linefile::Result::Failed:
        note = streak.failed(path);
        break;
    }
    if (!note.isEmpty())
        EventLog::instance()->write(note);
    return result == linefile::Result::Written;
}
