#include "database.h"

#include <QFile>
#include <QSqlError>

namespace wexa_server {

Database::Database(const DatabaseConfig &config, const QString &connectionName)
    : m_config(config), m_connectionName(connectionName)
{
}

Database::~Database()
{
    close();
}

void Database::close()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool Database::open(QString &error)
{
    close();
    if (m_config.backend == Backend::SQLite) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(m_config.path);
        // A second writer waits for the lock instead of failing at once.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(m_config.host);
        m_db.setPort(m_config.port);
        m_db.setDatabaseName(m_config.name);
        m_db.setUserName(m_config.user);
        if (!m_config.passwordFile.isEmpty()) {
            QFile file(m_config.passwordFile);
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("password file %1: %2").arg(m_config.passwordFile, file.errorString());
                return false;
            }
            m_db.setPassword(QString::fromUtf8(file.readLine()).trimmed());
        }
    }
    if (!m_db.isValid()) {
        error = QStringLiteral("the Qt SQL driver for %1 is not installed")
                    .arg(m_config.backend == Backend::SQLite ? QStringLiteral("SQLite (libqt5sql5-sqlite)")
                                                            : QStringLiteral("PostgreSQL (libqt5sql5-psql)"));
        return false;
    }
    if (!m_db.open()) {
        error = QStringLiteral("cannot open the database: %1").arg(m_db.lastError().text());
        return false;
    }
    QSqlQuery q(m_db);
    if (m_config.backend == Backend::SQLite) {
        // WAL: the page's readers never wait for the writer; NORMAL sync is
        // durable at every checkpoint and loses at most the last commits on
        // a power cut, never the file.
        for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
            if (!q.exec(QString::fromLatin1(pragma))) {
                error = q.lastError().text();
                return false;
            }
    }
    return migrate(QStringLiteral("core"), coreMigrations(), error);
}

bool Database::exec(QSqlQuery &query, const QString &sql, const QVariantList &values, QString &error)
{
    query = QSqlQuery(m_db);
    if (!query.prepare(sql)) {
        error = query.lastError().text();
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

int Database::schemaVersion(const QString &module)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT version FROM schema_versions WHERE module = ?"));
    q.addBindValue(module);
    if (q.exec() && q.next())
        return q.value(0).toInt();
    return 0;
}

bool Database::migrate(const QString &module, const QVector<Migration> &steps, QString &error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_versions (module TEXT PRIMARY KEY, version INTEGER NOT NULL)"))) {
        error = q.lastError().text();
        return false;
    }
    for (const Migration &step : steps) {
        if (!begin(error))
            return false;
        // Read inside the transaction: two processes starting at once apply
        // each step once.
        if (m_config.backend == Backend::PostgreSQL)
            q.exec(QStringLiteral("LOCK TABLE schema_versions IN EXCLUSIVE MODE"));
        const int current = schemaVersion(module);
        if (current >= step.version) {
            rollback();
            continue;
        }
        const QStringList &statements = m_config.backend == Backend::SQLite ? step.sqlite : step.postgresql;
        for (const QString &statement : statements) {
            if (!q.exec(statement)) {
                error = QStringLiteral("migration %1 %2: %3").arg(module).arg(step.version).arg(q.lastError().text());
                rollback();
                return false;
            }
        }
        QSqlQuery set(m_db);
        set.prepare(current == 0
                        ? QStringLiteral("INSERT INTO schema_versions (version, module) VALUES (?, ?)")
                        : QStringLiteral("UPDATE schema_versions SET version = ? WHERE module = ?"));
        set.addBindValue(step.version);
        set.addBindValue(module);
        if (!set.exec()) {
            error = set.lastError().text();
            rollback();
            return false;
        }
        if (!commit(error))
            return false;
    }
    return true;
}

bool Database::begin(QString &error)
{
    QSqlQuery q(m_db);
    const bool ok = m_config.backend == Backend::SQLite ? q.exec(QStringLiteral("BEGIN IMMEDIATE"))
                                                        : q.exec(QStringLiteral("BEGIN"));
    if (!ok)
        error = q.lastError().text();
    return ok;
}

bool Database::commit(QString &error)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        error = q.lastError().text();
        rollback();
        return false;
    }
    return true;
}

void Database::rollback()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

bool Database::lockStation(const QString &stationIndex, QString &error)
{
    QSqlQuery q;
    if (!exec(q, m_config.backend == Backend::SQLite
                     ? QStringLiteral("INSERT INTO stations (station_index) VALUES (?) ON CONFLICT (station_index) DO NOTHING")
                     : QStringLiteral("INSERT INTO stations (station_index) VALUES (?) ON CONFLICT (station_index) DO NOTHING"),
              {stationIndex}, error))
        return false;
    if (m_config.backend == Backend::PostgreSQL
        && !exec(q, QStringLiteral("SELECT station_index FROM stations WHERE station_index = ? FOR UPDATE"), {stationIndex}, error))
        return false;
    return true;
}

