#include "app/event_log.h"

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
    QByteArray line = logTimeStamp();
    line += ":\t";
    for (const char c : text) {
        if (c != '\n')
            line += c;
    }
    line += '\n';
    // Opened and closed around every line: nothing is buffered between lines,
    // and other programs may read the journal while the station runs.
    FILE *file = std::fopen(m_logPath.constData(), "a");
    if (!file)
        return;
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), file);
    std::fclose(file);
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
