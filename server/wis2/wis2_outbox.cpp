#include "wis2_outbox.h"

#include "wnm_check.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace wexa_server::wis2 {

SoundingToPublish soundingToPublish(const QByteArray &bufr, const SoundingBufr &read, const QString &wigosId)
{
    SoundingToPublish p;
    p.bufr = bufr;
    p.wigosId = wigosId;
    p.launchUtc = read.launchUtc;
    p.latitude = read.latitude;
    p.longitude = read.longitude;
    p.elevation = read.elevation;
    return p;
}

QVector<QStringList> outboxMigrations(const QString &driverName)
{
    const bool pg = driverName == QLatin1String("QPSQL");
    const QString serial = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString blob = pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    const QString real = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    return {
        {
            QStringLiteral("CREATE TABLE wis2_files ("
                           " name TEXT PRIMARY KEY,"
                           " data_id TEXT NOT NULL,"
                           " wigos_id TEXT NOT NULL,"
                           " launch_utc TEXT NOT NULL,"
                           " latitude %1, longitude %1, elevation %1,"
                           " sha512 TEXT NOT NULL,"
                           " length BIGINT NOT NULL,"
                           " content %2 NOT NULL,"
                           " created_ms BIGINT NOT NULL,"
                           " deleted_ms BIGINT)").arg(real, blob),
            QStringLiteral("CREATE INDEX wis2_files_data_id ON wis2_files (data_id, created_ms)"),
            QStringLiteral("CREATE TABLE wis2_outbox ("
                           " seq %1,"
                           " topic TEXT NOT NULL,"
                           " payload TEXT NOT NULL,"
                           " message_id TEXT NOT NULL,"
                           " data_id TEXT NOT NULL,"
                           " enqueued_ms BIGINT NOT NULL,"
                           " acked_ms BIGINT)").arg(serial),
            QStringLiteral("CREATE INDEX wis2_outbox_pending ON wis2_outbox (acked_ms, seq)"),
        },
    };
}

Outbox::Outbox(QSqlDatabase db)
    : m_db(db), m_postgres(db.driverName() == QLatin1String("QPSQL"))
{
}

static bool exec(QSqlQuery &q, QString &error)
{
    if (q.exec())
        return true;
    error = q.lastError().text();
    return false;
}

bool Outbox::ensureSchema(QString *error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS wis2_schema_version (version INTEGER NOT NULL)"))) {
        if (error) *error = q.lastError().text();
        return false;
    }
    int version = 0;
    if (q.exec(QStringLiteral("SELECT MAX(version) FROM wis2_schema_version")) && q.next())
        version = q.value(0).toInt();
    const QVector<QStringList> steps = outboxMigrations(m_db.driverName());
    for (int v = version; v < steps.size(); ++v) {
        if (!m_db.transaction()) {
            if (error) *error = m_db.lastError().text();
            return false;
        }
        for (const QString &statement : steps[v]) {
            if (!q.exec(statement)) {
                if (error) *error = q.lastError().text();
                m_db.rollback();
                return false;
            }
        }
        q.prepare(QStringLiteral("INSERT INTO wis2_schema_version (version) VALUES (?)"));
        q.addBindValue(v + 1);
        if (!q.exec() || !m_db.commit()) {
            if (error) *error = q.lastError().text();
            m_db.rollback();
            return false;
        }
    }
    return true;
}

bool Outbox::enqueue(const QString &topic, const QByteArray &payload, const QString &messageId,
                     const QString &dataId, qint64 nowMs, qint64 &seq)
{
    const QStringList findings = checkNotificationMessage(payload);
    if (!findings.isEmpty()) {
        // Never queue what a subscriber would have to reject.
        m_error = QStringLiteral("the notification breaks %1").arg(findings.join(QStringLiteral("; ")));
        return false;
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO wis2_outbox (topic, payload, message_id, data_id, enqueued_ms)"
                             " VALUES (?, ?, ?, ?, ?)") + (m_postgres ? QStringLiteral(" RETURNING seq") : QString()));
    q.addBindValue(topic);
    q.addBindValue(QString::fromUtf8(payload));
    q.addBindValue(messageId);
    q.addBindValue(dataId);
    q.addBindValue(nowMs);
    if (!exec(q, m_error))
        return false;
    if (m_postgres) {
        if (!q.next()) { m_error = QStringLiteral("no sequence number"); return false; }
        seq = q.value(0).toLongLong();
    } else {
        seq = q.lastInsertId().toLongLong();
    }
    return true;
}

