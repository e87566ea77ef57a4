#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

// Keeps a flood of journal lines from filling the disk, whatever the lines
// and their order. Two rules:
//
// 1. By text. A line whose text came more than kRunLinesPerSecond times
//    within one second is counted instead of written from then on, whatever
//    other lines come in between (two lines that alternate are two floods).
//    Its count is written at most once a minute while it lasts, and at the
//    end of the run; a text that has not come for a minute is written again
//    as it comes. The last kTrackedTexts texts are followed; a text pushed
//    out of the table writes its count first.
// 2. By volume. Whatever is written (lines and counts, with their time stamp)
//    takes bytes from a budget of kBurstBytes that refills at
//    kBytesPerMinute; a line the budget cannot pay for is not written but
//    counted, and one line a minute tells how many. So no stream of lines,
//    of any texts, grows the journal by more than about 930 KB an hour
//    (kBurstBytes + 60 * (kBytesPerMinute + one over-budget line)).
//
// Lines at an ordinary pace (a state line every few seconds, a warning per
// message, the lines of the start) never reach either limit and are written
// as they come.
class JournalRuns
{
public:
    static constexpr int kRunLinesPerSecond = 10;
    static constexpr qint64 kWindowMs = 1000;
    static constexpr qint64 kCountIntervalMs = 60000;
    static constexpr int kTrackedTexts = 16;
    // What a journal line costs besides its text: the time stamp, ":\t" and
    // the line feed.
    static constexpr int kLineOverheadBytes = 22;
    static constexpr qint64 kBurstBytes = 64 * 1024;
    static constexpr qint64 kBytesPerMinute = 14 * 1024;
    // A count line quotes at most this much of its text.
    static constexpr int kQuotedTextBytes = 120;

    // The texts to write for `text` arriving at `nowMs` (a monotonic clock),
    // in order: count lines that are due, then `text` unless it is counted.
    QList<QByteArray> take(const QByteArray &text, qint64 nowMs);
    // The count lines still open (one per counted text, and the volume's);
    // every count is closed. For the end of the program or of a file.
    QList<QByteArray> finish();

    // Lines counted instead of written since the program started.
    qint64 suppressed() const { return m_suppressed; }

    // "Line repeated N more times: " + text (cut to kQuotedTextBytes)
    static QByteArray countLine(const QByteArray &text, qint64 count);
    // "Journal over its rate: N lines not written"
    static QByteArray overBudgetLine(qint64 count);

private:
    struct Entry
    {
        QByteArray text;
        bool used = false;
        qint64 lastSeenMs = 0;
        qint64 windowStartMs = 0;
        int windowLines = 0;
        bool counting = false;
        qint64 counted = 0;
        qint64 lastCountMs = 0;
    };

    Entry &entryFor(const QByteArray &text, qint64 nowMs, QList<QByteArray> &out);
    void dueCounts(qint64 nowMs, QList<QByteArray> &out);
    // Appends `line` when the budget pays for it; counts it otherwise.
    void pay(const QByteArray &line, qint64 nowMs, QList<QByteArray> &out);
    void refill(qint64 nowMs);

    std::array<Entry, kTrackedTexts> m_entries;
    qint64 m_suppressed = 0;
    qint64 m_nextDueMs = 0;

    double m_budget = kBurstBytes;
    bool m_budgetStarted = false;
    qint64 m_budgetMs = 0;
    qint64 m_overBudget = 0;
    qint64 m_overBudgetSinceMs = 0;
};
