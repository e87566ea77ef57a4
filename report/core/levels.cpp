#include "levels.h"

#include "physics.h"

#include <algorithm>
#include <cmath>

namespace report {

const std::vector<double> &standardPressures()
{
    static const std::vector<double> p{1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    return p;
}

std::vector<Level> ascentLevels(const Profile &profile)
{
    std::vector<Level> out;
    out.reserve(profile.levels.size());
    const int last = std::min<int>(profile.burstIndex, static_cast<int>(profile.levels.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        const ProfileLevel &p = profile.levels[i];
        if (isMissing(p.pressure))
            continue;
        if (!out.empty() && !(p.pressure < out.back().pressure))
            continue;
        Level l;
        l.pressure = p.pressure;
        l.geopotential = p.geopotential;
        l.temperature = p.temperature;
        l.humidity = p.humidity;
        l.dewPoint = p.dewPoint;
        l.windDirection = p.windDirection;
        l.windSpeed = p.windSpeed;
        l.seconds = p.seconds;
        l.latitudeDisplacement = p.latitudeDisplacement;
        l.longitudeDisplacement = p.longitudeDisplacement;
        out.push_back(l);
    }
    return out;
}

namespace {

double lerp(double a, double b, double f)
{
    if (isMissing(a) || isMissing(b))
        return kMissing;
    return a + (b - a) * f;
}

double virtualOf(const Level &l)
{
    if (isMissing(l.temperature))
        return kMissing;
    double e = kMissing;
    if (!isMissing(l.dewPoint))
        e = saturationVapourPressure(l.dewPoint);
    else if (!isMissing(l.humidity))
        e = l.humidity / 100 * saturationVapourPressure(l.temperature);
    const double t = l.temperature + kKelvin;
    if (isMissing(e) || l.pressure <= 0)
        return t;
    return t / (1 - e / l.pressure * (1 - kEpsilon));
}

void interpolateWind(const Level &a, const Level &b, double f, Level &out)
{
    if (isMissing(a.windSpeed) || isMissing(b.windSpeed) || isMissing(a.windDirection) || isMissing(b.windDirection)) {
        out.windSpeed = out.windDirection = kMissing;
        return;
    }
    double ua, va, ub, vb;
    windComponents(a.windDirection, a.windSpeed, ua, va);
    windComponents(b.windDirection, b.windSpeed, ub, vb);
    const double u = ua + (ub - ua) * f, v = va + (vb - va) * f;
    out.windSpeed = windSpeedOf(u, v);
    out.windDirection = windDirectionFrom(u, v);
}

double angleGap(double a, double b)
{
    double d = std::fabs(a - b);
    while (d > 360)
        d -= 360;
    return d > 180 ? 360 - d : d;
}

} // namespace

Level interpolateLevel(const Level &a, const Level &b, double p)
{
    Level out;
    out.pressure = p;
    const double la = std::log(a.pressure), lb = std::log(b.pressure), lp = std::log(p);
    const double f = lb != la ? (lp - la) / (lb - la) : 0;
    out.temperature = lerp(a.temperature, b.temperature, f);
    out.dewPoint = lerp(a.dewPoint, b.dewPoint, f);
    out.humidity = lerp(a.humidity, b.humidity, f);
    out.seconds = lerp(a.seconds, b.seconds, f);
    out.latitudeDisplacement = lerp(a.latitudeDisplacement, b.latitudeDisplacement, f);
    out.longitudeDisplacement = lerp(a.longitudeDisplacement, b.longitudeDisplacement, f);
    interpolateWind(a, b, f, out);
    // Height: with Tv linear in ln p the thickness from a to p is
    // (Rd/g)·(ln pa − ln p)·(Tv_a + Tv_p)/2; scaling by the two levels'
    // own heights keeps the result between them.
    const double tva = virtualOf(a), tvb = virtualOf(b);
    if (isMissing(a.geopotential) || isMissing(b.geopotential)) {
        out.geopotential = kMissing;
    } else if (isMissing(tva) || isMissing(tvb) || la == lb) {
        out.geopotential = lerp(a.geopotential, b.geopotential, f);
    } else {
        const double tvp = tva + (tvb - tva) * f;
        const double part = (la - lp) * (tva + tvp) / 2;
        const double whole = (la - lb) * (tva + tvb) / 2;
        out.geopotential = a.geopotential + (b.geopotential - a.geopotential) * (part / whole);
    }
    return out;
}

std::vector<Level> standardLevels(const std::vector<Level> &levels)
{
    std::vector<Level> out;
    if (levels.empty())
        return out;
    const Level &surface = levels.front();
    size_t k = 0;
    for (double p : standardPressures()) {
        if (p > surface.pressure) {
            // Under the ground: height extrapolated with the surface virtual
            // temperature and the standard lapse rate of 6.5 K/km.
            Level l;
            l.pressure = p;
            l.belowGround = true;
            double tv = virtualOf(surface);
            if (isMissing(tv))
                tv = 288.15;
            const double gamma = 0.0065;
            const double exponent = kDryAirGasConstant * gamma / kStandardGravity;
            const double tvBelow = tv * std::pow(p / surface.pressure, exponent);
            l.geopotential = surface.geopotential - (tvBelow - tv) / gamma;
            out.push_back(l);
            continue;
        }
        if (p == surface.pressure) {
            Level l = surface;
            out.push_back(l);
            continue;
        }
        while (k + 1 < levels.size() && levels[k + 1].pressure > p)
            ++k;
        if (k + 1 >= levels.size())
            break; // above the top of the sounding
        out.push_back(interpolateLevel(levels[k], levels[k + 1], p));
    }
    return out;
}

namespace {
double lapseRate(const Level &a, const Level &b) // K per km, positive when cooling upwards
{
    return -(b.temperature - a.temperature) / (b.geopotential - a.geopotential) * 1000;
}
bool validTZ(const Level &l) { return !isMissing(l.temperature) && !isMissing(l.geopotential); }

// The tropopause test at level i: lapse rate to the next level at most
// 2 K/km and the mean lapse rate to every level within 2 km above at most
// 2 K/km.
bool tropopauseAt(const std::vector<Level> &l, size_t i)
{
    if (i + 1 >= l.size() || !(l[i + 1].geopotential > l[i].geopotential))
        return false;
    if (lapseRate(l[i], l[i + 1]) > 2)
        return false;
    for (size_t j = i + 1; j < l.size() && l[j].geopotential - l[i].geopotential <= 2000; ++j)
        if (lapseRate(l[i], l[j]) > 2)
            return false;
    return true;
}

std::vector<Level> validTemperatureLevels(const std::vector<Level> &levels)
{
    std::vector<Level> v;
    v.reserve(levels.size());
    for (const Level &l : levels)
        if (validTZ(l) && (v.empty() || l.geopotential > v.back().geopotential))
            v.push_back(l);
    return v;
}

// Thinning for the lapse-rate tests: every 1-s level would turn sensor
// noise into lapse rates. One level per 100 gpm (the mean of the levels in
// it) keeps the layers the definition speaks of.
std::vector<Level> thinned(const std::vector<Level> &v)
{
    std::vector<Level> out;
    size_t i = 0;
    while (i < v.size()) {
        const double base = std::floor(v[i].geopotential / 100);
        double sumT = 0, sumZ = 0, sumLogP = 0;
        size_t n = 0, j = i;
        while (j < v.size() && std::floor(v[j].geopotential / 100) == base) {
            sumT += v[j].temperature;
            sumZ += v[j].geopotential;
            sumLogP += std::log(v[j].pressure);
            ++n;
            ++j;
        }
        Level l = v[i + n / 2];
        l.temperature = sumT / n;
        l.geopotential = sumZ / n;
        l.pressure = std::exp(sumLogP / n);
        out.push_back(l);
        i = j;
    }
    return out;
}
} // namespace

namespace {
// The level with temperature and height nearest in pressure to p.
Level nearestValid(const std::vector<Level> &levels, double p)
{
    const Level *best = nullptr;
    for (const Level &l : levels)
        if (validTZ(l) && (!best || std::fabs(l.pressure - p) < std::fabs(best->pressure - p)))
            best = &l;
    return best ? *best : Level{};
}
} // namespace

std::vector<Level> tropopauses(const std::vector<Level> &levels)
{
    std::vector<Level> out;
    const std::vector<Level> v = thinned(validTemperatureLevels(levels));
    size_t i = 0;
    bool searchingFirst = true;
    while (i < v.size()) {
        // The first tropopause lies above 500 hPa.
        if (searchingFirst && v[i].pressure > 500) {
            ++i;
            continue;
        }
        if (!tropopauseAt(v, i)) {
            ++i;
            continue;
        }
        // The layer mean stands for the level of the ascent nearest to it:
        // that level's own values go into every group that reports it.
        out.push_back(nearestValid(levels, v[i].pressure));
        searchingFirst = false;
        // A further tropopause needs a layer above with a mean lapse rate of
        // more than 3 K/km to every level within 1 km above its base.
        size_t k = i + 1;
        bool found = false;
        for (; k < v.size(); ++k) {
            bool all = true, reached = false;
            for (size_t j = k + 1; j < v.size() && v[j].geopotential - v[k].geopotential <= 1000; ++j) {
                reached = true;
                if (lapseRate(v[k], v[j]) <= 3) {
                    all = false;
                    break;
                }
            }
            if (reached && all && k + 1 < v.size() && v.back().geopotential - v[k].geopotential >= 1000) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        // The next tropopause may lie within that layer or above it: the
        // search goes on from the layer's first level.
        i = k + 1;
    }
    return out;
}

namespace {

// Douglas–Peucker in ln p: the worst level of a stretch becomes significant
// while it departs more than the tolerance from the straight line between
// the chosen levels.
template <typename Departure>
void refine(const std::vector<Level> &l, std::vector<char> &chosen, Departure departure)
{
    std::vector<size_t> keys;
    for (size_t i = 0; i < l.size(); ++i)
        if (chosen[i])
            keys.push_back(i);
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t k = 1; k < keys.size(); ++k)
        stack.emplace_back(keys[k - 1], keys[k]);
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1)
            continue;
        double worst = 1;
        size_t at = 0;
        const double la = std::log(l[a].pressure), lb = std::log(l[b].pressure);
        for (size_t i = a + 1; i < b; ++i) {
            const double f = (std::log(l[i].pressure) - la) / (lb - la);
            const double d = departure(l[a], l[b], l[i], f);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (at) {
            chosen[at] = 1;
            stack.emplace_back(a, at);
            stack.emplace_back(at, b);
        }
    }
}

// Both sides of each edge of a missing layer: the last and first levels
// with data, and the first and last levels without, which the messages
// carry with solidi (or missing values) as the bottom and top of the layer.
void markMissingBoundaries(const std::vector<Level> &l, std::vector<char> &chosen, bool (*valid)(const Level &))
{
    for (size_t i = 0; i < l.size(); ++i)
        if ((i > 0 && valid(l[i - 1]) != valid(l[i])) || (i + 1 < l.size() && valid(l[i + 1]) != valid(l[i])))
            chosen[i] = 1;
}

bool validTemperature(const Level &l) { return !isMissing(l.temperature); }
bool validHumidity(const Level &l) { return !isMissing(l.humidity); }
bool validWind(const Level &l) { return !isMissing(l.windSpeed) && !isMissing(l.windDirection); }

std::vector<Level> pick(const std::vector<Level> &l, const std::vector<char> &chosen)
{
    std::vector<Level> out;
    for (size_t i = 0; i < l.size(); ++i)
        if (chosen[i])
            out.push_back(l[i]);
    return out;
}

size_t nearestByPressure(const std::vector<Level> &l, double p)
{
    size_t best = 0;
    for (size_t i = 1; i < l.size(); ++i)
        if (std::fabs(l[i].pressure - p) < std::fabs(l[best].pressure - p))
            best = i;
    return best;
}

} // namespace

std::vector<Level> significantTemperatureLevels(const std::vector<Level> &levels, const std::vector<Level> &tropos)
{
    if (levels.empty())
        return {};
    std::vector<char> chosen(levels.size(), 0);
    chosen.front() = 1;
    chosen.back() = 1;
    // The level between 110 and 100 hPa.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].pressure <= 110 && levels[i].pressure > 100) {
            chosen[i] = 1;
            break;
        }
    for (const Level &t : tropos)
        chosen[nearestByPressure(levels, t.pressure)] = 1;
    markMissingBoundaries(levels, chosen, validTemperature);
    markMissingBoundaries(levels, chosen, validHumidity);
    // Bases and tops of inversions and isothermal layers of 20 hPa or more,
    // or warming by 2.5 K or more.
    {
        size_t i = 0;
        while (i + 1 < levels.size()) {
            if (!validTemperature(levels[i]) || !validTemperature(levels[i + 1]) || levels[i + 1].temperature < levels[i].temperature) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j + 1 < levels.size() && validTemperature(levels[j + 1]) && levels[j + 1].temperature >= levels[j].temperature - 0.1)
                ++j;
            const double thick = levels[i].pressure - levels[j].pressure;
            const double warm = levels[j].temperature - levels[i].temperature;
            if (thick >= 20 || warm >= 2.5) {
                chosen[i] = 1;
                chosen[j] = 1;
            }
            i = j;
        }
    }
    const double bound = std::max(300.0, tropos.empty() ? 0.0 : tropos.front().pressure);
    refine(levels, chosen, [bound](const Level &a, const Level &b, const Level &x, double f) {
        double d = 0;
        if (!isMissing(x.temperature) && !isMissing(a.temperature) && !isMissing(b.temperature)) {
            const double tol = x.pressure >= bound ? 1.0 : 2.0;
            d = std::fabs(a.temperature + (b.temperature - a.temperature) * f - x.temperature) / tol;
        }
        if (!isMissing(x.humidity) && !isMissing(a.humidity) && !isMissing(b.humidity))
            d = std::max(d, std::fabs(a.humidity + (b.humidity - a.humidity) * f - x.humidity) / 15.0);
        return d;
    });
    return pick(levels, chosen);
}

