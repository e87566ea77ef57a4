#include "store.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace wexa_server {

Store::Store(Database &db, const ServerConfig &config, const QString &origin)
    : m_db(db), m_config(config), m_origin(origin)
{
}

bool Store::syncStations(QString &error)
{
    if (!m_db.begin(error))
        return false;
    QSqlQuery q;
    for (const StationEntry &s : m_config.stations) {
        if (!m_db.exec(q, QStringLiteral("INSERT INTO stations (station_index) VALUES (?) ON CONFLICT (station_index) DO NOTHING"),
                       {s.index}, error)
            || !m_db.exec(q, QStringLiteral("UPDATE stations SET wigos_id = ?, name = ?, latitude = ?, longitude = ?, altitude = ?"
                                            " WHERE station_index = ?"),
                          {s.wigosId, s.name,
                           s.latitude ? QVariant(*s.latitude) : QVariant(QVariant::Double),
                           s.longitude ? QVariant(*s.longitude) : QVariant(QVariant::Double),
                           s.altitude ? QVariant(*s.altitude) : QVariant(QVariant::Double), s.index},
                          error)) {
            m_db.rollback();
            return false;
        }
    }
    return m_db.commit(error);
}

bool Store::logChange(const QString &station, qint64 flightId, const char *kind, qint64 nowMs, QString &error)
{
    QSqlQuery q;
    return m_db.exec(q, QStringLiteral("INSERT INTO changes (station_index, flight_id, kind, at_ms, origin) VALUES (?, ?, ?, ?, ?)"),
                     {station, flightId, QString::fromLatin1(kind), nowMs, m_origin}, error);
}

