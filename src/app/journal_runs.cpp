#include "app/journal_runs.h"

#include <algorithm>

QByteArray JournalRuns::countLine(const QByteArray &text, qint64 count)
{
    return "Line repeated " + QByteArray::number(count) + " more times: " + text.left(kQuotedTextBytes);
}

QByteArray JournalRuns::overBudgetLine(qint64 count)
{
    return "Journal over its rate of " + QByteArray::number(kBytesPerMinute / 1024)
           + " KiB a minute: lines not written: " + QByteArray::number(count);
}

void JournalRuns::refill(qint64 nowMs)
{
    if (!m_budgetStarted) {
        m_budgetStarted = true;
        m_budgetMs = nowMs;
        return;
    }
    if (nowMs <= m_budgetMs)
        return;
    m_budget = std::min<double>(kBurstBytes, m_budget + double(nowMs - m_budgetMs) * kBytesPerMinute / 60000.0);
    m_budgetMs = nowMs;
}

void JournalRuns::pay(const QByteArray &line, qint64 nowMs, QList<QByteArray> &out)
{
    const double cost = line.size() + kLineOverheadBytes;
    if (m_budget >= cost) {
        m_budget -= cost;
        out << line;
        return;
    }
    if (m_overBudget == 0)
        m_overBudgetSinceMs = nowMs;
    ++m_overBudget;
    ++m_suppressed;
}

void JournalRuns::dueCounts(qint64 nowMs, QList<QByteArray> &out)
{
    for (Entry &e : m_entries) {
        if (e.used && e.counting && e.counted > 0 && nowMs - e.lastCountMs >= kCountIntervalMs) {
            pay(countLine(e.text, e.counted), nowMs, out);
            e.counted = 0;
            e.lastCountMs = nowMs;
        }
    }
    // The volume's count is written whatever the budget: one line a minute.
    if (m_overBudget > 0 && nowMs - m_overBudgetSinceMs >= kCountIntervalMs) {
        out << overBudgetLine(m_overBudget);
        m_overBudget = 0;
    }
}

JournalRuns::Entry &JournalRuns::entryFor(const QByteArray &text, qint64 nowMs, QList<QByteArray> &out)
{
    Entry *oldest = nullptr;
    for (Entry &e : m_entries) {
        if (!e.used) {
            if (!oldest || oldest->used)
                oldest = &e;
            continue;
        }
        if (e.text == text)
            return e;
        if (!oldest || (oldest->used && e.lastSeenMs < oldest->lastSeenMs))
            oldest = &e;
    }
    if (oldest->used && oldest->counting && oldest->counted > 0)
        pay(countLine(oldest->text, oldest->counted), nowMs, out);
    *oldest = Entry();
    oldest->used = true;
    oldest->text = text;
    oldest->lastSeenMs = nowMs;
    oldest->windowStartMs = nowMs;
    return *oldest;
}

QList<QByteArray> JournalRuns::take(const QByteArray &text, qint64 nowMs)
{
    QList<QByteArray> out;
    refill(nowMs);
    dueCounts(nowMs, out);
    Entry &e = entryFor(text, nowMs, out);
    // A counted text that stayed away for a minute (its count written at
    // the minute) is written again as it comes.
    if (e.counting && e.counted == 0 && nowMs - e.lastSeenMs >= kCountIntervalMs)
        e.counting = false;
    if (nowMs - e.windowStartMs >= kWindowMs) {
        e.windowStartMs = nowMs;
        e.windowLines = 0;
    }
    ++e.windowLines;
    e.lastSeenMs = nowMs;
    if (!e.counting && e.windowLines > kRunLinesPerSecond) {
        e.counting = true;
        e.counted = 0;
        e.lastCountMs = nowMs;
    }
    if (e.counting) {
        ++e.counted;
        ++m_suppressed;
        return out;
    }
    pay(text, nowMs, out);
    return out;
}

QList<QByteArray> JournalRuns::finish()
{
    QList<QByteArray> out;
    for (Entry &e : m_entries) {
        if (e.used && e.counting && e.counted > 0)
            out << countLine(e.text, e.counted);
        e = Entry();
    }
    if (m_overBudget > 0)
        out << overBudgetLine(m_overBudget);
    m_overBudget = 0;
    return out;
}
