#pragma once

// WIS2 notification messages for the soundings the data server receives:
// the topic a centre publishes them on, the data identifier of a sounding,
// and the GeoJSON message itself (new data, an update of the same data, a
// deletion). Pure: every value, the clock and the identifier included, is
// passed in, so that a message is a function of its inputs. The clauses
// behind each member are listed in docs/wis2.md.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace wexa_server::wis2 {

// What the centre publishes under: its identifier (WIS2 Topic Hierarchy
// /req/core/centre-id), the discovery metadata record of the dataset, and
// the base of the addresses the data is downloaded from.
struct Dataset
{
    QString centreId;     // "tld-centre-name", e.g. "ru-example-centre"
    QString metadataId;   // e.g. "urn:wmo:md:ru-example-centre:upper-air"
    QString dataBaseUrl;  // e.g. "https://data.example.org" (no trailing "/")
};

enum class Operation { New, Update, Deletion };

// The link relation each operation must carry (WNM /req/core/links E, F, G).
QString linkRelation(Operation operation);

// "tld-centre-name": lower-case ASCII letters, digits and dashes, a TLD of
// two or more letters first (WTH /req/core/centre-id B, /req/core/conventions).
bool isCentreId(const QString &text);

// The WIGOS station identifier in its four blocks "series-issuer-issue-local"
// (Manual on WIGOS, WMO-No. 1160, attachment 2.1): series 0, issuer and
// issue number 0...65534 without leading zeros, a local identifier of 1...16
// letters and digits. "0-20000-0-26063" is a WMO station number.
bool isWigosStationId(const QString &text);

// The topic for radiosonde (upper-air) reports of surface-based stations:
// origin/a/wis2/{centre-id}/data/core/weather/surface-based-observations/temp.
QString upperAirTopic(const QString &centreId);

// A sounding's data identifier: the topic without channel and version, then
// WIGOS_{wsi}_{launch as YYYYMMDDTHHMMSS} (the form the WNM's own example
// uses). The same for every version of the same sounding, so a corrected
// report is an update of it.
QString soundingDataId(const QString &centreId, const QString &wigosId, const QDateTime &launchUtc);

// The file name of one version of a sounding at the data address: the data
// identifier's last part and the first 16 hex digits of its SHA-512, so an
// address never changes its content (a corrected report gets a new one).
QString soundingFileName(const QString &wigosId, const QDateTime &launchUtc, const QByteArray &sha512);

// RFC 3339 in UTC with "Z", to the millisecond when there are any.
QString rfc3339(const QDateTime &time);

struct NotificationInput
{
    Operation operation = Operation::New;
    QString messageId;            // a UUID, without braces
    QString dataId;
    QString metadataId;
    QString wigosId;
    QDateTime dataTime;           // the launch time
    QDateTime pubTime;
    std::optional<double> latitude, longitude, elevation; // the station
    QString href;                 // the data's address
    QString mediaType = QStringLiteral("application/bufr");
    QByteArray content;           // the file (new and update); only its digest and length are used
};

// The message as compact UTF-8 JSON.
QByteArray buildNotification(const NotificationInput &input);

// A fresh message identifier (RFC 4122 version 4, lower case, no braces).
QString newMessageId();

} // namespace wexa_server::wis2
