#include "profile.h"

#include "physics.h"

#include <GeographicLib/Geodesic.hpp>

#include <QTimeZone>
#include <algorithm>

namespace report {

QDateTime launchTimeUtc(const InfoFile &info, const QTimeZone &zone)
{
    const QDateTime local(QDate(info.year, info.month, info.day), QTime(info.hour, info.minute), zone);
    return local.toUTC();
}

namespace {

// Linear interpolation in time of one meteo column; missing when the point
// falls in a gap longer than maxGap or next to a missing value.
double meteoAt(const std::vector<MeteoLine> &m, double t, double maxGap, double MeteoLine::*field, size_t &cursor)
{
    if (m.empty())
        return kMissing;
    while (cursor + 1 < m.size() && m[cursor + 1].seconds <= t)
        ++cursor;
    const MeteoLine &a = m[cursor];
    if (t < a.seconds)
        return kMissing;
    if (cursor + 1 >= m.size())
        return (t - a.seconds) <= maxGap / 2 ? a.*field : kMissing;
    const MeteoLine &b = m[cursor + 1];
    if (b.seconds - a.seconds > maxGap)
        return kMissing;
    const double va = a.*field, vb = b.*field;
    if (isMissing(va) || isMissing(vb))
        return kMissing;
    if (b.seconds == a.seconds)
        return va;
    return va + (vb - va) * (t - a.seconds) / (b.seconds - a.seconds);
}

} // namespace

namespace {
// Height and horizontal position of each line after the launch line as the
// local least-squares line in time over a centred window (not across a
// coordinate gap): the angle steps of rounded coordinates become the steady
// climb they stand for, a real change of the climb stays (the line follows
// a descent as well).
void smoothRoundedPositions(std::vector<ProfileLevel> &levels, double window, double maxGap, double latitude)
{
    const size_t n = levels.size();
    if (n < 3)
        return;
    std::vector<double> st(n + 1, 0), stt(n + 1, 0), sh(n + 1, 0), sth(n + 1, 0), sx(n + 1, 0), stx(n + 1, 0), sy(n + 1, 0), sty(n + 1, 0);
    const double t0 = levels[0].seconds;
    for (size_t i = 0; i < n; ++i) {
        const ProfileLevel &l = levels[i];
        const double t = l.seconds - t0;
        st[i + 1] = st[i] + t;
        stt[i + 1] = stt[i] + t * t;
        sh[i + 1] = sh[i] + l.height;
        sth[i + 1] = sth[i] + t * l.height;
        sx[i + 1] = sx[i] + l.east;
        stx[i + 1] = stx[i] + t * l.east;
        sy[i + 1] = sy[i] + l.north;
        sty[i + 1] = sty[i] + t * l.north;
    }
    std::vector<size_t> start(n, 1), end(n, n - 1);
    for (size_t i = 2; i < n; ++i)
        start[i] = levels[i].seconds - levels[i - 1].seconds > maxGap ? i : start[i - 1];
    for (size_t i = n - 1; i-- > 1;)
        end[i] = levels[i + 1].seconds - levels[i].seconds > maxGap ? i : end[i + 1];
    std::vector<ProfileLevel> out = levels;
    const double half = window / 2;
    size_t lo = 1, hi = 1;
    for (size_t i = 1; i < n; ++i) {
        const double t = levels[i].seconds;
        if (lo < start[i])
            lo = start[i];
        while (lo < i && levels[lo].seconds < t - half)
            ++lo;
        if (hi < i)
            hi = i;
        while (hi + 1 <= end[i] && levels[hi + 1].seconds <= t + half)
            ++hi;
        const double k = static_cast<double>(hi - lo + 1);
        if (k < 3)
            continue;
        const double mt = (st[hi + 1] - st[lo]) / k;
        const double var = (stt[hi + 1] - stt[lo]) / k - mt * mt;
        if (!(var > 1e-9))
            continue;
        auto fit = [&](const std::vector<double> &s, const std::vector<double> &ts) {
            const double m = (s[hi + 1] - s[lo]) / k;
            const double slope = ((ts[hi + 1] - ts[lo]) / k - mt * m) / var;
            return m + slope * (t - t0 - mt);
        };
        out[i].height = fit(sh, sth);
        out[i].east = fit(sx, stx);
        out[i].north = fit(sy, sty);
        out[i].geopotential = geopotentialHeight(out[i].height, latitude + levels[i].latitudeDisplacement);
    }
    levels.swap(out);
}
} // namespace

Profile buildProfile(const FlightInput &input, const QDateTime &launchUtc, const ProfileOptions &options)
{
    Profile profile;
    profile.info = input.info;
    profile.launchUtc = launchUtc;
    const InfoFile &info = input.info;
    if (input.coords.empty())
        return profile;
    // The station's launch line is at 0 s; a file without it lost its first
    // lines, and the surface comes from the info file.
    const size_t offset = input.coords.front().seconds > 0 ? 1 : 0;
    profile.surfaceFromInfo = offset == 1;
    const size_t n = input.coords.size() + offset;
    profile.levels.resize(n);

    const GeographicLib::Geodesic &geod = GeographicLib::Geodesic::WGS84();
    const double antenna = info.stationAltitude + info.radarAboveStation;

    // Geometry. The launch line (time 0) is the surface level: the sonde on
    // the ground at the launch point, at the station's height.
    if (offset) {
        ProfileLevel &l = profile.levels[0];
        l.height = info.stationAltitude;
        l.geopotential = geopotentialHeight(l.height, info.latitude);
    }
    for (size_t i = offset; i < n; ++i) {
        const CoordLine &c = input.coords[i - offset];
        ProfileLevel &l = profile.levels[i];
        l.seconds = c.seconds;
        const RayPoint ray = rayPoint(c.range, c.elevation, options.radiusFactor);
        l.height = i == 0 ? info.stationAltitude : antenna + ray.height;
        l.north = ray.groundDistance * std::cos(c.azimuth);
        l.east = ray.groundDistance * std::sin(c.azimuth);
        double lat = 0, lon = 0;
        geod.Direct(info.latitude, info.longitude, c.azimuth * 180.0 / M_PI, ray.groundDistance, lat, lon);
        l.latitudeDisplacement = lat - info.latitude;
        double dlon = lon - info.longitude;
        if (dlon > 180)
            dlon -= 360;
        if (dlon < -180)
            dlon += 360;
        l.longitudeDisplacement = dlon;
        l.geopotential = geopotentialHeight(l.height, info.latitude + l.latitudeDisplacement);
    }

    if (input.roundedCoordinates && options.roundedSmoothingSeconds > 0)
        smoothRoundedPositions(profile.levels, options.roundedSmoothingSeconds, options.maxGapSeconds, info.latitude);

    // Temperature and humidity at the coordinate times. The first meteo line
    // is the surface line of the launch.
    size_t cursorT = 0, cursorU = 0;
    std::vector<double> fillT(n, kMissing);
    for (size_t i = 0; i < n; ++i) {
        ProfileLevel &l = profile.levels[i];
        l.temperature = meteoAt(input.meteo, l.seconds, options.maxGapSeconds, &MeteoLine::temperature, cursorT);
        l.humidity = meteoAt(input.meteo, l.seconds, options.maxGapSeconds, &MeteoLine::humidity, cursorU);
        if (!isMissing(l.humidity))
            l.humidity = std::clamp(l.humidity, 0.0, 100.0);
        l.dewPoint = dewPoint(l.temperature, l.humidity);
        fillT[i] = l.temperature;
    }
    // Coordinates that begin high above the ground: no measurement belongs
    // to the surface, whatever the meteo file says at 0 s.
    if (n > 1 && profile.levels[1].seconds > options.maxGapSeconds) {
        ProfileLevel &s = profile.levels[0];
        s.temperature = s.humidity = s.dewPoint = kMissing;
        fillT[0] = kMissing;
    }
    // A layer without data from the ground up: the surface has no
    // temperature and the first measured one lies beyond a gap.
    size_t firstMeasured = 0;
    while (firstMeasured < n && isMissing(fillT[firstMeasured]))
        ++firstMeasured;
    if (firstMeasured > 0 && firstMeasured < n && profile.levels[firstMeasured].seconds > options.maxGapSeconds)
        profile.missingBottomUntil = profile.levels[firstMeasured].seconds;
    // The pressure integration still needs a surface temperature: the lowest
    // measured one carried down at the standard atmosphere's 6.5 K/km (the
    // bridging below then fills the layer along that line). Only the
    // pressures use it; the layer's temperatures stay missing.
    if (firstMeasured > 0 && firstMeasured < n)
        fillT[0] = fillT[firstMeasured]
            + 0.0065 * (profile.levels[firstMeasured].geopotential - profile.levels[0].geopotential);
    // The pressure integration needs a temperature through short stretches
    // of missing telemetry: bridge them linearly in height; beyond the last
    // measured temperature the pressure is missing as well.
    {
        int last = -1;
        for (size_t i = 0; i < n; ++i) {
            if (isMissing(fillT[i]))
                continue;
            if (last >= 0 && static_cast<int>(i) - last > 1) {
                const double za = profile.levels[last].geopotential, zb = profile.levels[i].geopotential;
                for (size_t k = last + 1; k < i; ++k) {
                    const double f = zb != za ? (profile.levels[k].geopotential - za) / (zb - za) : 0.5;
                    fillT[k] = fillT[last] + (fillT[i] - fillT[last]) * std::clamp(f, 0.0, 1.0);
                }
            }
            last = static_cast<int>(i);
        }
    }

    // Pressure: hypsometric steps from the surface pressure.
    profile.levels[0].pressure = info.surfacePressure;
    if (isMissing(fillT[0]))
        profile.levels[0].pressure = info.surfacePressure; // the surface pressure is measured
    for (size_t i = 1; i < n; ++i) {
        const ProfileLevel &a = profile.levels[i - 1];
        ProfileLevel &b = profile.levels[i];
        if (isMissing(a.pressure) || isMissing(fillT[i - 1]) || isMissing(fillT[i])) {
            b.pressure = kMissing;
            continue;
        }
        const double tva = virtualTemperature(fillT[i - 1], a.humidity, a.pressure);
        // The top's vapour pressure needs its pressure: one estimate with the
        // bottom's is enough at these step sizes.
        const double guess = hypsometricPressure(a.pressure, b.geopotential - a.geopotential, tva);
        const double tvb = virtualTemperature(fillT[i], b.humidity, guess);
        b.pressure = hypsometricPressure(a.pressure, b.geopotential - a.geopotential, 0.5 * (tva + tvb));
    }

    // Wind: least-squares slope of east and north over a centred window.
    // Prefix sums make the whole flight O(n).
    std::vector<double> st(n + 1, 0), stt(n + 1, 0), sx(n + 1, 0), stx(n + 1, 0), sy(n + 1, 0), sty(n + 1, 0);
    const double t0 = profile.levels[0].seconds;
    for (size_t i = 0; i < n; ++i) {
        const ProfileLevel &l = profile.levels[i];
        const double t = l.seconds - t0;
        st[i + 1] = st[i] + t;
        stt[i + 1] = stt[i] + t * t;
        sx[i + 1] = sx[i] + l.east;
        stx[i + 1] = stx[i] + t * l.east;
        sy[i + 1] = sy[i] + l.north;
        sty[i + 1] = sty[i] + t * l.north;
    }
    // Index of the first line after each coordinate gap, to keep windows
    // from reaching across one.
    std::vector<size_t> segmentStart(n, 0);
    for (size_t i = 1; i < n; ++i)
        segmentStart[i] = (profile.levels[i].seconds - profile.levels[i - 1].seconds > options.maxGapSeconds) ? i : segmentStart[i - 1];
    std::vector<size_t> segmentEnd(n, n - 1);
    for (size_t i = n - 1; i-- > 0;)
        segmentEnd[i] = (profile.levels[i + 1].seconds - profile.levels[i].seconds > options.maxGapSeconds) ? i : segmentEnd[i + 1];

    const double half = options.windWindowSeconds / 2;
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < n; ++i) {
        ProfileLevel &l = profile.levels[i];
        if (i == 0 && !isMissing(info.surfaceWindSpeed)) {
            l.windSpeed = info.surfaceWindSpeed;
            l.windDirection = info.surfaceWindSpeed == 0 ? 0 : (isMissing(info.surfaceWindDirection) ? kMissing : info.surfaceWindDirection);
            if (l.windDirection == 0 && l.windSpeed > 0)
                l.windDirection = 360;
            continue;
        }
        while (lo < i && profile.levels[lo].seconds < l.seconds - half)
            ++lo;
        while (hi + 1 < n && profile.levels[hi + 1].seconds <= l.seconds + half)
            ++hi;
        if (hi < i)
            hi = i;
        const size_t a = std::max(lo, std::max<size_t>(segmentStart[i], 1)); // the launch line is not on the track
        const size_t b = std::min(hi, segmentEnd[i]);
        const double count = static_cast<double>(b + 1 - std::min(a, b + 1));
        const double span = b >= a ? profile.levels[b].seconds - profile.levels[a].seconds : 0;
        if (count < 3 || span < half) {
            l.windSpeed = l.windDirection = kMissing;
            continue;
        }
        const double s1 = st[b + 1] - st[a], s2 = stt[b + 1] - stt[a];
        const double den = count * s2 - s1 * s1;
        const double u = (count * (stx[b + 1] - stx[a]) - s1 * (sx[b + 1] - sx[a])) / den;
        const double v = (count * (sty[b + 1] - sty[a]) - s1 * (sy[b + 1] - sy[a])) / den;
        // The sonde drifts with the air: the wind blows towards its motion.
        l.windSpeed = windSpeedOf(u, v);
        l.windDirection = windDirectionFrom(u, v);
    }

