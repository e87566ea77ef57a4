#pragma once

// The server's database behind one interface: SQLite (one file, the
// embedded default) or PostgreSQL (QPSQL), the same schema on both,
// brought up to date by versioned migrations when it is opened.
//
// A Database belongs to the thread that opened it (Qt SQL's rule): the
// server keeps it in its store thread (StoreWorker).

#include "server_config.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace wexa_server {

// One step of a module's schema: the statements that take it from
// version-1 to version, for each back end (most are the same text).
struct Migration
{
    int version = 0;
    QStringList sqlite;
    QStringList postgresql;
};

class Database
{
public:
    // connectionName must be unique in the process (one per thread).
    Database(const DatabaseConfig &config, const QString &connectionName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the connection and applies the core schema's migrations.
    bool open(QString &error);
    void close();
    bool isOpen() const;

    Backend backend() const { return m_config.backend; }
    QSqlDatabase &sql() { return m_db; }

    // Applies the steps of `module` above its stored version, each in a
    // transaction of its own, in ascending order. Modules beside the core
    // (for example "wis2") keep their own tables and versions this way.
    bool migrate(const QString &module, const QVector<Migration> &steps, QString &error);
    // The stored version of a module (0: none).
    int schemaVersion(const QString &module);

    // The core schema ("core"): stations, runs, flights, points, meteo,
    // messages, changes.
    static QVector<Migration> coreMigrations();

    // A transaction that holds the writer's lock from its start, so that two
    // writers (threads or server processes) on one station's run never
    // interleave: BEGIN IMMEDIATE on SQLite, BEGIN on PostgreSQL with the
    // station's row locked by lockStation().
    bool begin(QString &error);
    bool commit(QString &error);
    void rollback();
    // PostgreSQL: SELECT ... FOR UPDATE of the station's row (created when
    // missing). SQLite: the row is created when missing; the file is locked
    // by begin() already.
    bool lockStation(const QString &stationIndex, QString &error);

    // Prepares and runs a statement with bound values; false with the
    // driver's text in error. Station input reaches SQL only this way.
    bool exec(QSqlQuery &query, const QString &sql, const QVariantList &values, QString &error);

private:
    DatabaseConfig m_config;
    QString m_connectionName;
    QSqlDatabase m_db;
};

} // namespace wexa_server