PublishResult Outbox::publishSounding(const Dataset &dataset, const SoundingToPublish &s, const QDateTime &now)
{
    PublishResult r;
    if (!isWigosStationId(s.wigosId)) {
        r.error = QStringLiteral("the station has no WIGOS identifier of the form 0-issuer-issue-local");
        return r;
    }
    if (!s.launchUtc.isValid()) {
        r.error = QStringLiteral("no launch time");
        return r;
    }
    const QByteArray sha = QCryptographicHash::hash(s.bufr, QCryptographicHash::Sha512);
    r.dataId = soundingDataId(dataset.centreId, s.wigosId, s.launchUtc);
    r.fileName = soundingFileName(s.wigosId, s.launchUtc, sha);
    const qint64 nowMs = now.toMSecsSinceEpoch();

    if (!m_db.transaction()) {
        r.error = m_db.lastError().text();
        return r;
    }
    auto fail = [&](const QString &why) {
        m_db.rollback();
        r.ok = false;
        r.error = why;
        return r;
    };
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name FROM wis2_files WHERE name = ?"));
    q.addBindValue(r.fileName);
    if (!exec(q, m_error))
        return fail(m_error);
    if (q.next()) {
        // The same report sent again (a retry of the report program): the
        // subscribers have it already.
        m_db.rollback();
        r.ok = true;
        r.alreadyPublished = true;
        return r;
    }
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM wis2_files WHERE data_id = ? AND deleted_ms IS NULL"));
    q.addBindValue(r.dataId);
    if (!exec(q, m_error) || !q.next())
        return fail(m_error);
    r.operation = q.value(0).toLongLong() > 0 ? Operation::Update : Operation::New;

    q.prepare(QStringLiteral("INSERT INTO wis2_files (name, data_id, wigos_id, launch_utc, latitude, longitude, elevation,"
                             " sha512, length, content, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(r.fileName);
    q.addBindValue(r.dataId);
    q.addBindValue(s.wigosId);
    q.addBindValue(rfc3339(s.launchUtc));
    q.addBindValue(s.latitude ? QVariant(*s.latitude) : QVariant(QVariant::Double));
    q.addBindValue(s.longitude ? QVariant(*s.longitude) : QVariant(QVariant::Double));
    q.addBindValue(s.elevation ? QVariant(*s.elevation) : QVariant(QVariant::Double));
    q.addBindValue(QString::fromLatin1(sha.toHex()));
    q.addBindValue(qint64(s.bufr.size()));
    q.addBindValue(s.bufr);
    q.addBindValue(nowMs);
    if (!exec(q, m_error))
        return fail(m_error);

    NotificationInput n;
    n.operation = r.operation;
    n.messageId = newMessageId();
    n.dataId = r.dataId;
    n.metadataId = dataset.metadataId;
    n.wigosId = s.wigosId;
    n.dataTime = s.launchUtc;
    n.pubTime = now;
    n.latitude = s.latitude;
    n.longitude = s.longitude;
    n.elevation = s.elevation;
    n.href = dataset.dataBaseUrl + QStringLiteral("/wis2/data/") + r.fileName;
    n.content = s.bufr;
    if (!enqueue(upperAirTopic(dataset.centreId), buildNotification(n), n.messageId, r.dataId, nowMs, r.seq))
        return fail(m_error);
    if (!m_db.commit())
        return fail(m_db.lastError().text());
    r.ok = true;
    return r;
}

PublishResult Outbox::deleteSounding(const Dataset &dataset, const QString &dataId, const QDateTime &now)
{
    PublishResult r;
    r.operation = Operation::Deletion;
    r.dataId = dataId;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (!m_db.transaction()) {
        r.error = m_db.lastError().text();
        return r;
    }
    auto fail = [&](const QString &why) {
        m_db.rollback();
        r.error = why;
        return r;
    };
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name, wigos_id, launch_utc, latitude, longitude, elevation FROM wis2_files"
                             " WHERE data_id = ? AND deleted_ms IS NULL ORDER BY created_ms DESC"));
    q.addBindValue(dataId);
    if (!exec(q, m_error))
        return fail(m_error);
    if (!q.next())
        return fail(QStringLiteral("no published data with the identifier %1").arg(dataId));
    r.fileName = q.value(0).toString();
    NotificationInput n;
    n.operation = Operation::Deletion;
    n.messageId = newMessageId();
    n.dataId = dataId;
    n.metadataId = dataset.metadataId;
    n.wigosId = q.value(1).toString();
    n.dataTime = QDateTime::fromString(q.value(2).toString(), Qt::ISODate);
    n.pubTime = now;
    if (!q.value(3).isNull() && !q.value(4).isNull()) {
        n.latitude = q.value(3).toDouble();
        n.longitude = q.value(4).toDouble();
        if (!q.value(5).isNull())
            n.elevation = q.value(5).toDouble();
    }
    n.href = dataset.dataBaseUrl + QStringLiteral("/wis2/data/") + r.fileName;

    q.prepare(QStringLiteral("UPDATE wis2_files SET deleted_ms = ? WHERE data_id = ? AND deleted_ms IS NULL"));
    q.addBindValue(nowMs);
    q.addBindValue(dataId);
    if (!exec(q, m_error))
        return fail(m_error);
    if (!enqueue(upperAirTopic(dataset.centreId), buildNotification(n), n.messageId, dataId, nowMs, r.seq))
        return fail(m_error);
    if (!m_db.commit())
        return fail(m_db.lastError().text());
    r.ok = true;
    return r;
}