    // The ascent ends at the lowest pressure (the burst).
    int burst = 0;
    for (size_t i = 0; i < n; ++i)
        if (!isMissing(profile.levels[i].pressure) && profile.levels[i].pressure < profile.levels[burst].pressure)
            burst = static_cast<int>(i);
    profile.burstIndex = burst;
    return profile;
}

QByteArray profileFileText(const Profile &profile)
{
    QByteArray out;
    out.reserve(static_cast<int>(profile.levels.size()) * 110 + 200);
    out += "# time_s\theight_m\tgeopotential_gpm\tnorth_m\teast_m\tlat_disp_deg\tlon_disp_deg\tpressure_hPa\t"
           "temperature_C\thumidity_pct\tdewpoint_C\twind_dir_deg\twind_speed_ms\n";
    // Each number is formatted to its own length: no buffer of a fixed size
    // is ever filled from the flight's values.
    auto put = [&out](double v, int decimals, char end) {
        if (isMissing(v))
            out += "NaN";
        else
            out += QByteArray::number(v, 'f', decimals); // C locale whatever the environment
        out += end;
    };
    for (const ProfileLevel &l : profile.levels) {
        put(l.seconds, 3, '\t');
        put(l.height, 1, '\t');
        put(l.geopotential, 1, '\t');
        put(l.north, 1, '\t');
        put(l.east, 1, '\t');
        put(l.latitudeDisplacement, 5, '\t');
        put(l.longitudeDisplacement, 5, '\t');
        put(l.pressure, 2, '\t');
        put(l.temperature, 2, '\t');
        put(l.humidity, 1, '\t');
        put(l.dewPoint, 2, '\t');
        put(reportedWindDirection(l.windDirection, l.windSpeed, 0.1), 0, '\t');
        put(l.windSpeed, 1, '\n');
    }
    return out;
}

} // namespace report
