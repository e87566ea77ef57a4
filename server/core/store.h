#pragma once

// What the server keeps: the stations' uploads (only what is new), the
// flights found in them, and the report's messages. One Store per database
// connection, used from that connection's thread.

#include "database.h"
#include "server_config.h"
#include "upload_text.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace wexa_server {

enum class TextKind { Coordinates = 0, Meteo = 1 };

// What one stored upload changed, for the live page.
struct UploadChange
{
    QString stationIndex;
    TextKind kind = TextKind::Coordinates;
    qint64 flightId = 0;       // the flight the new lines went to (newest one)
    QVector<qint64> newFlights; // flights begun by a launch line in this upload
    int firstSeq = 0;          // seq of the first new point / meteo row
    QVector<CoordLine> coords; // the new lines, in order (flightId's part only)
    QVector<MeteoLine> meteo;
};

// A station's uploads and messages as they are stored: implement the parts
// you need. Called on the store's thread right after the commit; keep the
// work short or hand it to a thread of your own.
class StoreObserver
{
public:
    virtual ~StoreObserver() = default;
    virtual void onUploadStored(const UploadChange &) {}
    // A report message stored for the first time (never for a repeat).
    // kind is "TEMP" or "BUFR"; sha256Hex the lower-case hex digest of bytes.
    virtual void onMessageStored(const QString & /*stationIndex*/, const QByteArray & /*bytes*/,
                                 const QByteArray & /*sha256Hex*/, const QString & /*kind*/) {}
};

struct IngestResult
{
    bool ok = false;
    QString error;
    UploadVerdict verdict = UploadVerdict::Unchanged;
    int storedLines = 0;
    int skippedLines = 0;
};

struct MessageResult
{
    bool ok = false;
    bool fresh = false;     // first time this content was stored
    QString error;
    QByteArray sha256Hex;
    qint64 flightId = 0;
};

// One flight as the page reads it.
struct FlightPoint { int seq; double t, range, azimuth, elevation; };
struct MeteoPoint { int seq; double t, temperature, humidity; };
struct FlightSummary
{
    qint64 id = 0;
    QString stationIndex;
    qint64 startedMs = 0, updatedMs = 0;
    double latitude = 0, longitude = 0, altitude = 0; // station at the launch
    bool hasPosition = false;
    int points = 0, meteoPoints = 0;
};
struct MessageInfo { QByteArray sha256Hex; QString kind, fileName; qint64 receivedMs = 0; qint64 flightId = 0; };

// One row of the change log (see Database, table changes).
struct ChangeRow { qint64 seq = 0; QString stationIndex; qint64 flightId = 0; QString kind; QString origin; int points = 0; int meteoPoints = 0; };

class Store
{
public:
    // origin names this process in the change log (so it can skip its own).
    Store(Database &db, const ServerConfig &config, const QString &origin);

    // Writes the configured stations into the table of stations.
    bool syncStations(QString &error);

    IngestResult ingestUpload(TextKind kind, const UploadForm &form, qint64 nowMs);
    MessageResult storeMessage(const QString &stationIndex, const QString &kind, const QString &fileName,
                               const QByteArray &bytes, qint64 nowMs);

    void addObserver(StoreObserver *observer) { m_observers.append(observer); }
    void removeObserver(StoreObserver *observer) { m_observers.removeAll(observer); }

    // Reading for the page.
    bool newestFlight(const QString &stationIndex, FlightSummary &flight, QString &error);
    bool flight(qint64 id, FlightSummary &flight, QString &error);
    bool flightPoints(qint64 id, int fromSeq, QVector<FlightPoint> &points, QString &error);
    bool flightMeteo(qint64 id, int fromSeq, QVector<MeteoPoint> &meteo, QString &error);
    bool flightMessages(qint64 id, QVector<MessageInfo> &messages, QString &error);
    bool message(const QByteArray &sha256Hex, MessageInfo &info, QByteArray &body, QString &error);
    bool changesSince(qint64 seq, int limit, QVector<ChangeRow> &rows, QString &error);
    bool lastChange(qint64 &seq, QString &error);
    // The change log is for the live pages only: rows older than this go.
    bool pruneChanges(qint64 olderThanMs, QString &error);

    Database &database() { return m_db; }
    const ServerConfig &config() const { return m_config; }

private:
    bool logChange(const QString &station, qint64 flightId, const char *kind, qint64 nowMs, QString &error);

    Database &m_db;
    const ServerConfig &m_config;
    QString m_origin;
    QVector<StoreObserver *> m_observers;
};

} // namespace wexa_server