QVector<Migration> Database::coreMigrations()
{
    // Times are milliseconds since 1970 UTC in 64-bit integers, the same on
    // both back ends; hashes are 64-bit integers (their bits).
    auto both = [](const QString &sqlite, const QString &pg) { return std::make_pair(sqlite, pg); };
    const QString id = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString pgId = QStringLiteral("BIGSERIAL PRIMARY KEY");
    QVector<std::pair<QString, QString>> v1 = {
        both(QStringLiteral("CREATE TABLE stations (station_index TEXT PRIMARY KEY, wigos_id TEXT, name TEXT,"
                            " latitude REAL, longitude REAL, altitude REAL, last_upload_ms BIGINT)"),
             QStringLiteral("CREATE TABLE stations (station_index TEXT PRIMARY KEY, wigos_id TEXT, name TEXT,"
                            " latitude DOUBLE PRECISION, longitude DOUBLE PRECISION, altitude DOUBLE PRECISION, last_upload_ms BIGINT)")),
        // One program run's text of one kind (0 coordinates, 1 meteo): how
        // much is stored and the hash of exactly that much.
        both(QStringLiteral("CREATE TABLE runs (id %1, station_index TEXT NOT NULL, kind INTEGER NOT NULL,"
                            " started_ms BIGINT NOT NULL, updated_ms BIGINT NOT NULL, length BIGINT NOT NULL, hash BIGINT NOT NULL,"
                            " station_lat TEXT, station_lon TEXT, station_hgt TEXT, current INTEGER NOT NULL)").arg(id),
             QStringLiteral("CREATE TABLE runs (id %1, station_index TEXT NOT NULL, kind INTEGER NOT NULL,"
                            " started_ms BIGINT NOT NULL, updated_ms BIGINT NOT NULL, length BIGINT NOT NULL, hash BIGINT NOT NULL,"
                            " station_lat TEXT, station_lon TEXT, station_hgt TEXT, current INTEGER NOT NULL)").arg(pgId)),
        both(QStringLiteral("CREATE INDEX runs_current ON runs (station_index, kind, current)"),
             QStringLiteral("CREATE INDEX runs_current ON runs (station_index, kind, current)")),
        both(QStringLiteral("CREATE TABLE flights (id %1, station_index TEXT NOT NULL, coord_run_id BIGINT NOT NULL,"
                            " started_ms BIGINT NOT NULL, updated_ms BIGINT NOT NULL,"
                            " latitude REAL, longitude REAL, altitude REAL, points INTEGER NOT NULL DEFAULT 0,"
                            " meteo_points INTEGER NOT NULL DEFAULT 0)").arg(id),
             QStringLiteral("CREATE TABLE flights (id %1, station_index TEXT NOT NULL, coord_run_id BIGINT NOT NULL,"
                            " started_ms BIGINT NOT NULL, updated_ms BIGINT NOT NULL,"
                            " latitude DOUBLE PRECISION, longitude DOUBLE PRECISION, altitude DOUBLE PRECISION,"
                            " points INTEGER NOT NULL DEFAULT 0, meteo_points INTEGER NOT NULL DEFAULT 0)").arg(pgId)),
        both(QStringLiteral("CREATE INDEX flights_station ON flights (station_index, id)"),
             QStringLiteral("CREATE INDEX flights_station ON flights (station_index, id)")),
        both(QStringLiteral("CREATE TABLE points (flight_id BIGINT NOT NULL, seq INTEGER NOT NULL, t REAL NOT NULL,"
                            " slant_range REAL NOT NULL, azimuth REAL NOT NULL, elevation REAL NOT NULL, PRIMARY KEY (flight_id, seq))"),
             QStringLiteral("CREATE TABLE points (flight_id BIGINT NOT NULL, seq INTEGER NOT NULL, t DOUBLE PRECISION NOT NULL,"
                            " slant_range DOUBLE PRECISION NOT NULL, azimuth DOUBLE PRECISION NOT NULL, elevation DOUBLE PRECISION NOT NULL,"
                            " PRIMARY KEY (flight_id, seq))")),
        both(QStringLiteral("CREATE TABLE meteo (flight_id BIGINT NOT NULL, seq INTEGER NOT NULL, t REAL NOT NULL,"
                            " temperature REAL NOT NULL, humidity REAL NOT NULL, PRIMARY KEY (flight_id, seq))"),
             QStringLiteral("CREATE TABLE meteo (flight_id BIGINT NOT NULL, seq INTEGER NOT NULL, t DOUBLE PRECISION NOT NULL,"
                            " temperature DOUBLE PRECISION NOT NULL, humidity DOUBLE PRECISION NOT NULL, PRIMARY KEY (flight_id, seq))")),
        // The report's messages, each once by the SHA-256 of its bytes.
        both(QStringLiteral("CREATE TABLE messages (sha256 TEXT PRIMARY KEY, station_index TEXT NOT NULL, flight_id BIGINT,"
                            " kind TEXT NOT NULL, file_name TEXT, received_ms BIGINT NOT NULL, body BLOB NOT NULL)"),
             QStringLiteral("CREATE TABLE messages (sha256 TEXT PRIMARY KEY, station_index TEXT NOT NULL, flight_id BIGINT,"
                            " kind TEXT NOT NULL, file_name TEXT, received_ms BIGINT NOT NULL, body BYTEA NOT NULL)")),
        both(QStringLiteral("CREATE INDEX messages_flight ON messages (flight_id)"),
             QStringLiteral("CREATE INDEX messages_flight ON messages (flight_id)")),
        // Every stored change in commit order: what the page's live updates
        // of other server processes on the same database follow.
        both(QStringLiteral("CREATE TABLE changes (seq %1, station_index TEXT NOT NULL, flight_id BIGINT,"
                            " kind TEXT NOT NULL, at_ms BIGINT NOT NULL, origin TEXT NOT NULL)").arg(id),
             QStringLiteral("CREATE TABLE changes (seq %1, station_index TEXT NOT NULL, flight_id BIGINT,"
                            " kind TEXT NOT NULL, at_ms BIGINT NOT NULL, origin TEXT NOT NULL)").arg(pgId)),
    };
    Migration m;
    m.version = 1;
    for (const auto &s : v1) {
        m.sqlite << s.first;
        m.postgresql << s.second;
    }
    return {m};
}

} // namespace wexa_server
