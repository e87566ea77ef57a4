#include "flight/release_detector.h"

#include <algorithm>
#include <vector>

namespace {

// Least-squares line through (t, v) with t in seconds from `origin`.
struct LineFit
{
    double slope = 0;     // per second
    double valueAt0 = 0;  // at the origin
    double scatter = 0;   // root mean square of the residuals
    int count = 0;
};

template <typename Value>
LineFit fitLine(const std::deque<ReleaseSample> &samples, size_t first, size_t end, qint64 origin, Value value)
{
    LineFit fit;
    double st = 0, sv = 0, stt = 0, stv = 0;
    for (size_t i = first; i < end; ++i) {
        const double t = static_cast<double>(samples[i].ms - origin) / 1000.0;
        const double v = value(samples[i]);
        st += t;
        sv += v;
        stt += t * t;
        stv += t * v;
        ++fit.count;
    }
    if (fit.count < 2)
        return fit;
    const double n = fit.count;
    const double denominator = n * stt - st * st;
    if (denominator <= 0)
        return fit;
    fit.slope = (n * stv - st * sv) / denominator;
    fit.valueAt0 = (sv - fit.slope * st) / n;
    double squares = 0;
    for (size_t i = first; i < end; ++i) {
        const double t = static_cast<double>(samples[i].ms - origin) / 1000.0;
        const double r = value(samples[i]) - (fit.valueAt0 + fit.slope * t);
        squares += r * r;
    }
    fit.scatter = std::sqrt(squares / n);
    return fit;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    return values[middle];
}

// Spread of normally scattered values from their median absolute deviation;
// a few jumps among them do not widen it.
constexpr double kMadToSigma = 1.4826;
constexpr double kNoiseMultiple = 5.0;
constexpr double kScatterMultiple = 3.0;
// Fewest samples of a climb judged (range messages come about ten a second).
constexpr int kMinimumClimbSamples = 10;
// Share of the rate's rise each third of the climb window must show.
constexpr double kSteadyShare = 0.5;
// Range steps between two messages beyond this many ground spreads are jumps.
constexpr double kJumpMultiple = 6.0;

} // namespace

ReleaseDetector::ReleaseDetector(const ReleaseDetectorParams &params) : m_params(params) {}

void ReleaseDetector::reset()
{
    m_samples.clear();
    m_detected = false;
}

std::optional<qint64> ReleaseDetector::add(const ReleaseSample &sample)
{
    if (!m_samples.empty() && sample.ms < m_samples.back().ms)
        return std::nullopt;
    if (!std::isfinite(sample.range) || !std::isfinite(sample.height))
        return std::nullopt;
    m_samples.push_back(sample);
    const qint64 keepFrom = sample.ms - m_params.climbWindowMs - m_params.groundWindowMs;
    while (!m_samples.empty() && m_samples.front().ms < keepFrom)
        m_samples.pop_front();
    if (m_detected)
        return std::nullopt;
    const std::optional<qint64> release = judge();
    if (release)
        m_detected = true;
    return release;
}

