#pragma once

// Per-station bound on uploads: a token bucket per key (station and path)
// that holds a burst of a quarter of a minute's allowance and refills at
// the allowed rate. Thread-safe.

#include <QHash>
#include <QString>

#include <mutex>

namespace wexa_server {

class RateLimiter
{
public:
    explicit RateLimiter(int perMinute) : m_perMinute(perMinute) {}
    // True when the request may pass; nowMs from a steady clock.
    bool allow(const QString &key, qint64 nowMs);
    double burst() const { return m_perMinute / 4.0 < 5 ? 5 : m_perMinute / 4.0; }

private:
    struct Bucket { double tokens; qint64 lastMs; };
    int m_perMinute;
    std::mutex m_mutex;
    QHash<QString, Bucket> m_buckets;
};

} // namespace wexa_server