namespace {

// Rows in one INSERT: 500 rows of 6 values stay far below both back ends'
// limits on bound values (SQLite 32766, PostgreSQL 65535).
constexpr int kRowsPerStatement = 500;

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

IngestResult Store::ingestUpload(TextKind kind, const UploadForm &form, qint64 nowMs)
{
    IngestResult r;
    QString error;
    auto fail = [&](const QString &e) {
        m_db.rollback();
        r.ok = false;
        r.error = e;
        return r;
    };
    if (!m_db.begin(error))
        return fail(error);
    if (!m_db.lockStation(form.fname, error))
        return fail(error);
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT id, length, hash FROM runs WHERE station_index = ? AND kind = ? AND current = 1"
                                     " ORDER BY id DESC LIMIT 1"),
                   {form.fname, int(kind)}, error))
        return fail(error);
    std::optional<StoredRun> run;
    qint64 runId = 0;
    if (q.next()) {
        runId = q.value(0).toLongLong();
        run = StoredRun{q.value(1).toLongLong(), quint64(q.value(2).toLongLong())};
    }
    const UploadDecision d = decideUpload(run, form.content);
    r.verdict = d.verdict;
    if (d.verdict == UploadVerdict::Unchanged) {
        if (!m_db.commit(error))
            return fail(error);
        r.ok = true;
        return r;
    }
    if (d.verdict == UploadVerdict::NewRun) {
        if (!m_db.exec(q, QStringLiteral("UPDATE runs SET current = 0 WHERE station_index = ? AND kind = ? AND current = 1"),
                       {form.fname, int(kind)}, error)
            || !m_db.exec(q, QStringLiteral("INSERT INTO runs (station_index, kind, started_ms, updated_ms, length, hash,"
                                            " station_lat, station_lon, station_hgt, current)"
                                            " VALUES (?, ?, ?, ?, 0, 0, ?, ?, ?, 1) RETURNING id"),
                          {form.fname, int(kind), nowMs, nowMs, form.stationLat, form.stationLon, form.stationHgt}, error)
            || !q.next())
            return fail(error.isEmpty() ? QStringLiteral("no run id") : error);
        runId = q.value(0).toLongLong();
    }

    UploadChange change;
    change.stationIndex = form.fname;
    change.kind = kind;
    QSqlQuery insert;
    if (kind == TextKind::Coordinates) {
        const QVector<CoordLine> lines = parseCoordLines(form.content, d.from, d.to, &r.skippedLines);
        qint64 flightId = 0;
        int points = 0;
        if (d.verdict == UploadVerdict::Extends) {
            if (!m_db.exec(q, QStringLiteral("SELECT id, points FROM flights WHERE coord_run_id = ? ORDER BY id DESC LIMIT 1"),
                           {runId}, error))
                return fail(error);
            if (q.next()) {
                flightId = q.value(0).toLongLong();
                points = q.value(1).toInt();
            }
        }
        // The station's position: the network's own figures first, then
        // what the station says of itself.
        const StationEntry *entry = m_config.station(form.fname);
        const auto lat = entry && entry->latitude ? entry->latitude : number(form.stationLat);
        const auto lon = entry && entry->longitude ? entry->longitude : number(form.stationLon);
        const auto hgt = entry && entry->altitude ? entry->altitude : number(form.stationHgt);
        auto finishFlight = [&]() -> bool {
            if (!flightId)
                return true;
            return m_db.exec(q, QStringLiteral("UPDATE flights SET points = ?, updated_ms = ? WHERE id = ?"),
                             {points, nowMs, flightId}, error);
        };
        // Rows go in by statements of many rows each: a station's first
        // upload to this server can carry a whole flight.
        QVariantList rows;
        auto flush = [&]() -> bool {
            if (rows.isEmpty())
                return true;
            QString sql = QStringLiteral("INSERT INTO points (flight_id, seq, t, slant_range, azimuth, elevation) VALUES ");
            for (int i = 0; i < rows.size() / 6; ++i)
                sql += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?)");
            const bool ok = m_db.exec(insert, sql, rows, error);
            rows.clear();
            return ok;
        };
        change.firstSeq = points;
        for (const CoordLine &line : lines) {
            if (line.launch) {
                if (!flush() || !finishFlight())
                    return fail(error);
                const bool hasPos = lat && lon;
                if (!m_db.exec(q, QStringLiteral("INSERT INTO flights (station_index, coord_run_id, started_ms, updated_ms,"
                                                 " latitude, longitude, altitude) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                               {form.fname, runId, nowMs, nowMs,
                                hasPos ? QVariant(*lat) : QVariant(QVariant::Double),
                                hasPos ? QVariant(*lon) : QVariant(QVariant::Double),
                                hgt ? QVariant(*hgt) : QVariant(0.0)},
                               error)
                    || !q.next())
                    return fail(error);
                flightId = q.value(0).toLongLong();
                points = 0;
                change.newFlights.append(flightId);
                change.coords.clear();
                change.firstSeq = 0;
            }
            if (!flightId) {
                ++r.skippedLines; // flight lines before any launch line of the run
                continue;
            }
            rows << flightId << points << line.t << line.range << line.azimuth << line.elevation;
            if (rows.size() >= kRowsPerStatement * 6 && !flush())
                return fail(error);
            ++points;
            ++r.storedLines;
            change.coords.append(line);
        }
        if (!flush() || !finishFlight())
            return fail(error);
        change.flightId = flightId;
    } else {
        const QVector<MeteoLine> lines = parseMeteoLines(form.content, d.from, d.to, &r.skippedLines);
        // Meteo lines belong to the station's newest flight: the station
        // uploads the coordinate launch line before the surface line.
        if (!m_db.exec(q, QStringLiteral("SELECT id, meteo_points FROM flights WHERE station_index = ? ORDER BY id DESC LIMIT 1"),
                       {form.fname}, error))
            return fail(error);
        qint64 flightId = 0;
        int rows = 0;
        if (q.next()) {
            flightId = q.value(0).toLongLong();
            rows = q.value(1).toInt();
        }
        if (!flightId) {
            r.skippedLines += lines.size();
        } else {
            QVariantList values;
            auto flush = [&]() -> bool {
                if (values.isEmpty())
                    return true;
                QString sql = QStringLiteral("INSERT INTO meteo (flight_id, seq, t, temperature, humidity) VALUES ");
                for (int i = 0; i < values.size() / 5; ++i)
                    sql += i ? QStringLiteral(", (?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?)");
                const bool ok = m_db.exec(insert, sql, values, error);
                values.clear();
                return ok;
            };
            change.firstSeq = rows;
            for (const MeteoLine &line : lines) {
                values << flightId << rows << line.t << line.temperature << line.humidity;
                if (values.size() >= kRowsPerStatement * 5 && !flush())
                    return fail(error);
                ++rows;
                ++r.storedLines;
                change.meteo.append(line);
            }
            if (!flush())
                return fail(error);
            if (!m_db.exec(q, QStringLiteral("UPDATE flights SET meteo_points = ?, updated_ms = ? WHERE id = ?"),
                           {rows, nowMs, flightId}, error))
                return fail(error);
        }
        change.flightId = flightId;
    }
    if (!m_db.exec(q, QStringLiteral("UPDATE runs SET length = ?, hash = ?, updated_ms = ? WHERE id = ?"),
                   {d.to, qint64(d.hash), nowMs, runId}, error)
        || !m_db.exec(q, QStringLiteral("UPDATE stations SET last_upload_ms = ? WHERE station_index = ?"), {nowMs, form.fname}, error))
        return fail(error);
    if (change.flightId && (r.storedLines > 0 || !change.newFlights.isEmpty())
        && !logChange(form.fname, change.flightId, kind == TextKind::Coordinates ? "track" : "meteo", nowMs, error))
        return fail(error);
    if (!m_db.commit(error))
        return fail(error);
    r.ok = true;
    if (change.flightId && r.storedLines > 0)
        for (StoreObserver *o : m_observers)
            o->onUploadStored(change);
    return r;
}

