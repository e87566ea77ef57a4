#include "app/event_log.h"

#include "app/line_file.h"

#include <QDateTime>
#include <QSettings>
#include <cstdio>

namespace {
// Before start() the journal goes to a file beside the working directory.
QByteArray initialLogPath()
{
    return QByteArrayLiteral("./logs/Log") + EventLog::fileTimeStamp(false) + QByteArrayLiteral(".txt");
}
} // namespace

EventLog::EventLog()
    : m_logPath(initialLogPath())
{
    m_clock.start();
}

EventLog *EventLog::instance()
{
    static EventLog *log = new EventLog();
    return log;
}

void EventLog::start()
{
    m_started = true;
    updatePath();
    std::printf("WEXA: Using log path %s \n", m_logPath.constData());
    std::fflush(stdout);
}

void EventLog::updatePath()
{
    // A flood's count belongs to the file that holds its first lines.
    finishRuns();
    QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
    QByteArray path = store.value(QStringLiteral("ARCHIVE_PATH"), QStringLiteral("...")).toString().toUtf8();
    path += m_started ? QByteArrayLiteral("/") : QByteArrayLiteral("/sr_log");
    path += fileTimeStamp(m_started);
    path += QByteArrayLiteral(".wexa");
    m_logPath = path;
    write("WEXA: Using archive path");
    write(m_logPath);
}

void EventLog::write(const QByteArray &text)
{
    QByteArray clean;
    clean.reserve(text.size());
    for (const char c : text) {
        if (c != '\n')
            clean += c;
    }
    for (const QByteArray &line : m_runs.take(clean, m_clock.elapsed()))
        writeLine(line);
}

void EventLog::finishRuns()
{
    for (const QByteArray &count : m_runs.finish())
        writeLine(count);
}

void EventLog::resetForTests()
{
    m_runs = JournalRuns();
    m_held.clear();
    m_heldBytes = 0;
    m_dropped = 0;
    m_writtenLate = 0;
    m_failure = 0;
    m_problem.clear();
}

void EventLog::hold(const QByteArray &line)
{
    if (m_held.size() >= kHeldLines || m_heldBytes + line.size() > kHeldBytes) {
        // The first lines of a run say most about it: the newest go.
        ++m_dropped;
        return;
    }
    m_held.append(line);
    m_heldBytes += line.size();
}

void EventLog::tell(const QByteArray &line, const QString &operatorText)
{
    std::fprintf(stderr, "WEXA: %s\n", line.constData());
    std::fflush(stderr);
    m_problem = operatorText;
    // The window's handler may not write to the journal itself.
    if (m_problemHandler && !m_telling) {
        m_telling = true;
        m_problemHandler(operatorText);
        m_telling = false;
    }
}

void EventLog::writeLine(const QByteArray &cleanText)
{
    QByteArray line = logTimeStamp();
    line += ":\t";
    line += cleanText;
    line += '\n';
    // Opened and closed around every line: nothing is buffered between lines,
    // and other programs may read the journal while the station runs. Lines
    // held earlier go first, in one write, so the file keeps their order.
    const bool late = !m_held.isEmpty() || m_dropped > 0;
    linefile::Result result = linefile::Result::Written;
    // The oldest held line alone first: on a disk that is still full that
    // fails at once, without the whole backlog composed and cut back.
    if (!m_held.isEmpty())
        result = linefile::append(m_logPath, m_held.first(), linefile::Links::Refuse);
    if (result == linefile::Result::Written) {
        QByteArray block;
        for (int i = 1; i < m_held.size(); ++i)
            block += m_held.at(i);
        result = linefile::append(m_logPath, late ? block + line : line, linefile::Links::Refuse);
        if (result != linefile::Result::Written && !m_held.isEmpty()) {
            // The first went through: it is no longer held.
            m_heldBytes -= m_held.first().size();
            m_held.removeFirst();
            ++m_writtenLate;
        }
    }
    if (result == linefile::Result::Written) {
        if (late) {
            const QByteArray note = "Journal lines held while the journal could not be written: "
                                    + QByteArray::number(m_writtenLate + m_held.size()) + " written late, "
                                    + QByteArray::number(m_dropped) + " lost; the journal is written to " + m_logPath;
            m_held.clear();
            m_heldBytes = 0;
            m_dropped = 0;
            m_writtenLate = 0;
            linefile::append(m_logPath, logTimeStamp() + ":\t" + note + '\n', linefile::Links::Refuse);
            std::fprintf(stderr, "WEXA: %s\n", note.constData());
            std::fflush(stderr);
        }
        m_failure = 0;
        if (!m_problem.isEmpty()) {
            m_problem.clear();
            if (m_problemHandler && !m_telling) {
                m_telling = true;
                m_problemHandler(QString());
                m_telling = false;
            }
        }
        return;
    }
    hold(line);
    const int failure = static_cast<int>(result);
    if (failure == m_failure)
        return;
    m_failure = failure;
    if (result == linefile::Result::SymbolicLink)
        tell("the journal " + m_logPath
                 + " is a symbolic link, which is not followed: its lines are held until it is a file",
             QStringLiteral("Журнал не записывается: на месте файла %1 стоит символическая ссылка")
                 .arg(QString::fromUtf8(m_logPath)));
    else
        tell("the journal " + m_logPath + " cannot be written: its lines are held until it can",
             QStringLiteral("Журнал не записывается: %1").arg(QString::fromUtf8(m_logPath)));
}

QByteArray EventLog::logTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd.HH:mm:ss")).toLatin1();
}

QByteArray EventLog::fileTimeStamp(bool dotted)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!dotted)
        return now.toString(QStringLiteral("yyyyMMddHHmm")).toLatin1();
    const QDate d = now.date();
    const QTime t = now.time();
    return QByteArray::number(d.day()) + '.' + QByteArray::number(d.month()) + '.' + QByteArray::number(d.year())
           + '-' + QByteArray::number(t.hour()) + '.' + QByteArray::number(t.minute());
}