std::optional<qint64> ReleaseDetector::judge() const
{
    const qint64 now = m_samples.back().ms;
    const qint64 climbFrom = now - m_params.climbWindowMs;
    if (m_samples.front().ms > climbFrom - m_params.minimumGroundMs)
        return std::nullopt;

    size_t climbFirst = 0;
    while (climbFirst < m_samples.size() && m_samples[climbFirst].ms <= climbFrom)
        ++climbFirst;
    const size_t end = m_samples.size();
    if (static_cast<int>(end - climbFirst) < kMinimumClimbSamples)
        return std::nullopt;

    // The launch height and how much the ground heights scatter.
    std::vector<double> ground;
    ground.reserve(climbFirst);
    for (size_t i = 0; i < climbFirst; ++i)
        ground.push_back(m_samples[i].height);
    const double groundHeight = median(ground);
    for (double &h : ground)
        h = std::fabs(h - groundHeight);
    const double heightSpread = kMadToSigma * median(ground);

    const auto height = [](const ReleaseSample &s) { return s.height; };
    const auto range = [](const ReleaseSample &s) { return s.range; };
    const LineFit climb = fitLine(m_samples, climbFirst, end, now, height);
    if (climb.slope < m_params.minimumClimbRate || climb.slope > m_params.maximumClimbRate)
        return std::nullopt;
    if (climb.scatter > m_params.climbScatter + kScatterMultiple * heightSpread)
        return std::nullopt;
    const double rise = climb.valueAt0 - groundHeight;
    if (rise < std::max(m_params.minimumRise, kNoiseMultiple * heightSpread))
        return std::nullopt;
    // A climb keeps climbing: each third of the window stands higher than
    // the one before by a good part of what the rate makes. A jump (a false
    // echo that ends, a step) puts all its rise between two thirds.
    const size_t third = (end - climbFirst) / 3;
    const auto meanHeight = [this](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += m_samples[i].height;
        return sum / static_cast<double>(to - from);
    };
    const double first = meanHeight(climbFirst, climbFirst + third);
    const double middle = meanHeight(climbFirst + third, end - third);
    const double last = meanHeight(end - third, end);
    const double thirdSeconds = static_cast<double>(m_params.climbWindowMs) / 3000.0;
    const double expected = kSteadyShare * climb.slope * thirdSeconds;
    if (middle - first < expected || last - middle < expected)
        return std::nullopt;

    // The range on the ground may move (a sonde carried about); what
    // matters is that it runs smoothly, as a false echo does not. The
    // ground's own scatter is taken from the middle of its residuals, so
    // that earlier false echoes do not excuse a new one.
    const LineFit groundRange = fitLine(m_samples, 0, climbFirst, now, range);
    std::vector<double> residuals;
    residuals.reserve(climbFirst);
    for (size_t i = 0; i < climbFirst; ++i) {
        const double t = static_cast<double>(m_samples[i].ms - now) / 1000.0;
        residuals.push_back(std::fabs(m_samples[i].range - (groundRange.valueAt0 + groundRange.slope * t)));
    }
    const double rangeSpread = kMadToSigma * median(residuals);
    const LineFit climbRange = fitLine(m_samples, climbFirst, end, now, range);
    if (climbRange.scatter > m_params.rangeScatter + kScatterMultiple * rangeSpread)
        return std::nullopt;
    if (std::fabs(climbRange.slope) > m_params.maximumRangeRate)
        return std::nullopt;
    const double jump = std::max(m_params.rangeJump, kJumpMultiple * rangeSpread);
    for (size_t i = climbFirst + 1; i < end; ++i) {
        if (std::fabs(m_samples[i].range - m_samples[i - 1].range) > jump)
            return std::nullopt;
    }

    double firstPressure = NAN;
    double lastPressure = NAN;
    for (size_t i = climbFirst; i < end; ++i) {
        if (!std::isfinite(m_samples[i].pressure))
            continue;
        if (!std::isfinite(firstPressure))
            firstPressure = m_samples[i].pressure;
        lastPressure = m_samples[i].pressure;
    }
    if (std::isfinite(firstPressure) && firstPressure - lastPressure < m_params.minimumPressureFall)
        return std::nullopt;

    // The moment of release: where the climb's own line, fitted to the
    // samples clearly above the ground (the window may still hold a few on
    // it), leaves the launch height.
    const double clear = groundHeight + std::max(kScatterMultiple * heightSpread, m_params.climbScatter);
    size_t firstClear = end;
    for (size_t i = end; i-- > 0;) {
        if (m_samples[i].height <= clear)
            break;
        firstClear = i;
    }
    LineFit line = climb;
    if (end - firstClear >= 2) {
        const LineFit above = fitLine(m_samples, firstClear, end, now, height);
        if (above.slope >= m_params.minimumClimbRate)
            line = above;
    }
    qint64 release = now - static_cast<qint64>(std::llround((line.valueAt0 - groundHeight) / line.slope * 1000.0));
    release = std::max(release, m_samples.front().ms);
    release = std::min(release, now);
    return release;
}