namespace {
// Wind at a geopotential height by linear interpolation of the components.
bool windAtHeight(const std::vector<Level> &l, double z, double &u, double &v)
{
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        const Level &a = l[i], &b = l[i + 1];
        if (!(a.geopotential <= z && z <= b.geopotential))
            continue;
        if (!validWind(a) || !validWind(b))
            return false;
        double ua, va, ub, vb;
        windComponents(a.windDirection, a.windSpeed, ua, va);
        windComponents(b.windDirection, b.windSpeed, ub, vb);
        const double f = b.geopotential > a.geopotential ? (z - a.geopotential) / (b.geopotential - a.geopotential) : 0;
        u = ua + (ub - ua) * f;
        v = va + (vb - va) * f;
        return true;
    }
    return false;
}
} // namespace

std::vector<MaxWind> maximumWinds(const std::vector<Level> &levels)
{
    std::vector<MaxWind> out;
    // Index of the highest level with wind.
    int top = -1;
    for (size_t i = 0; i < levels.size(); ++i)
        if (validWind(levels[i]))
            top = static_cast<int>(i);
    // Runs of wind faster than 30 m/s above 500 hPa; the fastest level of
    // each run is a candidate.
    std::vector<size_t> candidates;
    size_t i = 0;
    while (i < levels.size()) {
        if (!(levels[i].pressure <= 500 && validWind(levels[i]) && levels[i].windSpeed > 30)) {
            ++i;
            continue;
        }
        size_t best = i;
        while (i < levels.size() && validWind(levels[i]) && levels[i].windSpeed > 30) {
            if (levels[i].windSpeed > levels[best].windSpeed)
                best = i;
            ++i;
        }
        candidates.push_back(best);
    }
    if (candidates.empty())
        return out;
    // The fastest is the maximum wind; another is kept when the wind between
    // them drops by 10 m/s or more below both.
    std::vector<size_t> order = candidates;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return levels[a].windSpeed > levels[b].windSpeed; });
    std::vector<size_t> kept;
    for (size_t c : order) {
        bool separate = true;
        for (size_t k : kept) {
            const size_t lo = std::min(c, k), hi = std::max(c, k);
            double minimum = 1e9;
            for (size_t j = lo; j <= hi; ++j)
                if (validWind(levels[j]))
                    minimum = std::min(minimum, levels[j].windSpeed);
            if (minimum > std::min(levels[c].windSpeed, levels[k].windSpeed) - 10)
                separate = false;
        }
        if (separate)
            kept.push_back(c);
    }
    std::sort(kept.begin(), kept.end());
    for (size_t k : kept) {
        MaxWind m;
        m.level = levels[k];
        // At the top of the wind sounding (within its last 300 gpm, the
        // smoothing window's reach) the wind may still have been increasing.
        m.atTop = top >= 0 && levels[top].geopotential - m.level.geopotential <= 300;
        double u0, v0, u, v;
        windComponents(m.level.windDirection, m.level.windSpeed, u0, v0);
        if (windAtHeight(levels, m.level.geopotential - 1000, u, v))
            m.shearBelow = std::hypot(u - u0, v - v0);
        if (windAtHeight(levels, m.level.geopotential + 1000, u, v))
            m.shearAbove = std::hypot(u - u0, v - v0);
        out.push_back(m);
    }
    return out;
}

