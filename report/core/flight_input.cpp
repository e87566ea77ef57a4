#include "flight_input.h"

#include "physics.h"

#include "config/wigos_id.h"

#include <QHash>
#include <QList>
#include <cstdlib>
#include <cerrno>
#include <clocale>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Strict C-locale number: the whole field must be a number (it may still
// be infinite or out of bounds: the callers check).
bool toAnyNumber(const QByteArray &field, double &value)
{
    const QByteArray t = field.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = t.toDouble(&ok); // QByteArray::toDouble is locale independent
    return ok;
}

// ... and finite.
bool toNumber(const QByteArray &field, double &value)
{
    return toAnyNumber(field, value) && std::isfinite(value);
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; } // false for NaN

QString shown(double v) { return QString::number(v, 'g', 6); }

bool toInt(const QByteArray &field, int &value)
{
    bool ok = false;
    value = field.trimmed().toInt(&ok);
    return ok;
}

struct Lines
{
    QList<QByteArray> lines;
    bool lastIncomplete = false;
};

Lines splitLines(const QByteArray &bytes)
{
    Lines out;
    if (bytes.isEmpty())
        return out;
    out.lines = bytes.split('\n');
    if (bytes.endsWith('\n'))
        out.lines.removeLast();
    else
        out.lastIncomplete = true;
    for (QByteArray &l : out.lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return out;
}

ParseResult failure(const QString &message)
{
    ParseResult r;
    r.error = message;
    return r;
}

QString lineError(int number, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(number).arg(what);
}

// Shared frame of the column files: line splitting, the incomplete last
// line, and one callback per line. A line that is not numbers in the right
// columns means the file is not the station's; a callback's "bad" (a value
// out of its bounds) leaves only that line out.
enum class Verdict { Take, Bad };

template <typename LineFn>
ParseResult parseColumns(const QByteArray &bytes, LastLinePolicy policy, int columns, LineFn fn)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("the file is empty"));
    Lines split = splitLines(bytes);
    ParseResult result;
    if (split.lastIncomplete) {
        if (policy == LastLinePolicy::Reject)
            return failure(lineError(split.lines.size(), QStringLiteral("the last line has no line end (file cut off)")));
        split.lines.removeLast();
        result.droppedIncompleteLastLine = true;
        if (split.lines.isEmpty())
            return failure(QStringLiteral("the file holds no complete line"));
    }
    int taken = 0;
    for (int i = 0; i < split.lines.size(); ++i) {
        const QList<QByteArray> fields = split.lines[i].split('\t');
        if (fields.size() != columns)
            return failure(lineError(i + 1, QStringLiteral("%1 columns instead of %2").arg(fields.size()).arg(columns)));
        double v[4] = {0, 0, 0, 0};
        for (int c = 0; c < columns; ++c)
            if (!toAnyNumber(fields[c], v[c]))
                return failure(lineError(i + 1, QStringLiteral("column %1 is not a number").arg(c + 1)));
        QString why;
        if (fn(v, why) == Verdict::Bad) {
            if (result.badLines < kNamedBadLines)
                result.badLineNotes << lineError(i + 1, why);
            ++result.badLines;
            continue;
        }
        ++taken;
    }
    if (taken == 0)
        return failure(QStringLiteral("no usable line (%1 bad: %2)").arg(result.badLines).arg(result.badLineNotes.join(QStringLiteral("; "))));
    result.ok = true;
    return result;
}

} // namespace

