#pragma once

#include "config/station_records.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

// The data-server upload: address and URL-encoded form.

constexpr const char kCoordUploadPath[] = "/sonde/upc2.php";
constexpr const char kMeteoUploadPath[] = "/sonde/upc2_tu.php";

// "http://" + server + path. An empty server means the default data server;
// port -1, 80 or anything outside 1...65535 means the HTTP default port.
QUrl dataServerUrl(const QString &server, int port, const QString &path);

// The five form entries: content, fname (station index), station_hgt,
// station_lat, station_lon, the station values as the texts of the settings.
QMap<QString, QString> uploadForm(const QString &content, const StationRecord &station);

// Percent-encodes one key or value for a form body: letters, digits and
// "-._~" stay, so do the query characters "!$'()*,;:@/?"; everything else,
// "+", "&", "=", "%", "#", spaces, control characters and the UTF-8 bytes of
// non-ASCII characters, becomes "%XX" with upper-case hex digits. "+" is
// escaped because every form decoder reads a bare "+" as a space.
QByteArray encodeFormComponent(const QString &text);
// key=value pairs in key order joined by "&".
QByteArray encodeUploadForm(const QMap<QString, QString> &form);
