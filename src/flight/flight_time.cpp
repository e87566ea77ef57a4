#include "flight/flight_time.h"

#include <QTimer>

#include <limits>

flighttime::flighttime(QObject *parent)
    : QObject(parent), m_tickTimer(new QTimer(this))
{
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_tickTimer, &QTimer::timeout, this, &flighttime::addTimeElapsed);
    restart();
}

void flighttime::restart()
{
    restartWithLead(0);
}

void flighttime::restartWithLead(qint64 leadMs)
{
    m_leadMs = leadMs > 0 ? leadMs : 0;
    m_start.start();
    m_tickCount = 0;
    m_tickTimer->start(kTickMs);
}

qint32 flighttime::elapsedMs() const
{
    const qint64 ms = m_start.nsecsElapsed() / 1000000 + m_leadMs;
    if (ms > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(ms);
}

void flighttime::addTimeElapsed()
{
    m_tickCount += kTickMs;
}
