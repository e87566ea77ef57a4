// The range service's message: any bytes in one delivery. The samples must be
// read inside the delivery only, and the steps that follow a message (filters,
// window follow, height) must stay defined for every range the text can give.
#include "fuzz_support.h"

#include "flight/range_message.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const RangeMessage m = parseRangeMessage(bytes, static_cast<qint64>(size));
    const bool acceptable = size >= 1 && size <= static_cast<size_t>(kRangeMessageMaxLength);
    FUZZ_CHECK(m.accepted == acceptable, "accepted %d for %zu bytes", m.accepted, size);
    if (!m.accepted) {
        FUZZ_CHECK(m.sampleCount == 0 && !m.samples, "samples in a refused message");
        return 0;
    }
    const int expectedSamples = size > kRangeTextLength ? int(size - kRangeTextLength) / kRangeSampleBytes : 0;
    FUZZ_CHECK(m.sampleCount == expectedSamples, "%d samples in %zu bytes", m.sampleCount, size);
    FUZZ_CHECK(m.range >= -99999 && m.range <= 999999, "range %d from six characters", m.range);
    if (m.sampleCount > 0)
        FUZZ_CHECK(m.samples == bytes + kRangeTextLength, "samples do not follow the range text");

    // Every sample, and the ones beyond both ends, which read as 0.
    volatile qint32 sink = 0;
    for (int i = 0; i < m.sampleCount; ++i)
        sink = m.sample(i);
    (void)sink;
    FUZZ_CHECK(m.sample(-1) == 0 && m.sample(m.sampleCount) == 0, "sample outside the message");
    double profile[kRangeProfileSamples + 1];
    profile[kRangeProfileSamples] = 12345.0;
    const int copied = copyRangeProfile(m, profile, kRangeProfileSamples);
    FUZZ_CHECK(copied == m.sampleCount, "copied %d of %d samples", copied, m.sampleCount);
    FUZZ_CHECK(profile[kRangeProfileSamples] == 12345.0, "profile copy overran its array");
    FUZZ_CHECK(copyRangeProfile(m, profile, 3) <= 3, "profile copy ignored its capacity");

    // What the range channel does with the range next.
    MedianFilter median;
    for (int type = -1; type <= 3; ++type) {
        const float filtered = filterRange(type, 0.0f, static_cast<float>(m.range), 0.1f, median);
        FUZZ_CHECK(std::isfinite(filtered), "filter %d gave a non-finite range", type);
    }
    (void)isUsableRange(m.range);
    const std::optional<int> window = followRangeWindow(m.range, 0, 0.1, 60, true);
    if (window)
        FUZZ_CHECK(*window >= 60, "window %d below the smallest", *window);
    const float elevation = m.sampleCount > 0 ? static_cast<float>(m.sample(0)) / 60.0f : 45.0f;
    const float height = sondeHeight(4.0f, m.range, elevation);
    FUZZ_CHECK(std::isfinite(height) && height >= 4.0f, "height %f", double(height));
    return 0;
}
