#pragma once

// The back end a server test runs against, from WEXA_SERVER_TEST_BACKEND
// ("sqlite", the default, or "postgresql"): a temporary SQLite file, or a
// database of its own on a PostgreSQL started for the test.

#include "pg_test_server.h"
#include "server_config.h"

#include <QAtomicInt>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ServerTestBackend
{
public:
    bool postgres() const { return qgetenv("WEXA_SERVER_TEST_BACKEND") == "postgresql"; }

    // Once per test program.
    bool start(QString &error)
    {
        if (!m_dir.isValid()) {
            error = QStringLiteral("no temporary directory");
            return false;
        }
        if (postgres()) {
            m_pg = std::make_unique<PgTestServer>();
            if (!m_pg->start()) {
                error = m_pg->error();
                return false;
            }
        }
        return true;
    }

    // A fresh, empty database for one test case.
    wexa_server::DatabaseConfig freshDatabase()
    {
        static QAtomicInt n;
        const QString name = QStringLiteral("t%1").arg(n.fetchAndAddRelaxed(1));
        wexa_server::DatabaseConfig c;
        if (postgres()) {
            if (!m_pg->createDatabase(name))
                qWarning("createdb: %s", qPrintable(m_pg->error()));
            c.backend = wexa_server::Backend::PostgreSQL;
            c.host = m_pg->socketDir();
            c.port = m_pg->port();
            c.user = m_pg->user();
            c.name = name;
        } else {
            c.backend = wexa_server::Backend::SQLite;
            c.path = m_dir.filePath(name + QStringLiteral(".sqlite"));
        }
        return c;
    }

    PgTestServer *pg() { return m_pg.get(); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PgTestServer> m_pg;
};