ParseResult parseInfoFile(const QByteArray &bytes, InfoFile &info)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("the file is empty"));
    Lines split = splitLines(bytes);
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &line : split.lines) {
        const int colon = line.indexOf(":\t");
        if (colon <= 0)
            continue;
        values.insert(line.left(colon), line.mid(colon + 2).trimmed());
    }
    QString missing;
    auto text = [&](const char *key, QString &out, bool required) {
        auto it = values.constFind(key);
        if (it == values.constEnd()) {
            if (required && missing.isEmpty())
                missing = QString::fromLatin1(key);
            return;
        }
        out = QString::fromUtf8(*it);
    };
    auto number = [&](const char *key, double &out, bool required) {
        auto it = values.constFind(key);
        double v = 0;
        if (it == values.constEnd() || !toNumber(*it, v)) {
            if (required && missing.isEmpty())
                missing = QString::fromLatin1(key);
            out = kMissing;
            return;
        }
        out = v;
    };
    auto integer = [&](const char *key, int &out, bool required) {
        auto it = values.constFind(key);
        int v = 0;
        if (it == values.constEnd() || !toInt(*it, v)) {
            if (required && missing.isEmpty())
                missing = QString::fromLatin1(key);
            return;
        }
        out = v;
    };
    text("StationSynopticIndex", info.stationIndex, true);
    number("StationLongitude", info.longitude, true);
    number("StationLattitude", info.latitude, true);
    number("StationHeightAboveSeaLevel", info.stationAltitude, true);
    number("RadarAboveStationExeeding", info.radarAboveStation, false);
    if (isMissing(info.radarAboveStation))
        info.radarAboveStation = 0;
    number("OnGroundPressure", info.surfacePressure, true);
    number("OnGroundWindDirection", info.surfaceWindDirection, false);
    number("OnGroundWindVelocity", info.surfaceWindSpeed, false);
    integer("StartYear", info.year, true);
    integer("StartMonth", info.month, true);
    integer("StartDay", info.day, true);
    integer("StartHour", info.hour, true);
    integer("StartMinute", info.minute, true);
    text("NebulosityCode", info.cloudCode, false);
    integer("RadioZondType", info.sondeFMCode, false);
    text("SondeSerialNumber", info.sondeSerial, false);
    text("ZondL616Type", info.l616Code, false);
    text("WmoRadiosondeType", info.wmoSondeType, false);
    text("StationWigosIdentifier", info.wigosId, false);
    if (!missing.isEmpty())
        return failure(QStringLiteral("\"%1\" is missing or not a number").arg(missing));
    if (!within(info.surfacePressure, kMinSurfacePressure, kMaxSurfacePressure))
        return failure(QStringLiteral("surface pressure %1 hPa is outside %2…%3 hPa").arg(shown(info.surfacePressure)).arg(kMinSurfacePressure).arg(kMaxSurfacePressure));
    if (!within(info.latitude, -90, 90) || !within(info.longitude, -360, 360))
        return failure(QStringLiteral("station coordinates are out of range"));
    if (!within(info.stationAltitude, kMinStationAltitude, kMaxStationAltitude))
        return failure(QStringLiteral("station altitude %1 m is outside %2…%3 m").arg(shown(info.stationAltitude)).arg(kMinStationAltitude).arg(kMaxStationAltitude));
    if (!within(info.radarAboveStation, -kMaxRadarAboveStation, kMaxRadarAboveStation))
        return failure(QStringLiteral("radar height above the station %1 m is outside ±%2 m").arg(shown(info.radarAboveStation)).arg(kMaxRadarAboveStation));
    if (info.year < kMinLaunchYear || info.year > kMaxLaunchYear || info.month < 1 || info.month > 12 || info.day < 1
        || info.day > 31 || info.hour < 0 || info.hour > 23 || info.minute < 0 || info.minute > 59)
        return failure(QStringLiteral("launch date or time is out of range"));
    ParseResult r;
    // The surface wind is optional: out of its bounds it is missing.
    if (!isMissing(info.surfaceWindSpeed) && !within(info.surfaceWindSpeed, 0, kMaxSurfaceWindSpeed)) {
        r.badLineNotes << QStringLiteral("surface wind speed %1 m/s outside 0…%2 m/s: taken as missing").arg(shown(info.surfaceWindSpeed)).arg(kMaxSurfaceWindSpeed);
        info.surfaceWindSpeed = info.surfaceWindDirection = kMissing;
        ++r.badLines;
    }
    if (!isMissing(info.surfaceWindDirection) && !within(info.surfaceWindDirection, 0, 360)) {
        r.badLineNotes << QStringLiteral("surface wind direction %1° outside 0…360°: the wind taken as missing").arg(shown(info.surfaceWindDirection));
        info.surfaceWindSpeed = info.surfaceWindDirection = kMissing;
        ++r.badLines;
    }
    // The station checks its setting; a line not of the form (an edited
    // file) is left out and the BUFR carries the identifier of the index.
    if (!info.wigosId.isEmpty() && !wigos::isStationIdForm(info.wigosId)) {
        r.badLineNotes << QStringLiteral("StationWigosIdentifier \"%1\" is not of the form %2: the BUFR carries 0-20000-0-IIiii")
                              .arg(printableExcerpt(info.wigosId), wigos::stationIdFormText());
        info.wigosId.clear();
        ++r.badLines;
    }
    r.ok = true;
    return r;
}

namespace {
Verdict checkCoord(const CoordLine &c, const std::vector<CoordLine> &taken, QString &why)
{
    if (!within(c.seconds, 0, kMaxFlightSeconds)) {
        why = QStringLiteral("time %1 s outside 0…%2 s").arg(shown(c.seconds)).arg(kMaxFlightSeconds);
        return Verdict::Bad;
    }
    if (!within(c.range, 0, kMaxSlantRange)) {
        why = QStringLiteral("range %1 m outside 0…%2 m").arg(shown(c.range)).arg(kMaxSlantRange);
        return Verdict::Bad;
    }
    if (!within(c.azimuth, -kMaxAzimuthRadians, kMaxAzimuthRadians) || !within(c.elevation, -kMaxElevationRadians, kMaxElevationRadians)) {
        why = QStringLiteral("angle out of range (radians expected: azimuth %1, elevation %2)").arg(shown(c.azimuth), shown(c.elevation));
        return Verdict::Bad;
    }
    if (!taken.empty() && c.seconds < taken.back().seconds) {
        why = QStringLiteral("flight time goes back (%1 s after %2 s)").arg(shown(c.seconds), shown(taken.back().seconds));
        return Verdict::Bad;
    }
    return Verdict::Take;
}
} // namespace

