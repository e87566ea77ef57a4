#include "wis2_notification.h"

#include "wigos_id.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace wexa_server::wis2 {

QString linkRelation(Operation operation)
{
    switch (operation) {
    case Operation::New: return QStringLiteral("canonical");
    case Operation::Update: return QStringLiteral("update");
    case Operation::Deletion: return QStringLiteral("deletion");
    }
    return QString();
}

bool isCentreId(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[a-z]{2,}(-[a-z0-9]+)+$"));
    return text.size() <= 64 && form.match(text).hasMatch();
}

bool isWigosStationId(const QString &text)
{
    return isWigosStationIdForm(text);
}

QString upperAirTopic(const QString &centreId)
{
    return QStringLiteral("origin/a/wis2/%1/data/core/weather/surface-based-observations/temp").arg(centreId);
}

static QString compactTime(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString soundingDataId(const QString &centreId, const QString &wigosId, const QDateTime &launchUtc)
{
    return QStringLiteral("wis2/%1/data/core/weather/surface-based-observations/temp/WIGOS_%2_%3")
        .arg(centreId, wigosId, compactTime(launchUtc));
}

QString soundingFileName(const QString &wigosId, const QDateTime &launchUtc, const QByteArray &sha512)
{
    return QStringLiteral("WIGOS_%1_%2_%3.bufr")
        .arg(wigosId, compactTime(launchUtc), QString::fromLatin1(sha512.toHex().left(16)));
}

QString rfc3339(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    if (utc.time().msec() != 0)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray buildNotification(const NotificationInput &in)
{
    QJsonObject geometry;
    if (in.latitude && in.longitude) {
        // GeoJSON: longitude first. Five decimals (about a metre) and whole
        // decimetres: what the BUFR holds, without binary noise.
        auto round = [](double v, double scale) { return std::round(v * scale) / scale; };
        QJsonArray coordinates{round(*in.longitude, 1e5), round(*in.latitude, 1e5)};
        if (in.elevation)
            coordinates.append(round(*in.elevation, 10));
        geometry.insert(QStringLiteral("type"), QStringLiteral("Point"));
        geometry.insert(QStringLiteral("coordinates"), coordinates);
    }

    QJsonObject properties;
    properties.insert(QStringLiteral("pubtime"), rfc3339(in.pubTime));
    properties.insert(QStringLiteral("data_id"), in.dataId);
    if (!in.metadataId.isEmpty())
        properties.insert(QStringLiteral("metadata_id"), in.metadataId);
    properties.insert(QStringLiteral("datetime"), in.dataTime.isValid() ? QJsonValue(rfc3339(in.dataTime)) : QJsonValue());
    if (!in.wigosId.isEmpty())
        properties.insert(QStringLiteral("wigos_station_identifier"), in.wigosId);

    QJsonObject link;
    link.insert(QStringLiteral("href"), in.href);
    link.insert(QStringLiteral("rel"), linkRelation(in.operation));
    link.insert(QStringLiteral("type"), in.mediaType);
    if (in.operation != Operation::Deletion) {
        // A deletion names the data that is gone; there is nothing to check.
        link.insert(QStringLiteral("length"), double(in.content.size()));
        QJsonObject integrity;
        integrity.insert(QStringLiteral("method"), QStringLiteral("sha512"));
        integrity.insert(QStringLiteral("value"), QString::fromLatin1(
            QCryptographicHash::hash(in.content, QCryptographicHash::Sha512).toBase64()));
        properties.insert(QStringLiteral("integrity"), integrity);
    }

    QJsonObject message;
    message.insert(QStringLiteral("id"), in.messageId);
    message.insert(QStringLiteral("conformsTo"), QJsonArray{QStringLiteral("http://wis.wmo.int/spec/wnm/1/conf/core")});
    message.insert(QStringLiteral("type"), QStringLiteral("Feature"));
    message.insert(QStringLiteral("geometry"), geometry.isEmpty() ? QJsonValue() : QJsonValue(geometry));
    message.insert(QStringLiteral("properties"), properties);
    message.insert(QStringLiteral("links"), QJsonArray{link});
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QString newMessageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace wexa_server::wis2
