#include "flight/wind.h"

#include "core/c_format.h"
#include "flight/flight_numbers.h"

#include <cmath>

namespace {

// A mean ascent faster than this since launch means the height is not the
// sonde's (a range jump), and the profile step leaves it out.
constexpr double kMaxMeanAscent = 10.0; // m/s

const char *profileName(int which)
{
    static const char *const names[] = {"tempProfile", "humProfile", "windProfile", "heightTrack"};
    return names[which];
}

template <int Columns>
void appendReported(ProfileArray<Columns> &profile, const std::array<double, Columns> &entry,
                    int which, QByteArrayList &full)
{
    if (profile.append(entry) == ProfileArray<Columns>::Append::FullNow)
        full.append(profileName(which));
}

} // namespace

HorizontalPosition horizontalPosition(double distance, double elevationDegrees, double azimuthDegrees)
{
    const double e = elevationDegrees * kDegreesToRadians;
    const double a = azimuthDegrees * kDegreesToRadians;
    HorizontalPosition p;
    p.x = static_cast<float>(distance * std::cos(e) * std::cos(a));
    p.z = static_cast<float>(distance * std::cos(e) * std::sin(a));
    return p;
}

bool windVector(HorizontalPosition position, float timeMs, HorizontalPosition previous,
                float previousTimeMs, WindVector &wind)
{
    const float dt = timeMs - previousTimeMs;
    if (!(dt > 0.0f))
        return false;
    wind.vx = (position.x - previous.x) * 1000.0f / dt;
    wind.vz = (position.z - previous.z) * 1000.0f / dt;
    return true;
}

float windDirection(float vx, float vz)
{
    // atan2 keeps d inside 0...360 before the folding, so both loops end at once.
    double d = std::atan2(vz, vx) * kRadiansToDegrees + 180.0;
    while (d > 0)
        d -= 360.0;
    while (d < 0)
        d += 360.0;
    return static_cast<float>(d);
}

float windSpeed(float vx, float vz)
{
    return std::sqrt(vx * vx + vz * vz);
}

float midProfileValue(float fromHeight, float fromValue, float toHeight, float toValue, float at)
{
    // Least-squares line through the two points.
    const float meanX = (fromHeight + toHeight) / 2.0f;
    const float meanY = (fromValue + toValue) / 2.0f;
    const float numerator = (fromHeight - meanX) * fromValue + (toHeight - meanX) * toValue;
    const float denominator =
        fromHeight * fromHeight + toHeight * toHeight - (fromHeight + toHeight) * meanX;
    const float slope = denominator == 0.0f ? 0.0f : numerator / denominator;
    const float intercept = meanY - slope * meanX;
    return at * slope + intercept;
}

float midWindDirection(float fromSpeed, float fromDirection, float toSpeed, float toDirection)
{
    const double a = fromDirection * kDegreesToRadians;
    const double b = toDirection * kDegreesToRadians;
    // The direction a wind blows from turns with its vector, so the sum of the
    // vectors (or of their unit vectors) points the mean direction either way.
    auto resultant = [&](double wa, double wb, double &sine, double &cosine) {
        sine = wa * std::sin(a) + wb * std::sin(b);
        cosine = wa * std::cos(a) + wb * std::cos(b);
        return std::hypot(sine, cosine) > 1e-6 * (std::fabs(wa) + std::fabs(wb));
    };
    double sine = 0, cosine = 0;
    const double sa = std::fabs(fromSpeed), sb = std::fabs(toSpeed);
    if (!(sa + sb > 0.0) || !resultant(sa, sb, sine, cosine)) {
        if (!resultant(1.0, 1.0, sine, cosine))
            return toDirection;
    }
    double d = std::atan2(sine, cosine) * kRadiansToDegrees;
    if (d < 0)
        d += 360.0;
    // A direction a hair west of north rounds to 360 in single precision.
    float folded = static_cast<float>(d);
    if (folded >= 360.0f)
        folded -= 360.0f;
    return folded;
}

VerticalSpeedStep verticalSpeedStep(VerticalSpeedState &state, const QString &heightText,
                                    qint64 clockElapsedMs, bool pressureBelow80, int add100mbMs,
                                    bool perMinute)
{
    VerticalSpeedStep step;
    double height = 0;
    if (!flight::labelNumber(heightText, height))
        return step;
    const qint64 interval = kVerticalSpeedIntervalMs + (pressureBelow80 ? add100mbMs : 0);
    if (clockElapsedMs <= interval)
        return step;
    state.vsHeightPrev = state.vsHeight;
    state.vsHeight = static_cast<float>(height);
    step.computed = true;
    step.speed = (state.vsHeight - state.vsHeightPrev) / static_cast<float>(clockElapsedMs) * 1000.0f;
    const QByteArray text = cFormat("%.0f", static_cast<double>(step.speed * (perMinute ? 60.0f : 1.0f)));
    if (state.skipFirstVSpeed)
        state.skipFirstVSpeed = false;
    else
        step.text = text;
    step.alarm = step.speed < 0.0f || step.speed > 10.0f;
    return step;
}

void FlightProfiles::setSurfacePoints(double surfaceTemperature, double surfaceHumidity,
                                      double stationAltitudeM)
{
    tempProfile.setFirst({surfaceTemperature, stationAltitudeM / 1000.0});
    humProfile.setFirst({surfaceHumidity, stationAltitudeM / 1000.0});
}

