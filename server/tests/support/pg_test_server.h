#pragma once

// A real PostgreSQL server of a test's own: initdb in a temporary
// directory, the server listening only on a Unix socket in that directory
// (no TCP port), stopped and removed when the object goes, also when the
// test fails or is aborted by a signal.
//
// As root the server runs as the user "nobody" (initdb and postgres refuse
// root); the directory is handed to that user and is closed to others.
//
//   PgTestServer pg;
//   QVERIFY2(pg.start(), qPrintable(pg.error()));
//   pg.createDatabase("t1");
//   DatabaseConfig c = pg.databaseConfig("t1");   // host = socket dir

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class PgTestServer
{
public:
    PgTestServer();
    ~PgTestServer();
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    // Finds the server programs (pg_config --bindir, else the newest
    // /usr/lib/postgresql/*/bin), runs initdb and starts the server; waits
    // until it accepts connections.
    bool start();
    void stop();
    bool running() const { return m_running; }
    QString error() const { return m_error; }

    QString socketDir() const;   // the "host" for libpq / QPSQL
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("wexa"); } // the superuser initdb made
    QString binDir() const { return m_binDir; }

    // createdb NAME; false with error() set.
    bool createDatabase(const QString &name);
    // psql -c SQL on a database; the output in out.
    bool psql(const QString &database, const QString &sql, QString *out = nullptr);

    // True when PostgreSQL's server programs are installed.
    static bool available();

private:
    bool runTool(const QString &tool, const QStringList &args, bool asServerUser, QString *out = nullptr, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_binDir;
    QString m_error;
    int m_port = 5432;
    bool m_running = false;
    bool m_asNobody = false;
};
