#include "flight_view.h"

#include "flight/range_message.h"
#include "flight/wind.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace wexa_server {

namespace {
constexpr double kEarthRadius = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

double round1(double v) { return std::round(v * 10) / 10; }
double round6(double v) { return std::round(v * 1e6) / 1e6; }
} // namespace

TrackPoint trackPoint(const FlightSummary &flight, const FlightPoint &p)
{
    const double azDeg = p.azimuth * kRadiansToDegrees;
    const double elDeg = p.elevation * kRadiansToDegrees;
    const HorizontalPosition h = horizontalPosition(p.range, elDeg, azDeg);
    TrackPoint t;
    t.t = p.t;
    t.height = sondeHeight(float(flight.altitude), p.range, elDeg);
    // x points north, z east; the offsets are small beside the earth.
    t.latitude = flight.latitude + double(h.x) / kEarthRadius * 180 / kPi;
    const double c = std::cos(flight.latitude * kPi / 180);
    t.longitude = flight.longitude + (c > 1e-6 ? double(h.z) / (kEarthRadius * c) * 180 / kPi : 0);
    return t;
}

QVector<TrackPoint> trackPoints(const FlightSummary &flight, const QVector<FlightPoint> &points)
{
    QVector<TrackPoint> out;
    out.reserve(points.size());
    for (const FlightPoint &p : points)
        out.append(trackPoint(flight, p));
    return out;
}

std::optional<double> heightAt(const QVector<TrackPoint> &track, double t)
{
    if (track.isEmpty() || t < track.first().t || t > track.last().t)
        return std::nullopt;
    auto it = std::lower_bound(track.begin(), track.end(), t, [](const TrackPoint &p, double v) { return p.t < v; });
    if (it == track.begin())
        return it->height;
    const TrackPoint &b = *it;
    const TrackPoint &a = *(it - 1);
    if (b.t <= a.t)
        return b.height;
    return a.height + (b.height - a.height) * (t - a.t) / (b.t - a.t);
}

QVector<MeteoAtHeight> meteoAtHeights(const QVector<TrackPoint> &track, const QVector<MeteoPoint> &meteo)
{
    QVector<MeteoAtHeight> out;
    for (const MeteoPoint &m : meteo) {
        if (std::abs(m.temperature - kMissingMeteo) < 0.01 || std::abs(m.humidity - kMissingMeteo) < 0.01)
            continue;
        const auto h = heightAt(track, m.t);
        if (!h)
            continue;
        out.append(MeteoAtHeight{m.t, *h, m.temperature, m.humidity});
    }
    return out;
}

QVector<WindLevel> windProfile(const FlightSummary &flight, const QVector<FlightPoint> &points, double windowSeconds)
{
    QVector<WindLevel> out;
    if (points.size() < 2)
        return out;
    int start = 0;
    for (int i = 1; i < points.size(); ++i) {
        const FlightPoint &a = points[start];
        const FlightPoint &b = points[i];
        if (b.t - a.t < windowSeconds)
            continue;
        const HorizontalPosition pa = horizontalPosition(a.range, a.elevation * kRadiansToDegrees, a.azimuth * kRadiansToDegrees);
        const HorizontalPosition pb = horizontalPosition(b.range, b.elevation * kRadiansToDegrees, b.azimuth * kRadiansToDegrees);
        WindVector w;
        if (windVector(pb, float(b.t * 1000), pa, float(a.t * 1000), w)) {
            const double ha = sondeHeight(float(flight.altitude), a.range, a.elevation * kRadiansToDegrees);
            const double hb = sondeHeight(float(flight.altitude), b.range, b.elevation * kRadiansToDegrees);
            out.append(WindLevel{(ha + hb) / 2, windDirection(w.vx, w.vz), windSpeed(w.vx, w.vz)});
        }
        start = i;
    }
    return out;
}

namespace {

QJsonObject summaryObject(const FlightSummary &f)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), double(f.id));
    o.insert(QStringLiteral("station"), f.stationIndex);
    o.insert(QStringLiteral("started"), double(f.startedMs));
    o.insert(QStringLiteral("updated"), double(f.updatedMs));
    o.insert(QStringLiteral("points"), f.points);
    o.insert(QStringLiteral("meteoPoints"), f.meteoPoints);
    if (f.hasPosition) {
        o.insert(QStringLiteral("latitude"), f.latitude);
        o.insert(QStringLiteral("longitude"), f.longitude);
    }
    o.insert(QStringLiteral("altitude"), f.altitude);
    return o;
}

QJsonArray trackArray(const QVector<TrackPoint> &track, bool hasPosition)
{
    QJsonArray a;
    for (const TrackPoint &p : track) {
        QJsonArray row;
        row.append(round1(p.t));
        row.append(hasPosition ? QJsonValue(round6(p.latitude)) : QJsonValue());
        row.append(hasPosition ? QJsonValue(round6(p.longitude)) : QJsonValue());
        row.append(round1(p.height));
        a.append(row);
    }
    return a;
}

} // namespace

QByteArray trackJson(const FlightSummary &flight, int from, const QVector<TrackPoint> &track)
{
    QJsonObject o = summaryObject(flight);
    o.insert(QStringLiteral("from"), from);
    o.insert(QStringLiteral("track"), trackArray(track, flight.hasPosition));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray flightJson(const FlightSummary &flight, const QVector<TrackPoint> &track, const QVector<MeteoAtHeight> &meteo,
                      const QVector<WindLevel> &wind, const QVector<MessageInfo> &messages,
                      const QVector<SoundingLevel> &sounding)
{
    QJsonObject o = summaryObject(flight);
    o.insert(QStringLiteral("from"), 0);
    o.insert(QStringLiteral("track"), trackArray(track, flight.hasPosition));
    QJsonArray m;
    for (const MeteoAtHeight &r : meteo)
        m.append(QJsonArray{round1(r.t), round1(r.height), std::round(r.temperature * 100) / 100, round1(r.humidity)});
    o.insert(QStringLiteral("meteo"), m);
    QJsonArray w;
    for (const WindLevel &l : wind)
        w.append(QJsonArray{round1(l.height), round1(l.direction), round1(l.speed)});
    o.insert(QStringLiteral("wind"), w);
    QJsonArray msgs;
    for (const MessageInfo &i : messages) {
        QJsonObject mo;
        mo.insert(QStringLiteral("sha256"), QString::fromLatin1(i.sha256Hex));
        mo.insert(QStringLiteral("kind"), i.kind);
        mo.insert(QStringLiteral("name"), i.fileName);
        mo.insert(QStringLiteral("received"), double(i.receivedMs));
        msgs.append(mo);
    }
    o.insert(QStringLiteral("messages"), msgs);
    QJsonArray skewt;
    for (const SoundingLevel &l : sounding)
        skewt.append(QJsonArray{round1(l.pressureHpa), l.temperatureC ? QJsonValue(round1(*l.temperatureC)) : QJsonValue(),
                                l.dewPointC ? QJsonValue(round1(*l.dewPointC)) : QJsonValue()});
    o.insert(QStringLiteral("skewt"), skewt);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace wexa_server
