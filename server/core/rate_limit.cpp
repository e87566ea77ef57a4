#include "rate_limit.h"

#include <algorithm>

namespace wexa_server {

bool RateLimiter::allow(const QString &key, qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end())
        it = m_buckets.insert(key, Bucket{burst(), nowMs});
    Bucket &b = it.value();
    const double refill = double(nowMs - b.lastMs) * m_perMinute / 60000.0;
    b.tokens = std::min(burst(), b.tokens + std::max(0.0, refill));
    b.lastMs = std::max(b.lastMs, nowMs);
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

} // namespace wexa_server