QVector<OutboxEntry> Outbox::pending(qint64 afterSeq, int limit)
{
    QVector<OutboxEntry> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT seq, topic, payload, message_id, data_id, enqueued_ms FROM wis2_outbox"
                             " WHERE acked_ms IS NULL AND seq > ? ORDER BY seq LIMIT ?"));
    q.addBindValue(afterSeq);
    q.addBindValue(limit);
    if (!exec(q, m_error))
        return out;
    while (q.next()) {
        OutboxEntry e;
        e.seq = q.value(0).toLongLong();
        e.topic = q.value(1).toString();
        e.payload = q.value(2).toString().toUtf8();
        e.messageId = q.value(3).toString();
        e.dataId = q.value(4).toString();
        e.enqueuedMs = q.value(5).toLongLong();
        out.append(e);
    }
    return out;
}

bool Outbox::markAcknowledged(qint64 seq, qint64 atMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE wis2_outbox SET acked_ms = ? WHERE seq = ? AND acked_ms IS NULL"));
    q.addBindValue(atMs);
    q.addBindValue(seq);
    return exec(q, m_error);
}

qint64 Outbox::pendingCount()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM wis2_outbox WHERE acked_ms IS NULL")) || !q.next()) {
        m_error = q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

bool Outbox::pruneAcknowledged(qint64 beforeMs)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM wis2_outbox WHERE acked_ms IS NOT NULL AND acked_ms < ?"));
    q.addBindValue(beforeMs);
    return exec(q, m_error);
}

std::optional<StoredFile> Outbox::file(const QString &name)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name, data_id, content, deleted_ms FROM wis2_files WHERE name = ?"));
    q.addBindValue(name);
    if (!exec(q, m_error) || !q.next())
        return std::nullopt;
    StoredFile f;
    f.name = q.value(0).toString();
    f.dataId = q.value(1).toString();
    f.content = q.value(2).toByteArray();
    f.deleted = !q.value(3).isNull();
    return f;
}

} // namespace wexa_server::wis2