MessageResult Store::storeMessage(const QString &stationIndex, const QString &kind, const QString &fileName,
                                  const QByteArray &bytes, qint64 nowMs)
{
    MessageResult r;
    r.sha256Hex = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    QString error;
    auto fail = [&](const QString &e) {
        m_db.rollback();
        r.error = e;
        return r;
    };
    if (!m_db.begin(error) || !m_db.lockStation(stationIndex, error))
        return fail(error);
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT id FROM flights WHERE station_index = ? ORDER BY id DESC LIMIT 1"), {stationIndex}, error))
        return fail(error);
    if (q.next())
        r.flightId = q.value(0).toLongLong();
    if (!m_db.exec(q, QStringLiteral("INSERT INTO messages (sha256, station_index, flight_id, kind, file_name, received_ms, body)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (sha256) DO NOTHING RETURNING sha256"),
                   {QString::fromLatin1(r.sha256Hex), stationIndex, r.flightId ? QVariant(r.flightId) : QVariant(QVariant::LongLong),
                    kind, fileName, nowMs, bytes},
                   error))
        return fail(error);
    r.fresh = q.next();
    q.finish(); // SQLite commits only with no statement left running
    if (r.fresh && !logChange(stationIndex, r.flightId, "message", nowMs, error))
        return fail(error);
    if (!m_db.commit(error))
        return fail(error);
    r.ok = true;
    if (r.fresh)
        for (StoreObserver *o : m_observers)
            o->onMessageStored(stationIndex, bytes, r.sha256Hex, kind);
    return r;
}

namespace {

void readSummary(const QSqlQuery &q, FlightSummary &f)
{
    f.id = q.value(0).toLongLong();
    f.stationIndex = q.value(1).toString();
    f.startedMs = q.value(2).toLongLong();
    f.updatedMs = q.value(3).toLongLong();
    f.hasPosition = !q.value(4).isNull() && !q.value(5).isNull();
    f.latitude = q.value(4).toDouble();
    f.longitude = q.value(5).toDouble();
    f.altitude = q.value(6).toDouble();
    f.points = q.value(7).toInt();
    f.meteoPoints = q.value(8).toInt();
}

const char kSummaryColumns[] = "SELECT id, station_index, started_ms, updated_ms, latitude, longitude, altitude, points, meteo_points FROM flights ";

} // namespace

