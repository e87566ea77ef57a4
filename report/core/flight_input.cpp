#include "flight_input.h"

#include "physics.h"

#include <QHash>
#include <QList>
#include <cstdlib>
#include <cerrno>
#include <clocale>

namespace report {

namespace {

// Strict C-locale number: the whole field must be a finite number.
bool toNumber(const QByteArray &field, double &value)
{
    const QByteArray t = field.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    value = t.toDouble(&ok); // QByteArray::toDouble is locale independent
    return ok && std::isfinite(value);
}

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
// line, and one callback per line.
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
    for (int i = 0; i < split.lines.size(); ++i) {
        const QList<QByteArray> fields = split.lines[i].split('\t');
        if (fields.size() != columns)
            return failure(lineError(i + 1, QStringLiteral("%1 columns instead of %2").arg(fields.size()).arg(columns)));
        double v[4] = {0, 0, 0, 0};
        for (int c = 0; c < columns; ++c)
            if (!toNumber(fields[c], v[c]))
                return failure(lineError(i + 1, QStringLiteral("column %1 is not a number").arg(c + 1)));
        QString why;
        if (!fn(i, v, why))
            return failure(lineError(i + 1, why));
    }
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
    if (!missing.isEmpty())
        return failure(QStringLiteral("\"%1\" is missing or not a number").arg(missing));
    if (info.surfacePressure < 300 || info.surfacePressure > 1100)
        return failure(QStringLiteral("surface pressure %1 hPa is out of range").arg(info.surfacePressure));
    if (std::abs(info.latitude) > 90 || std::abs(info.longitude) > 360)
        return failure(QStringLiteral("station coordinates are out of range"));
    if (info.month < 1 || info.month > 12 || info.day < 1 || info.day > 31 || info.hour < 0 || info.hour > 23
        || info.minute < 0 || info.minute > 59)
        return failure(QStringLiteral("launch date or time is out of range"));
    ParseResult r;
    r.ok = true;
    return r;
}

namespace {
bool checkCoord(const CoordLine &c, double previousSeconds, int index, QString &why)
{
    if (c.range < 0) {
        why = QStringLiteral("negative range");
        return false;
    }
    if (std::abs(c.elevation) > 3.2 || std::abs(c.azimuth) > 6.4) {
        why = QStringLiteral("angle out of range (radians expected)");
        return false;
    }
    if (index > 0 && c.seconds < previousSeconds) {
        why = QStringLiteral("flight time goes back");
        return false;
    }
    return true;
}
} // namespace

ParseResult parseCoordFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 4, [&](int i, const double *v, QString &why) {
        CoordLine c{v[0], v[1], v[2], v[3]};
        if (!checkCoord(c, lines.empty() ? 0 : lines.back().seconds, i, why))
            return false;
        lines.push_back(c);
        return true;
    });
}

ParseResult parseCoordCompanionFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 4, [&](int i, const double *v, QString &why) {
        CoordLine c{v[0] / 1000.0, v[1], v[2], v[3]};
        if (!checkCoord(c, lines.empty() ? 0 : lines.back().seconds, i, why))
            return false;
        lines.push_back(c);
        return true;
    });
}

ParseResult parseMeteoFile(const QByteArray &bytes, std::vector<MeteoLine> &lines, LastLinePolicy policy)
{
    lines.clear();
    return parseColumns(bytes, policy, 3, [&](int i, const double *v, QString &why) {
        MeteoLine m{v[0], v[1], v[2]};
        // 999.9 in a value column marks stuck telemetry: missing, never a number.
        if (std::abs(m.temperature - kStuckTelemetryMark) < 0.05)
            m.temperature = kMissing;
        if (std::abs(m.humidity - kStuckTelemetryMark) < 0.05)
            m.humidity = kMissing;
        if (!isMissing(m.temperature) && (m.temperature < -120 || m.temperature > 70)) {
            why = QStringLiteral("temperature out of range");
            return false;
        }
        if (i > 0 && m.seconds < lines.back().seconds) {
            why = QStringLiteral("flight time goes back");
            return false;
        }
        lines.push_back(m);
        return true;
    });
}

} // namespace report