ParseResult parseCoordFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 4, [&](const double *v, QString &why) {
        const CoordLine c{v[0], v[1], v[2], v[3]};
        const Verdict verdict = checkCoord(c, lines, why);
        if (verdict == Verdict::Take)
            lines.push_back(c);
        return verdict;
    });
}

ParseResult parseCoordCompanionFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 4, [&](const double *v, QString &why) {
        const CoordLine c{v[0] / 1000.0, v[1], v[2], v[3]};
        const Verdict verdict = checkCoord(c, lines, why);
        if (verdict == Verdict::Take)
            lines.push_back(c);
        return verdict;
    });
}

ParseResult parseMeteoFile(const QByteArray &bytes, std::vector<MeteoLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 3, [&](const double *v, QString &why) {
        MeteoLine m{v[0], v[1], v[2]};
        // 999.9 in a value column marks stuck telemetry: missing, never a
        // number. A "nan" of the file is no such mark: a bad line below.
        const bool stuckT = std::abs(m.temperature - kStuckTelemetryMark) < 0.05;
        const bool stuckU = std::abs(m.humidity - kStuckTelemetryMark) < 0.05;
        if (!within(m.seconds, 0, kMaxFlightSeconds)) {
            why = QStringLiteral("time %1 s outside 0…%2 s").arg(shown(m.seconds)).arg(kMaxFlightSeconds);
            return Verdict::Bad;
        }
        if (!stuckT && !within(m.temperature, kMinTemperature, kMaxTemperature)) {
            why = QStringLiteral("temperature %1 °C outside %2…%3 °C").arg(shown(m.temperature)).arg(kMinTemperature).arg(kMaxTemperature);
            return Verdict::Bad;
        }
        if (!stuckU && !within(m.humidity, kMinHumidity, kMaxHumidity)) {
            why = QStringLiteral("humidity %1 % outside %2…%3 %").arg(shown(m.humidity)).arg(kMinHumidity).arg(kMaxHumidity);
            return Verdict::Bad;
        }
        if (!lines.empty() && m.seconds < lines.back().seconds) {
            why = QStringLiteral("flight time goes back (%1 s after %2 s)").arg(shown(m.seconds), shown(lines.back().seconds));
            return Verdict::Bad;
        }
        if (stuckT)
            m.temperature = kMissing;
        if (stuckU)
            m.humidity = kMissing;
        lines.push_back(m);
        return Verdict::Take;
    });
}

QString printableExcerpt(const QString &text, int limit)
{
    QString out;
    const int n = std::min<int>(text.size(), limit);
    out.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        out += (c.isPrint() && !c.isSurrogate()) ? c : QLatin1Char('?');
    }
    if (text.size() > limit)
        out += QChar(0x2026);
    return out;
}

namespace {
void noteBadLines(const QString &file, const ParseResult &r, QStringList &notes)
{
    if (r.badLines == 0)
        return;
    QString note = QStringLiteral("%1: %2 bad line(s) left out: %3").arg(file).arg(r.badLines).arg(r.badLineNotes.join(QStringLiteral("; ")));
    if (r.badLines > r.badLineNotes.size())
        note += QStringLiteral("; and %1 more").arg(r.badLines - r.badLineNotes.size());
    notes << note;
}
} // namespace

bool parseFlightFiles(const FlightFiles &files, LastLinePolicy policy, FlightInput &input, QStringList &notes, QString &error)
{
    const QString base = files.base;
    ParseResult r = parseInfoFile(files.info, input.info);
    if (!r.ok) {
        error = QStringLiteral("%1info: %2").arg(base, r.error);
        return false;
    }
    noteBadLines(base + QStringLiteral("info"), r, notes);

    bool haveCoords = false;
    if (files.haveCompanion) {
        const QString companion = base + QStringLiteral("crdf");
        r = parseCoordCompanionFile(files.companion, input.coords, policy);
        if (r.ok) {
            haveCoords = true;
            noteBadLines(companion, r, notes);
            if (r.droppedIncompleteLastLine)
                notes << QStringLiteral("%1: last line still being written, left out").arg(companion);
        } else {
            notes << QStringLiteral("%1: %2; the coordinate file is used instead").arg(companion, r.error);
        }
    }
    if (!haveCoords) {
        if (!files.coordsError.isEmpty()) {
            error = files.coordsError;
            return false;
        }
        input.roundedCoordinates = true;
        r = parseCoordFile(files.coords, input.coords, policy);
        if (!r.ok) {
            error = QStringLiteral("%1crd: %2").arg(base, r.error);
            return false;
        }
        noteBadLines(base + QStringLiteral("crd"), r, notes);
        if (r.droppedIncompleteLastLine)
            notes << QStringLiteral("%1crd: last line still being written, left out").arg(base);
    }
    r = parseMeteoFile(files.meteo, input.meteo, policy);
    if (!r.ok) {
        error = QStringLiteral("%1tu: %2").arg(base, r.error);
        return false;
    }
    noteBadLines(base + QStringLiteral("tu"), r, notes);
    if (r.droppedIncompleteLastLine)
        notes << QStringLiteral("%1tu: last line still being written, left out").arg(base);
    return true;
}

} // namespace report