bool Store::newestFlight(const QString &stationIndex, FlightSummary &flight, QString &error)
{
    QSqlQuery q;
    if (!m_db.exec(q, QString::fromLatin1(kSummaryColumns) + QStringLiteral("WHERE station_index = ? ORDER BY id DESC LIMIT 1"),
                   {stationIndex}, error))
        return false;
    if (!q.next())
        return false;
    readSummary(q, flight);
    return true;
}

bool Store::flight(qint64 id, FlightSummary &flight, QString &error)
{
    QSqlQuery q;
    if (!m_db.exec(q, QString::fromLatin1(kSummaryColumns) + QStringLiteral("WHERE id = ?"), {id}, error))
        return false;
    if (!q.next())
        return false;
    readSummary(q, flight);
    return true;
}

bool Store::flightPoints(qint64 id, int fromSeq, QVector<FlightPoint> &points, QString &error)
{
    points.clear();
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!m_db.exec(q, QStringLiteral("SELECT seq, t, slant_range, azimuth, elevation FROM points WHERE flight_id = ? AND seq >= ? ORDER BY seq"),
                   {id, fromSeq}, error))
        return false;
    while (q.next())
        points.append(FlightPoint{q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                                  q.value(4).toDouble()});
    return true;
}

bool Store::flightMeteo(qint64 id, int fromSeq, QVector<MeteoPoint> &meteo, QString &error)
{
    meteo.clear();
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT seq, t, temperature, humidity FROM meteo WHERE flight_id = ? AND seq >= ? ORDER BY seq"),
                   {id, fromSeq}, error))
        return false;
    while (q.next())
        meteo.append(MeteoPoint{q.value(0).toInt(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()});
    return true;
}

bool Store::flightMessages(qint64 id, QVector<MessageInfo> &messages, QString &error)
{
    messages.clear();
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT sha256, kind, file_name, received_ms, flight_id FROM messages WHERE flight_id = ? ORDER BY received_ms"),
                   {id}, error))
        return false;
    while (q.next())
        messages.append(MessageInfo{q.value(0).toByteArray(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toLongLong(), q.value(4).toLongLong()});
    return true;
}

bool Store::message(const QByteArray &sha256Hex, MessageInfo &info, QByteArray &body, QString &error)
{
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT sha256, kind, file_name, received_ms, flight_id, body FROM messages WHERE sha256 = ?"),
                   {QString::fromLatin1(sha256Hex)}, error))
        return false;
    if (!q.next())
        return false;
    info = MessageInfo{q.value(0).toByteArray(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toLongLong()};
    body = q.value(5).toByteArray();
    return true;
}

bool Store::changesSince(qint64 seq, int limit, QVector<ChangeRow> &rows, QString &error)
{
    rows.clear();
    QSqlQuery q;
    // The flight's counts as they are now: a page fetches from what it has.
    if (!m_db.exec(q, QStringLiteral("SELECT c.seq, c.station_index, c.flight_id, c.kind, c.origin, f.points, f.meteo_points"
                                     " FROM changes c LEFT JOIN flights f ON f.id = c.flight_id WHERE c.seq > ? ORDER BY c.seq LIMIT ?"),
                   {seq, limit}, error))
        return false;
    while (q.next())
        rows.append(ChangeRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toString(),
                              q.value(4).toString(), q.value(5).toInt(), q.value(6).toInt()});
    return true;
}

bool Store::pruneChanges(qint64 olderThanMs, QString &error)
{
    QSqlQuery q;
    return m_db.exec(q, QStringLiteral("DELETE FROM changes WHERE at_ms < ?"), {olderThanMs}, error);
}

bool Store::lastChange(qint64 &seq, QString &error)
{
    QSqlQuery q;
    if (!m_db.exec(q, QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM changes"), {}, error) || !q.next())
        return false;
    seq = q.value(0).toLongLong();
    return true;
}

} // namespace wexa_server
