#include "flight/range_message.h"

#include "core/c_format.h"
#include "tracking/wire_numbers.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>

qint32 RangeMessage::sample(int i) const
{
    if (!samples || i < 0 || i >= sampleCount)
        return 0;
    return qFromLittleEndian<qint32>(samples + static_cast<qptrdiff>(i) * kRangeSampleBytes);
}

RangeMessage parseRangeMessage(const char *data, qint64 length)
{
    RangeMessage message;
    message.length = data && length > 0 ? length : 0;
    if (!data || length <= 0 || length > kRangeMessageMaxLength)
        return message;
    message.accepted = true;
    const int textLength = static_cast<int>(std::min<qint64>(length, kRangeTextLength));
    long long range = 0;
    if (wire::parseInteger(data, textLength, &range)) {
        message.numeric = true;
        message.range = static_cast<int>(range);
    }
    if (length > kRangeTextLength) {
        message.sampleCount = static_cast<int>((length - kRangeTextLength) / kRangeSampleBytes);
        message.samples = message.sampleCount > 0 ? data + kRangeTextLength : nullptr;
    }
    return message;
}

int copyRangeProfile(const RangeMessage &message, double *profileY, int capacity)
{
    if (!profileY || capacity <= 0)
        return 0;
    const int n = std::min(message.sampleCount, capacity);
    for (int i = 0; i < n; ++i)
        profileY[i] = static_cast<double>(message.sample(i));
    return n;
}

QByteArray formatRangeWindowCommand(bool rawSignal, int window)
{
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%1d%2d%3d%4d", rawSignal ? 1 : 0, 1,
                                kRangeProfileSamples, window);
    return n > 0 ? QByteArray(buffer, std::min<int>(n, sizeof buffer - 1)) : QByteArray();
}

float MedianFilter::filter(float value)
{
    if (m_size == kDepth) {
        std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
        m_history[kDepth - 1] = value;
    } else {
        m_history[m_size++] = value;
    }
    std::array<float, kDepth> sorted = m_history;
    std::sort(sorted.begin(), sorted.begin() + m_size);
    const int middle = m_size / 2;
    if (m_size % 2 == 1)
        return sorted[middle];
    return (sorted[middle - 1] + sorted[middle]) / 2.0f;
}

float exponentialRangeFilter(float filteredRange, float range, float tau)
{
    return filteredRange + (range - filteredRange) * tau;
}

float filterRange(int filterType, float filteredRange, float range, float tau, MedianFilter &median)
{
    switch (filterType) {
    case RangeFilterNone:
        return range;
    case RangeFilterExponential:
        return exponentialRangeFilter(filteredRange, range, tau);
    case RangeFilterMedian:
        return median.filter(range);
    default:
        return filteredRange;
    }
}

RecentRanges::RecentRanges()
{
    for (int i = 0; i < kCount; ++i)
        m_ranges[i] = i * 300;
}

void RecentRanges::store(int range)
{
    m_ranges[m_index] = range;
    if (++m_index >= kCount)
        m_index = 0;
}

bool RecentRanges::consistent(bool checkDisabled) const
{
    if (checkDisabled)
        return true;
    const auto [smallest, largest] = std::minmax_element(m_ranges.begin(), m_ranges.end());
    return static_cast<long long>(*largest) - *smallest < kSpreadLimit;
}

std::optional<int> followRangeWindow(int range, int lastWindow, double windowGain,
                                     int minDistanceWindow, bool rangeConsistent)
{
    if (range / kWindowStepMetres < kWindowOffsetSteps || !rangeConsistent)
        return std::nullopt;
    const double target = range / static_cast<double>(kWindowStepMetres) - kWindowOffsetSteps;
    const int p = wire::truncateToInt(lastWindow + (target - lastWindow) * windowGain);
    return std::max(p, minDistanceWindow);
}

float sondeHeight(float stationHeight, double range, double elevationDegrees)
{
    const float c = stationHeight + kEffectiveEarthRadius;
    const float d = static_cast<float>(range);
    const float a = c * c + d * d;
    const float b = 2.0f * c * d;
    const double angle = elevationDegrees * 3.1415926535 / 180 + 1.57079632675;
    // Rounding can take the square of a near-zero side just below zero, and a
    // label that held no number can make the angle NaN: neither may reach the
    // height label or the archive, so both fall back to the station altitude.
    const double square = static_cast<double>(a) - static_cast<double>(b) * std::cos(angle);
    float h = square > 0 ? static_cast<float>(std::sqrt(square) - kEffectiveEarthRadius) : stationHeight;
    if (!std::isfinite(h) || stationHeight > h)
        h = stationHeight;
    return h;
}

QString heightLabelText(bool inFlight, float height, float stationHeight)
{
    if (inFlight)
        return QString::fromLatin1(cFormat("%.0f", static_cast<double>(height)));
    return QStringLiteral("%1").arg(static_cast<double>(stationHeight));
}

QList<QByteArray> RangeLinkWatch::delivery(const RangeMessage &message, qint64 nowMs)
{
    QList<QByteArray> lines;
    if (m_silent)
        lines << cFormat("Range service sends again after %lld s of silence",
                         static_cast<long long>((nowMs - m_lastMs) / 1000));
    m_silent = false;
    m_up = true;
    m_lastMs = nowMs;
    if (!message.accepted) {
        // An empty delivery is no data; a longer one is data not used.
        if (message.length > kRangeMessageMaxLength) {
            ++m_notHandledInRun;
            if (m_notHandled++ == 0)
                lines << cFormat("Range delivery of %lld bytes not handled (a message is 1 to %d bytes): no main "
                                 "cycle, archive line or flight time on it",
                                 static_cast<long long>(message.length), kRangeMessageMaxLength);
        }
        return lines;
    }
    if (m_notHandled > 0) {
        lines << cFormat("Range deliveries handled again; deliveries not handled: %d", m_notHandled);
        m_notHandled = 0;
    }
    if (!message.numeric) {
        if (m_nonNumeric++ == 0)
            lines << QByteArrayLiteral("Range message whose range is not a number: the main cycle runs on the "
                                       "previous range");
    } else if (m_nonNumeric > 0) {
        lines << cFormat("Range messages with a number again; messages without one: %d", m_nonNumeric);
        m_nonNumeric = 0;
    }
    return lines;
}

QList<QByteArray> RangeLinkWatch::check(bool linkUp, qint64 nowMs)
{
    if (!linkUp) {
        // The link's own lines tell that it went; a new connection starts
        // a new watch.
        m_up = false;
        m_silent = false;
        return {};
    }
    if (!m_up) {
        m_up = true;
        m_lastMs = nowMs;
        return {};
    }
    if (m_silent || nowMs - m_lastMs < kSilenceMs)
        return {};
    m_silent = true;
    return {cFormat("Range service connected but silent for %lld s: no main cycle, archive line or flight time "
                    "until it sends",
                    static_cast<long long>((nowMs - m_lastMs) / 1000))};
}
