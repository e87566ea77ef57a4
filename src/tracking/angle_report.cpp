#include "tracking/angle_report.h"

#include "core/c_format.h"
#include "tracking/wire_numbers.h"

#include <cmath>
#include <cstdio>

namespace {

// Field positions of the report.
struct Field
{
    int position;
    int width;
};
constexpr Field kDeflectionField{0, 5};
constexpr Field kElevationField{5, 5};
constexpr Field kMechanicalField{10, 5};
constexpr Field kFrequencyField{15, 7};
constexpr Field kAzimuthErrorField{22, 5};
constexpr Field kElevationErrorField{27, 5};
constexpr Field kLevelField{32, 5};

bool fieldInside(const Field &field, qint64 length)
{
    return field.position + field.width <= length;
}

bool readInteger(const char *data, qint64 length, const Field &field, long long *value)
{
    return fieldInside(field, length)
           && wire::parseInteger(data + field.position, field.width, value);
}

bool readDecimal(const char *data, qint64 length, const Field &field, float *value)
{
    return fieldInside(field, length)
           && wire::parseDecimal(data + field.position, field.width, value);
}

} // namespace

long long reduceBeamAzimuth(long long arcMinutes)
{
    // Same result as repeatedly taking or adding a turn, without the loop.
    if (arcMinutes > kArcMinutesPerTurn)
        return (arcMinutes - 1) % kArcMinutesPerTurn + 1;
    if (arcMinutes < 0) {
        const long long r = arcMinutes % kArcMinutesPerTurn;
        return r < 0 ? r + kArcMinutesPerTurn : r;
    }
    return arcMinutes;
}

AngleReport parseAngleReport(const char *data, qint64 length, float northDegrees,
                             float vangleShiftDegrees)
{
    AngleReport report;
    if (!data || length <= 0)
        return report;

    long long elevationField = 0;
    if (!readInteger(data, length, kElevationField, &elevationField))
        return report;
    const long long vangleShift =
        wire::truncateToLongLong(static_cast<double>(vangleShiftDegrees * 60.0f));
    const long long trueElevation = elevationField + vangleShift + kReportElevationOffset;
    report.elevationArcMinutes = wire::truncateToInt(static_cast<double>(trueElevation));
    report.status = AngleReport::Dropped;

    UPC &upc = report.upc;
    long long deflection = 0;
    if (!readInteger(data, length, kDeflectionField, &deflection))
        return report;
    upc.eAzimuth = static_cast<float>(deflection) / kArcMinutesPerDegree;
    upc.elevation = static_cast<float>(report.elevationArcMinutes) / kArcMinutesPerDegree;

    // The order of these reads is the order in which a bad field drops the report.
    if (!readDecimal(data, length, kFrequencyField, &upc.frequency)
        || !readDecimal(data, length, kLevelField, &upc.level)
        || !readDecimal(data, length, kAzimuthErrorField, &upc.azimuthError)
        || !readDecimal(data, length, kElevationErrorField, &upc.elevationError))
        return report;

    long long mechanical = 0;
    if (!readInteger(data, length, kMechanicalField, &mechanical))
        return report;
    if (mechanical > kArcMinutesPerTurn)
        mechanical = (mechanical - 1) % kArcMinutesPerTurn + 1;

    const float beamSum = static_cast<float>(deflection + mechanical) + northDegrees * 60.0f;
    if (!std::isfinite(beamSum))
        return report;
    const long long beam = reduceBeamAzimuth(wire::truncateToLongLong(static_cast<double>(beamSum)));
    upc.mAzimuth = static_cast<float>(mechanical) / kArcMinutesPerDegree;
    upc.azimuth = static_cast<float>(beam) / kArcMinutesPerDegree;

    upc.markerOff = !(length > kAngleReportMarkerPosition && data[kAngleReportMarkerPosition] == '1');
    report.deflectionArcMinutes = static_cast<int>(deflection);
    report.status = AngleReport::Accepted;
    return report;
}

int freqCodeFromMegahertz(double megahertz)
{
    return wire::truncateToInt((megahertz - 200.0) / 0.1 + 0.5);
}

QByteArray formatAngleReply(int azimuthCommand, int elevationCommand, float vangleShiftDegrees,
                            int freqCode, const AngleReplyFlags &flags)
{
    // The elevation correction is taken off as the whole arc-minutes the
    // report added, truncate(vangleshift x 60): subtracting the unrounded
    // product would send one arc-minute less than was reported whenever it
    // has a fraction (0.1 degree is 6.0000002 in single precision), and an
    // antenna following the reply would sink by that much on every report.
    const float correction = static_cast<float>(wire::truncateToInt(static_cast<double>(vangleShiftDegrees * 60.0f)));
    const float transmitted =
        static_cast<float>(static_cast<long long>(elevationCommand) - kReportElevationOffset) - correction;
    const int e = wire::truncateToInt(static_cast<double>(transmitted));
    const auto yn = [](bool on) { return on ? 'Y' : 'N'; };
    const char f1 = yn(flags.wideBeam), f2 = yn(flags.lock), f3 = yn(flags.pll),
               f4 = yn(flags.autosearch);

    // The service reads these exact paddings: a negative deflection is written
    // left-aligned with at least three digits, a negative elevation command
    // gives at least four. Integer conversions are locale-free.
    char buffer[80];
    int n;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    if (azimuthCommand >= 0 && elevationCommand >= 0)
        n = std::snprintf(buffer, sizeof buffer, "%4d%5d%0.6d%c%c%c%c", azimuthCommand, e, freqCode, f1, f2, f3, f4);
    else if (azimuthCommand < 0 && elevationCommand >= 0)
        n = std::snprintf(buffer, sizeof buffer, "%-0.3d%5d%0.6d%c%c%c%c", azimuthCommand, e, freqCode, f1, f2, f3, f4);
    else if (azimuthCommand >= 0)
        n = std::snprintf(buffer, sizeof buffer, "%4d%-0.4d%0.6d%c%c%c%c", azimuthCommand, e, freqCode, f1, f2, f3, f4);
    else
        n = std::snprintf(buffer, sizeof buffer, "%-0.3d%-0.4d%0.6d%c%c%c%c", azimuthCommand, e, freqCode, f1, f2, f3, f4);
#pragma GCC diagnostic pop
    if (n < 0 || n >= static_cast<int>(sizeof buffer) - 1)
        return QByteArray();
    buffer[n++] = flags.attenuator ? 'A' : 'n';
    return QByteArray(buffer, n);
}

QByteArray formatStateLine(const StateLineValues &v)
{
    QByteArray line("WEXA_DATA ");
    line.reserve(160);
    line += "D:" + v.range.toUtf8();
    line += "A:" + v.azimuth.toUtf8();
    line += "E:" + v.elevation.toUtf8();
    line += v.pllOn ? "PLL:1" : "PLL:0";
    line += v.lock ? "LCK:1" : "LCK:0";
    line += cFormat("LVL:%gW:%dF:%gM:%dH:", static_cast<double>(v.levelValue), v.window,
                    v.frequency, v.trackingMode);
    line += v.height.toUtf8();
    line += cFormat("AE:%gEE:%g", v.azimuthError, v.elevationError);
    return line;
}