std::vector<Level> significantWindLevels(const std::vector<Level> &levels, const std::vector<MaxWind> &maxima)
{
    std::vector<Level> w;
    for (const Level &l : levels)
        w.push_back(l);
    if (w.empty())
        return {};
    std::vector<char> chosen(w.size(), 0);
    chosen.front() = 1;
    int top = -1;
    for (size_t i = 0; i < w.size(); ++i)
        if (validWind(w[i]))
            top = static_cast<int>(i);
    if (top >= 0)
        chosen[top] = 1;
    for (const MaxWind &m : maxima)
        chosen[nearestByPressure(w, m.level.pressure)] = 1;
    // The level between 110 and 100 hPa, as for temperature.
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i].pressure <= 110 && w[i].pressure > 100) {
            if (validWind(w[i]))
                chosen[i] = 1;
            break;
        }
    markMissingBoundaries(w, chosen, validWind);
    refine(w, chosen, [](const Level &a, const Level &b, const Level &x, double f) {
        if (!validWind(a) || !validWind(b) || !validWind(x))
            return 0.0;
        Level i;
        interpolateWind(a, b, f, i);
        const double ds = std::fabs(i.windSpeed - x.windSpeed) / 5.0;
        const double dd = angleGap(i.windDirection, x.windDirection) / 10.0;
        return std::max(ds, dd);
    });
    std::vector<Level> out = pick(w, chosen);
    // Nothing above the top of the wind sounding.
    while (out.size() > 1 && !validWind(out.back()))
        out.pop_back();
    return out;
}

