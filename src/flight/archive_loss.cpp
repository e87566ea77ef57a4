#include "flight/archive_loss.h"

#include "app/event_log.h"
#include "app/line_file.h"

namespace {
QByteArray firstRefusalLine(const QString &path, ArchiveLossStreak::Cause cause)
{
    QByteArray line = "Archive line could not be written: " + path.toUtf8();
    if (cause == ArchiveLossStreak::Cause::SymbolicLink)
        line += " (a symbolic link stands in its place and is not followed)";
    else if (cause == ArchiveLossStreak::Cause::Exists)
        line += " (the file exists already and is not replaced)";
    return line;
}

linefile::Result writeNow(const QString &path, const QByteArray &line, ArchiveWrite mode)
{
    return mode == ArchiveWrite::Create ? linefile::createNew(path, line)
                                        : linefile::append(path, line, linefile::Links::Refuse);
}

ArchiveLossStreak::Cause causeOf(linefile::Result result)
{
    return result == linefile::Result::SymbolicLink ? ArchiveLossStreak::Cause::SymbolicLink
           : result == linefile::Result::Exists     ? ArchiveLossStreak::Cause::Exists
                                                    : ArchiveLossStreak::Cause::Failed;
}
} // namespace

QByteArray ArchiveLossStreak::failed(const QString &path, Cause cause)
{
    const bool first = !failing(path) && !m_late.contains(path);
    ++m_lost[path];
    ++m_lostInRun;
    return first ? firstRefusalLine(path, cause) : QByteArray();
}

QByteArray ArchiveLossStreak::succeeded(const QString &path)
{
    m_lastWrite.start();
    if (m_backlog.contains(path))
        return QByteArray();
    const auto lost = m_lost.find(path);
    const auto late = m_late.find(path);
    if (lost == m_lost.end() && late == m_late.end())
        return QByteArray();
    QByteArray line = "Archive lines written again; lines lost: "
                      + QByteArray::number(lost == m_lost.end() ? 0 : lost.value());
    if (late != m_late.end())
        line += "; lines held and written late: " + QByteArray::number(late.value());
    line += " in " + path.toUtf8();
    if (lost != m_lost.end())
        m_lost.erase(lost);
    if (late != m_late.end())
        m_late.erase(late);
    return line;
}

void ArchiveLossStreak::journal(const QByteArray &note)
{
    if (!note.isEmpty())
        EventLog::instance()->write(note);
}

void ArchiveLossStreak::hold(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text)
{
    if (m_heldLines >= kBacklogLines || m_heldBytes + line.size() > kBacklogBytes) {
        // The backlog keeps the older lines; what comes beyond it is lost.
        ++m_lost[path];
        ++m_lostInRun;
        return;
    }
    m_backlog[path].lines.append(Held{line, mode, text});
    ++m_heldLines;
    m_heldBytes += line.size();
}

bool ArchiveLossStreak::flush(const QString &path, Backlog &backlog, int &written)
{
    QVector<Held> &lines = backlog.lines;
    bool empty = true;
    while (backlog.first < lines.size()) {
        int n = 1;
        linefile::Result result;
        if (lines[backlog.first].mode == ArchiveWrite::Create) {
            // Its file was left missing or empty when the line was refused.
            result = linefile::fillEmpty(path, lines[backlog.first].line);
        } else {
            // The first write of a retry is one line: on a disk that is still
            // full it fails at once, with nothing composed in vain.
            QByteArray block = lines[backlog.first].line;
            while (written > 0 && backlog.first + n < lines.size() && lines[backlog.first + n].mode == ArchiveWrite::Append
                   && block.size() + lines[backlog.first + n].line.size() <= kFlushBytes)
                block += lines[backlog.first + n++].line;
            result = linefile::append(path, block, linefile::Links::Refuse);
        }
        if (result == linefile::Result::Failed) {
            empty = false;
            break;
        }
        for (int i = backlog.first; i < backlog.first + n; ++i) {
            Held &h = lines[i];
            if (result == linefile::Result::Written) {
                if (h.text)
                    *h.text += QString::fromLatin1(h.line);
            } else {
                ++m_lost[path];
                ++m_lostInRun;
            }
            --m_heldLines;
            m_heldBytes -= h.line.size();
            h.line = QByteArray();
        }
        if (result == linefile::Result::Written) {
            m_late[path] += n;
            written += n;
            m_lastWrite.start();
        }
        backlog.first += n;
    }
    if (!empty && backlog.first > 0 && backlog.first * 2 > lines.size()) {
        lines.remove(0, backlog.first);
        backlog.first = 0;
    }
    return empty;
}

bool ArchiveLossStreak::write(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text)
{
    // The usual case, at every step: no file owes anything.
    if (m_backlog.isEmpty() && m_lost.isEmpty() && m_late.isEmpty()) {
        const linefile::Result result = writeNow(path, line, mode);
        if (result == linefile::Result::Written) {
            m_lastWrite.start();
            if (text)
                *text += QString::fromLatin1(line);
            return true;
        }
        return refused(path, line, mode, text, result);
    }
    const auto it = m_backlog.find(path);
    if (it != m_backlog.end()) {
        // Behind the lines the file still owes: in order or not at all.
        int written = 0;
        if (!flush(path, *it, written)) {
            hold(path, line, mode, text);
            return false;
        }
        m_backlog.erase(it);
    }
    const bool first = !failing(path) && !m_late.contains(path);
    const linefile::Result result = writeNow(path, line, mode);
    if (result == linefile::Result::Written) {
        if (text)
            *text += QString::fromLatin1(line);
        journal(succeeded(path));
        return true;
    }
    return refused(path, line, mode, text, result, first);
}

bool ArchiveLossStreak::refused(const QString &path, const QByteArray &line, ArchiveWrite mode, QString *text,
                                linefile::Result result, bool first)
{
    if (result != linefile::Result::Failed) {
        journal(failed(path, causeOf(result)));
        return false;
    }
    hold(path, line, mode, text);
    if (first)
        journal(firstRefusalLine(path, Cause::Failed));
    return false;
}

int ArchiveLossStreak::retry()
{
    int written = 0;
    for (auto it = m_backlog.begin(); it != m_backlog.end();) {
        const QString path = it.key();
        if (flush(path, it.value(), written)) {
            it = m_backlog.erase(it);
            journal(succeeded(path));
        } else {
            ++it;
        }
    }
    return written;
}

bool writeArchiveLine(ArchiveLossStreak &streak, const QString &path, const QByteArray &line, ArchiveWrite mode,
                      QString *text)
{
    return streak.write(path, line, mode, text);
}
