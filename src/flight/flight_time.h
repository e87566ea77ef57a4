#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// Elapsed flight time. Construction counts as a restart, so before the first
// launch the time counts from program start.
class flighttime : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    explicit flighttime(QObject *parent = nullptr);

    // Launch: the flight clock starts again from 0.
    void restart();
    // A launch recognised after the fact: the clock starts again as if it had
    // been restarted `leadMs` ago.
    void restartWithLead(qint64 leadMs);
    // Milliseconds since the last restart, truncated; stays at the largest
    // 32-bit value instead of wrapping after about 24 days.
    qint32 elapsedMs() const;
    // Milliseconds counted by the 100 ms tick since the last restart.
    int tickCount() const { return m_tickCount; }

public slots:
    void addTimeElapsed();

private:
    QElapsedTimer m_start;
    QTimer *m_tickTimer;
    int m_tickCount = 0;
    qint64 m_leadMs = 0;
};