FlightProfiles::StepResult FlightProfiles::profileStep(const StepInputs &inputs)
{
    StepResult result;
    const double seconds = inputs.elapsedMs / 1000.0;
    double height = 0;
    const bool haveHeight = flight::labelNumber(inputs.heightText, height);
    if (!haveHeight)
        height = 0;

    appendReported(heightTrack, {seconds, height / 1000.0}, 3, result.fullProfiles);
    result.trace += cFormat("profHeighty:%f\n", height / 1000.0);
    result.trace += cFormat("profHeightx:%f\n", seconds);
    result.trace += cFormat("profHeightC: %d\r\n", heightTrack.count());

    if (!haveHeight || !(height < kMaxMeanAscent * seconds))
        return result;
    result.checked = true;

    // While the antenna turns over the station the height, the wind and the
    // profile heights would come from where it points. The fall count and
    // the last checked height wait for the sonde to be tracked again, and the
    // next wind step spans the turn from the last position before it.
    if (inputs.antennaTurning) {
        result.skippedTurning = true;
        return result;
    }

    if (height < lastCheckedHeight) {
        ++fallCount;
        lastCheckedHeight = static_cast<float>(height);
        return result;
    }
    fallCount = 0;

    double temperature = 0;
    const int last = tempProfile.count() - 1;
    const bool rising = last < 0 || tempProfile.at(ValueHeight, last) < height / 1000.0;
    if (flight::labelNumber(inputs.tempText, temperature) && rising) {
        appendReported(tempProfile, {temperature, height / 1000.0}, 0, result.fullProfiles);
        double humidity = 0;
        if (flight::labelNumber(inputs.humText, humidity))
            appendReported(humProfile, {humidity, height / 1000.0}, 1, result.fullProfiles);
    }
    result.trace += cFormat("fillCoordProfile: %f\r\n", height);

    windStep(inputs, height, result);
    lastCheckedHeight = static_cast<float>(height);
    return result;
}

void FlightProfiles::windStep(const StepInputs &inputs, double height, StepResult &result)
{
    double distance = 0;
    double elevation = 0;
    double azimuth = 0;
    if (!flight::labelNumber(inputs.distText, distance)
        || !flight::labelNumber(inputs.elevationText, elevation)
        || !flight::labelNumber(inputs.azimuthText, azimuth))
        return;

    const HorizontalPosition position = horizontalPosition(distance, elevation, azimuth);
    const qint32 t = inputs.elapsedMs;
    if (firstWindStep) {
        prevPosTime = 0;
        const HorizontalPosition launch = horizontalPosition(
            inputs.launchDistance, inputs.launchElevationDegrees, inputs.launchAzimuthDegrees);
        prevPosX = launch.x;
        prevPosZ = launch.z;
        firstWindStep = false;
    }

    result.trace += cFormat("PROF_x=%f\n ", static_cast<double>(position.x));
    result.trace += cFormat("PROF_z=%f\n ", static_cast<double>(position.z));
    result.trace += cFormat("PROF_elev=%f\n ", elevation);
    result.trace += cFormat("PROF_azim=%f\n ", azimuth);
    result.trace += cFormat("PROF_time=%d\n ", t);
    result.trace += cFormat("PROF_time_last=%f\n ", static_cast<double>(prevPosTime));

    WindVector wind;
    const bool moved = windVector(position, static_cast<float>(t), HorizontalPosition{prevPosX, prevPosZ},
                                  prevPosTime, wind);
    prevPosX = position.x;
    prevPosZ = position.z;
    prevPosTime = static_cast<float>(t);
    if (!moved)
        return;
    result.trace += cFormat("vx=%f\n ", static_cast<double>(wind.vx));
    result.trace += cFormat("vz=%f\n", static_cast<double>(wind.vz));

    const int n = windProfile.count();
    double h = height / 1000.0;
    if (n > 0 && windProfile.at(WindHeight, n - 1) > h)
        h = windProfile.at(WindHeight, n - 1);
    const double speed = windSpeed(wind.vx, wind.vz);
    const double direction = windDirection(wind.vx, wind.vz);
    const auto appended = windProfile.append({h, speed, direction, 0, 0, 0});
    if (appended != ProfileArray<6>::Append::Stored) {
        if (appended == ProfileArray<6>::Append::FullNow)
            result.fullProfiles.append(profileName(2));
        return;
    }
    result.windComputed = true;
    windProfile.set(MidHeight, 0, windProfile.at(WindHeight, 0));
    if (n > 1) {
        const float h0 = static_cast<float>(windProfile.at(WindHeight, n - 1));
        const float h1 = static_cast<float>(h);
        const float mid = (h1 + h0) / 2.0f;
        windProfile.set(MidHeight, n, mid);
        windProfile.set(MidSpeed, n,
                        midProfileValue(h0, static_cast<float>(windProfile.at(WindSpeed, n - 1)), h1,
                                        static_cast<float>(speed), mid));
        windProfile.set(MidDirection, n,
                        midWindDirection(static_cast<float>(windProfile.at(WindSpeed, n - 1)),
                                         static_cast<float>(windProfile.at(WindDirection, n - 1)),
                                         static_cast<float>(speed), static_cast<float>(direction)));
    }
}
