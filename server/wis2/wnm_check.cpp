#include "wnm_check.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace wexa_server::wis2 {

bool isRfc3339Utc(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\\.[0-9]{1,9})?Z$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // 60 seconds: RFC 3339 allows the leap second.
    return date.isValid() && m.captured(4).toInt() < 24 && m.captured(5).toInt() < 60 && m.captured(6).toInt() <= 60;
}

namespace {

bool isUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return form.match(text).hasMatch();
}

bool isBase64(const QString &text, int &decodedBytes)
{
    static const QRegularExpression form(QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    if (text.isEmpty() || !form.match(text).hasMatch())
        return false;
    decodedBytes = QByteArray::fromBase64(text.toLatin1()).size();
    return true;
}

bool isPosition(const QJsonArray &c)
{
    if (c.size() < 2 || c.size() > 3)
        return false;
    for (const QJsonValue &v : c)
        if (!v.isDouble())
            return false;
    const double lon = c[0].toDouble(), lat = c[1].toDouble();
    return lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90;
}

void checkGeometry(const QJsonObject &m, QStringList &out)
{
    if (!m.contains(QLatin1String("geometry"))) {
        out << QStringLiteral("/req/core/geometry A: no geometry");
        return;
    }
    const QJsonValue g = m.value(QLatin1String("geometry"));
    if (g.isNull())
        return; // allowed when the position is not known (B)
    if (!g.isObject()) {
        out << QStringLiteral("/req/core/geometry B: geometry is neither an object nor null");
        return;
    }
    const QJsonObject o = g.toObject();
    const QString type = o.value(QLatin1String("type")).toString();
    const QJsonValue c = o.value(QLatin1String("coordinates"));
    if (type == QLatin1String("Point")) {
        if (!c.isArray() || !isPosition(c.toArray()))
            out << QStringLiteral("/req/core/geometry A: a Point's coordinates are [longitude, latitude(, height)] in WGS 84 degrees");
    } else if (type == QLatin1String("Polygon")) {
        bool good = c.isArray() && !c.toArray().isEmpty();
        for (const QJsonValue &ring : c.toArray()) {
            const QJsonArray r = ring.toArray();
            good = good && ring.isArray() && r.size() >= 4 && r.first() == r.last();
            for (const QJsonValue &p : r)
                good = good && p.isArray() && isPosition(p.toArray());
        }
        if (!good)
            out << QStringLiteral("/req/core/geometry A: a Polygon is closed rings of four or more positions");
    } else {
        out << QStringLiteral("/req/core/geometry B: geometry type %1 is neither Point nor Polygon").arg(type);
    }
}

void checkTemporal(const QJsonObject &p, QStringList &out)
{
    const bool hasInstant = p.contains(QLatin1String("datetime"));
    const bool hasStart = p.contains(QLatin1String("start_datetime"));
    const bool hasEnd = p.contains(QLatin1String("end_datetime"));
    if (!hasInstant && !(hasStart && hasEnd)) {
        out << QStringLiteral("/req/core/temporal A: neither properties.datetime nor both start_datetime and end_datetime");
        return;
    }
    if (hasInstant && (hasStart || hasEnd))
        out << QStringLiteral("/req/core/temporal A: properties.datetime together with a start or end");
    auto checkTime = [&](const char *key, bool nullAllowed) {
        const QJsonValue v = p.value(QLatin1String(key));
        if (v.isNull() && nullAllowed)
            return;
        if (!v.isString() || !isRfc3339Utc(v.toString()))
            out << QStringLiteral("/req/core/temporal B, C: properties.%1 is not an RFC 3339 time in UTC").arg(QLatin1String(key));
    };
    if (hasInstant)
        checkTime("datetime", true); // D: null when it cannot be derived
    if (hasStart)
        checkTime("start_datetime", false);
    if (hasEnd)
        checkTime("end_datetime", false);
}

void checkIntegrity(const QJsonObject &p, QStringList &out)
{
    const QJsonValue v = p.value(QLatin1String("integrity"));
    if (!v.isObject()) {
        out << QStringLiteral("/rec/core/integrity A: no properties.integrity object");
        return;
    }
    const QJsonObject integrity = v.toObject();
    static const QHash<QString, int> digestBytes{
        {QStringLiteral("sha256"), 32}, {QStringLiteral("sha384"), 48}, {QStringLiteral("sha512"), 64},
        {QStringLiteral("sha3-256"), 32}, {QStringLiteral("sha3-384"), 48}, {QStringLiteral("sha3-512"), 64}};
    const QString method = integrity.value(QLatin1String("method")).toString();
    if (!digestBytes.contains(method)) {
        out << QStringLiteral("/rec/core/integrity A: method %1 is not one of sha256, sha384, sha512, sha3-256, sha3-384, sha3-512").arg(method);
        return;
    }
    int bytes = 0;
    if (!isBase64(integrity.value(QLatin1String("value")).toString(), bytes) || bytes != digestBytes.value(method))
        out << QStringLiteral("/rec/core/integrity A: value is not the base64 of a %1 digest").arg(method);
}

void checkLinks(const QJsonObject &m, bool &isDeletion, QStringList &out)
{
    const QJsonValue v = m.value(QLatin1String("links"));
    if (!v.isArray()) {
        out << QStringLiteral("/req/core/links A: no links array");
        return;
    }
    const QJsonArray links = v.toArray();
    if (links.isEmpty())
        out << QStringLiteral("/req/core/links B: the links array is empty");
    int operations = 0;
    static const QRegularExpression scheme(QStringLiteral("^(https?|s?ftp)://[^\\s/]+"), QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < links.size(); ++i) {
        const QJsonObject link = links[i].toObject();
        const QJsonValue href = link.value(QLatin1String("href"));
        const QJsonValue rel = link.value(QLatin1String("rel"));
        if (!links[i].isObject() || !href.isString() || !rel.isString()) {
            out << QStringLiteral("/req/core/links B: link %1 lacks a href or rel string").arg(i);
            continue;
        }
        if (!scheme.match(href.toString()).hasMatch())
            out << QStringLiteral("/req/core/links D: link %1 is not an HTTP, HTTPS, FTP or SFTP address").arg(i);
        const QString relation = rel.toString();
        const bool announcesData = relation == QLatin1String("canonical") || relation == QLatin1String("update");
        if (relation == QLatin1String("deletion"))
            isDeletion = true;
        if (announcesData || isDeletion) {
            ++operations;
            if (!link.value(QLatin1String("type")).isString() || link.value(QLatin1String("type")).toString().isEmpty())
                out << QStringLiteral("/rec/core/links B: link %1 has no media type").arg(i);
        }
        if (announcesData) {
            const QJsonValue length = link.value(QLatin1String("length"));
            if (!length.isDouble() || length.toDouble() < 0 || length.toDouble() != double(qint64(length.toDouble())))
                out << QStringLiteral("/rec/core/links B: link %1 has no length in bytes").arg(i);
        }
    }
    if (operations == 0)
        out << QStringLiteral("/req/core/links E, F, G: no link with the relation canonical (new data), update or deletion");
}

} // namespace