std::vector<MissingLayer> missingLayers(const std::vector<Level> &levels)
{
    std::vector<MissingLayer> out;
    const auto scan = [&](MissingQuantity q, bool (*valid)(const Level &)) {
        size_t i = 0;
        while (i < levels.size()) {
            if (valid(levels[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 < levels.size() && !valid(levels[j + 1]))
                ++j;
            MissingLayer m;
            m.quantity = q;
            m.bottom = levels[i];
            m.top = levels[j];
            m.fromSurface = i == 0;
            m.toTop = j + 1 == levels.size();
            out.push_back(m);
            i = j + 1;
        }
    };
    scan(MissingQuantity::Temperature, validTemperature);
    scan(MissingQuantity::Humidity, validHumidity);
    scan(MissingQuantity::Wind, validWind);
    // Bottom up, whatever the quantity.
    std::stable_sort(out.begin(), out.end(), [](const MissingLayer &a, const MissingLayer &b) { return a.bottom.pressure > b.bottom.pressure; });
    return out;
}

Level reportedLevel(const Level &l)
{
    auto to = [](double v, double step) { return isMissing(v) ? v : std::round(v / step) * step; };
    Level r = l;
    r.pressure = to(l.pressure, 0.01);
    r.geopotential = to(l.geopotential, 0.1);
    r.temperature = to(l.temperature, 0.01);
    r.dewPoint = to(l.dewPoint, 0.01);
    r.windSpeed = to(l.windSpeed, 0.1);
    r.windDirection = reportedWindDirection(l.windDirection, l.windSpeed, 0.1);
    if (isMissing(r.windSpeed))
        r.windDirection = kMissing;
    return r;
}

Sounding analyseProfile(const Profile &profile)
{
    Sounding s;
    const std::vector<Level> asc = ascentLevels(profile);
    if (asc.empty())
        return s;
    s.surface = asc.front();
    s.topPressure = asc.back().pressure;
    for (const Level &l : asc)
        if (validWind(l)) {
            s.windTopPressure = l.pressure;
            s.windTopSeconds = l.seconds;
        }
    // A wind missing from the top of the wind sounding up is no layer of
    // missing data: the wind sounding ended there.
    for (const MissingLayer &m : missingLayers(asc))
        if (!(m.quantity == MissingQuantity::Wind && m.toTop))
            s.missing.push_back(m);
    s.standard = standardLevels(asc);
    if (profile.missingBottomUntil > 0) {
        for (const Level &l : asc)
            if (l.seconds >= profile.missingBottomUntil) {
                s.missingBottomTopPressure = reportedLevel(l).pressure; // as both messages code it
                break;
            }
        // Without a track from the ground up, the wind of the standard
        // surfaces in the layer is as unknown as their temperature.
        if (profile.surfaceFromInfo && asc.size() > 1)
            for (Level &l : s.standard)
                if (!l.belowGround && l.pressure < s.surface.pressure && l.pressure > asc[1].pressure)
                    l.windDirection = l.windSpeed = kMissing;
    }
    s.tropopauses = tropopauses(asc);
    s.significantTemperature = significantTemperatureLevels(asc, s.tropopauses);
    s.maxWinds = maximumWinds(asc);
    s.significantWind = significantWindLevels(asc, s.maxWinds);
    // Both messages code the same values: TEMP from what BUFR carries.
    s.surface = reportedLevel(s.surface);
    for (std::vector<Level> *list : {&s.standard, &s.tropopauses, &s.significantTemperature, &s.significantWind})
        for (Level &l : *list)
            l = reportedLevel(l);
    for (MaxWind &m : s.maxWinds)
        m.level = reportedLevel(m.level);
    return s;
}

} // namespace report
