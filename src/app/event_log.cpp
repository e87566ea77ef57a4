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
    const QByteArray count = m_runs.finish();
    if (!count.isEmpty())
        writeLine(count);
}

void EventLog::writeLine(const QByteArray &cleanText)
{
    QByteArray line = logTimeStamp();
    line += ":\t";
    line += cleanText;
    line += '\n';
    // Opened and closed around every line: nothing is buffered between lines,
    // and other programs may read the journal while the station runs.
    linefile::append(m_logPath, line, linefile::Links::Follow);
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