QStringList checkNotificationMessage(const QByteArray &json)
{
    QStringList out;
    if (json.size() > 8192)
        out << QStringLiteral("/req/core/message_size A: %1 bytes, more than 8192").arg(json.size());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        out << QStringLiteral("/req/core/validation A: not a JSON object (%1)").arg(error.errorString());
        return out;
    }
    const QJsonObject m = doc.object();

    if (!m.value(QLatin1String("id")).isString() || !isUuid(m.value(QLatin1String("id")).toString()))
        out << QStringLiteral("/req/core/identifier A: id is not a UUID");

    const QJsonValue conformsTo = m.value(QLatin1String("conformsTo"));
    if (!conformsTo.isArray())
        out << QStringLiteral("/req/core/conformance A: no conformsTo array");
    else if (!conformsTo.toArray().contains(QStringLiteral("http://wis.wmo.int/spec/wnm/1/conf/core")))
        out << QStringLiteral("/req/core/conformance B: conformsTo does not name http://wis.wmo.int/spec/wnm/1/conf/core");

    if (!m.contains(QLatin1String("type")))
        out << QStringLiteral("/req/core/type A: no type");
    else if (m.value(QLatin1String("type")).toString() != QLatin1String("Feature"))
        out << QStringLiteral("/req/core/type B: type is not Feature");

    checkGeometry(m, out);

    const QJsonValue pv = m.value(QLatin1String("properties"));
    bool isDeletion = false;
    checkLinks(m, isDeletion, out);
    if (!pv.isObject()) {
        out << QStringLiteral("/req/core/validation B: no properties object");
        return out;
    }
    const QJsonObject p = pv.toObject();
    if (!p.contains(QLatin1String("pubtime")))
        out << QStringLiteral("/req/core/pubtime A: no properties.pubtime");
    else if (!p.value(QLatin1String("pubtime")).isString() || !isRfc3339Utc(p.value(QLatin1String("pubtime")).toString()))
        out << QStringLiteral("/req/core/pubtime B, C: properties.pubtime is not an RFC 3339 time in UTC");

    if (!p.value(QLatin1String("data_id")).isString() || p.value(QLatin1String("data_id")).toString().isEmpty())
        out << QStringLiteral("/req/core/data_id A: no properties.data_id");

    checkTemporal(p, out);
    if (!isDeletion)
        checkIntegrity(p, out);
    return out;
}

} // namespace wexa_server::wis2
