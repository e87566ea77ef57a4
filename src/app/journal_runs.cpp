#include "app/journal_runs.h"

QByteArray JournalRuns::countLine(const QByteArray &text, qint64 count)
{
    return "Line repeated " + QByteArray::number(count) + " more times: " + text;
}

QList<QByteArray> JournalRuns::take(const QByteArray &text, qint64 nowMs)
{
    if (!m_haveRun || text != m_text) {
        QList<QByteArray> out;
        const QByteArray ended = finish();
        if (!ended.isEmpty())
            out << ended;
        m_haveRun = true;
        m_text = text;
        m_windowStartMs = nowMs;
        m_windowLines = 1;
        out << text;
        return out;
    }

    if (nowMs - m_windowStartMs >= kWindowMs) {
        m_windowStartMs = nowMs;
        m_windowLines = 0;
    }
    ++m_windowLines;
    if (!m_counting && m_windowLines > kRunLinesPerSecond) {
        m_counting = true;
        m_counted = 0;
        m_lastCountMs = nowMs;
    }
    if (!m_counting)
        return {text};

    ++m_counted;
    if (nowMs - m_lastCountMs < kCountIntervalMs)
        return {};
    const QByteArray line = countLine(m_text, m_counted);
    m_counted = 0;
    m_lastCountMs = nowMs;
    return {line};
}

QByteArray JournalRuns::finish()
{
    QByteArray line;
    if (m_counting && m_counted > 0)
        line = countLine(m_text, m_counted);
    m_counting = false;
    m_counted = 0;
    m_haveRun = false;
    return line;
}
