#pragma once

// What the page shows of a flight, computed from what is stored: the
// track over the ground and in height, the meteo values against height,
// the wind against height. Pure functions of the stored values, built on
// the station's own geometry (flight/range_message, flight/wind).

#include "bufr_sounding.h"
#include "store.h"

#include <QByteArray>
#include <QVector>

#include <optional>

namespace wexa_server {

struct TrackPoint { double t, latitude, longitude, height; };
struct MeteoAtHeight { double t, height, temperature, humidity; };
struct WindLevel { double height, direction, speed; };

// A point of the track: height as the station computes it (effective earth
// radius), position from the station's by the horizontal offset.
TrackPoint trackPoint(const FlightSummary &flight, const FlightPoint &point);
QVector<TrackPoint> trackPoints(const FlightSummary &flight, const QVector<FlightPoint> &points);

// The height at a flight time, by the straight line between the track's
// neighbouring points; nothing outside the track's time span.
std::optional<double> heightAt(const QVector<TrackPoint> &track, double t);
// Meteo rows with their heights; rows with missing values (999.9) or
// outside the track's span are left out.
QVector<MeteoAtHeight> meteoAtHeights(const QVector<TrackPoint> &track, const QVector<MeteoPoint> &meteo);
// Wind from the horizontal displacement over windows of at least
// windowSeconds, one level per window, at the window's mean height.
QVector<WindLevel> windProfile(const FlightSummary &flight, const QVector<FlightPoint> &points, double windowSeconds = 60);

// The JSON texts of the page's API (see docs/server.md).
QByteArray trackJson(const FlightSummary &flight, int from, const QVector<TrackPoint> &track);
QByteArray flightJson(const FlightSummary &flight, const QVector<TrackPoint> &track, const QVector<MeteoAtHeight> &meteo,
                      const QVector<WindLevel> &wind, const QVector<MessageInfo> &messages,
                      const QVector<SoundingLevel> &sounding = {});

} // namespace wexa_server
