// The report program's messages reach the data server by store and
// forward: spooled beside the flight, kept while the server is down,
// removed once it has acknowledged them, and stored there once.
#include "server_process.h"
#include "server_test_backend.h"
#include "spool.h"

#include <QDir>
#include <QtTest>

class TestServerReportSpool : public QObject
{
    Q_OBJECT
    ServerTestBackend backend;

    QString config()
    {
        const wexa_server::DatabaseConfig db = backend.freshDatabase();
        return QStringLiteral("[server]\nlisten = 127.0.0.1\n[database]\nbackend = sqlite\npath = %1\n"
                              "[station 26063]\nnetworks = 127.0.0.0/8\n")
            .arg(db.path);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(backend.start(error), qPrintable(error));
    }

    void keptUntilAcknowledged()
    {
        QTemporaryDir archive;
        const QString base = archive.filePath(QStringLiteral("5.3.2021-14.7."));
        QFile info(base + QStringLiteral("info"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write("StationSynopticIndex:\t26063\nStationLongitude:\t30.30\n");
        info.close();
        QCOMPARE(report::stationIndexOf(base), QStringLiteral("26063"));
        const QString spool = report::spoolDirFor(base);
        QCOMPARE(spool, archive.path() + QStringLiteral("/spool"));
        QString error;
        QVERIFY(report::spoolMessage(spool, QStringLiteral("5.3.2021-14.7.temp"), "TTAA 55121 26063 99010\n", error));
        QVERIFY(report::spoolMessage(spool, QStringLiteral("5.3.2021-14.7.bufr"), QByteArray("BUFR\0\x01", 6) + "7777", error));

        // The server is down: a port just freed by a server that stopped.
        int port = 0;
        {
            ServerProcess gone;
            QVERIFY2(gone.start(config(), backend.dir(), error), qPrintable(error));
            port = gone.port();
        }
        report::DataServerTarget target{QStringLiteral("127.0.0.1"), port, QStringLiteral("26063")};
        QStringList notes;
        QCOMPARE(report::deliverSpool(spool, target, {10, 20}, notes, 2000), 2);
        QCOMPARE(QDir(spool).entryList(QDir::Files).size(), 2);
        QVERIFY(notes.join(QLatin1Char('\n')).contains(QStringLiteral("kept in")));

        ServerProcess server;
        QVERIFY2(server.start(config(), backend.dir(), error), qPrintable(error));
        target.port = server.port();
        notes.clear();
        QCOMPARE(report::deliverSpool(spool, target, {}, notes), 0);
        QCOMPARE(QDir(spool).entryList(QDir::Files).size(), 0);
        // The same message once more (a second run of the report): known, not stored twice.
        QVERIFY(report::spoolMessage(spool, QStringLiteral("again.temp"), "TTAA 55121 26063 99010\n", error));
        QCOMPARE(report::deliverSpool(spool, target, {}, notes), 0);
        server.stop();
        const QString log = server.log();
        QVERIFY2(!log.contains(QStringLiteral("refused")), qPrintable(log));
    }

    void unlistedStationStaysSpooled()
    {
        QTemporaryDir archive;
        const QString spool = archive.filePath(QStringLiteral("spool"));
        QString error;
        QVERIFY(report::spoolMessage(spool, QStringLiteral("x.temp"), "TTAA\n", error));
        ServerProcess server;
        QVERIFY2(server.start(config(), backend.dir(), error), qPrintable(error));
        QStringList notes;
        const report::DataServerTarget target{QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("99999")};
        QCOMPARE(report::deliverSpool(spool, target, {}, notes), 1);
        QVERIFY(notes.join(QLatin1Char('\n')).contains(QStringLiteral("403")));
    }

    void settingsNameTheServer()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("settings.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<Config>\n <Station index=\"26063\" nettelemetryServer=\"10.1.2.3\" nettelemetryPort=\"8080\"\n"
                "  reportUploadEnabled=\"1\"/>\n</Config>\n");
        f.close();
        const report::DataServerTarget t = report::dataServerFromSettings(f.fileName());
        QCOMPARE(t.host, QStringLiteral("10.1.2.3"));
        QCOMPARE(t.port, 8080);
        QVERIFY(report::dataServerFromSettings(dir.filePath(QStringLiteral("none.xml"))).host.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerReportSpool)
#include "tst_server_report_spool.moc"
