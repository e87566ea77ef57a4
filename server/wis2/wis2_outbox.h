#pragma once

// The durable side of WIS2 publication, in the server's database (SQLite or
// PostgreSQL, the same tables):
//
//   wis2_files   one row per version of a sounding's BUFR, served read-only
//                at the data address; a deleted version stays as a record
//                and is answered "410 Gone".
//   wis2_outbox  every notification, written in the same transaction as its
//                file, sent in the order written and marked only when the
//                broker has acknowledged it (QoS 1 PUBACK).
//
// A notification that is written is never lost: a broker that is down, a
// server that restarts, only delay it.

#include "sounding_bufr.h"
#include "wis2_notification.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace wexa_server::wis2 {

// The schema as versioned migrations, one list of statements per version,
// for "QSQLITE" or "QPSQL".
QVector<QStringList> outboxMigrations(const QString &driverName);

struct OutboxEntry
{
    qint64 seq = 0;
    QString topic;
    QByteArray payload;
    QString messageId;
    QString dataId;
    qint64 enqueuedMs = 0;
};

struct StoredFile
{
    QString name;
    QString dataId;
    QByteArray content;
    bool deleted = false;
};

// What arrives to be published: the BUFR, what the notification needs of
// its station and the dataset.
struct SoundingToPublish
{
    QByteArray bufr;
    QString wigosId;
    QDateTime launchUtc;
    std::optional<double> latitude, longitude, elevation;
};

// The sounding of a BUFR as read: its bytes, the given WIGOS identifier and
// the launch time and position the message carries.
SoundingToPublish soundingToPublish(const QByteArray &bufr, const SoundingBufr &read, const QString &wigosId);

struct PublishResult
{
    bool ok = false;
    QString error;
    Operation operation = Operation::New;
    QString dataId;
    QString fileName;
    qint64 seq = 0;
    bool alreadyPublished = false; // the same file again: nothing new to say
};

class Outbox
{
public:
    // The connection must be open; its schema is the caller's (see
    // ensureSchema for a database of its own).
    explicit Outbox(QSqlDatabase db);

    // Applies the migrations this database has not seen yet (a version
    // table of its own, wis2_schema_version). For a database without the
    // server's migration runner.
    bool ensureSchema(QString *error);

    // Stores the file and its notification in one transaction: a new
    // sounding is announced "canonical", another version of one already
    // published (a corrected report: same station, same launch) "update".
    PublishResult publishSounding(const Dataset &dataset, const SoundingToPublish &sounding, const QDateTime &now);
    // Marks the current version of a data identifier deleted and queues the
    // "deletion" notification.
    PublishResult deleteSounding(const Dataset &dataset, const QString &dataId, const QDateTime &now);

    // Unacknowledged notifications after seq, oldest first.
    QVector<OutboxEntry> pending(qint64 afterSeq, int limit);
    bool markAcknowledged(qint64 seq, qint64 atMs);
    qint64 pendingCount();
    // Forgets acknowledged notifications older than the time given.
    bool pruneAcknowledged(qint64 beforeMs);

    std::optional<StoredFile> file(const QString &name);

    QString lastError() const { return m_error; }

private:
    bool enqueue(const QString &topic, const QByteArray &payload, const QString &messageId,
                 const QString &dataId, qint64 nowMs, qint64 &seq);
    QSqlDatabase m_db;
    bool m_postgres = false;
    QString m_error;
};

} // namespace wexa_server::wis2
