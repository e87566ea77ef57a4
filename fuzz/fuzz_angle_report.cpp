// The angle service's report: any bytes in one delivery, with any station
// corrections. Nothing may be read outside the delivery, and an accepted
// report must carry finite angles in their ranges.
#include "fuzz_support.h"

#include "tracking/angle_report.h"

#include <cmath>

namespace {

void checkReport(const AngleReport &r, const char *data, int size)
{
    if (r.status == AngleReport::NoElevation)
        return;
    FUZZ_CHECK(size >= 10, "elevation taken from a delivery of %d bytes", size);
    if (r.status != AngleReport::Accepted)
        return;
    // Every field up to the level (positions 32..36) must lie in the delivery.
    FUZZ_CHECK(size >= kAngleReportMarkerPosition, "accepted a delivery of %d bytes", size);
    const UPC &u = r.upc;
    for (const float v : {u.elevation, u.azimuth, u.eAzimuth, u.mAzimuth, u.frequency, u.level,
                          u.azimuthError, u.elevationError})
        FUZZ_CHECK(std::isfinite(v), "non-finite value in an accepted report");
    FUZZ_CHECK(u.azimuth >= 0.0f && u.azimuth <= 360.0f, "beam azimuth %f", double(u.azimuth));
    FUZZ_CHECK(u.mAzimuth <= 360.0f, "mechanical azimuth %f", double(u.mAzimuth));
    // Five characters hold at most -9999..99999.
    FUZZ_CHECK(r.deflectionArcMinutes >= -9999 && r.deflectionArcMinutes <= 99999, "deflection %d",
               r.deflectionArcMinutes);
    const bool marker = size > kAngleReportMarkerPosition && data[kAngleReportMarkerPosition] == '1';
    FUZZ_CHECK(u.markerOff == !marker, "marker flag");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input as it is, without corrections; libFuzzer's buffer has exactly
    // `size` bytes, so any read past the delivery is caught.
    const char *text = reinterpret_cast<const char *>(data);
    checkReport(parseAngleReport(text, static_cast<qint64>(size), 0.0f, 0.0f), text, static_cast<int>(size));

    // Again with corrections taken from the end of the input (any float,
    // including infinities and NaN, as a settings file could hold).
    FuzzedDataProvider provider(data, size);
    const float north = provider.ConsumeFloatingPoint<float>();
    const float vangleShift = provider.ConsumeFloatingPoint<float>();
    const std::vector<char> rest = provider.ConsumeRemainingBytes<char>();
    const fuzz::Delivery delivery(rest.data(), rest.size());
    const AngleReport r = parseAngleReport(delivery.data(), delivery.size(), north, vangleShift);
    if (std::isfinite(north))
        checkReport(r, delivery.data(), delivery.size());
    return 0;
}
