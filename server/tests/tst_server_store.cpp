// The store against a real database: what an upload keeps, what a repeat
// or a new run does, flights found by their launch lines, messages kept
// once. WEXA_SERVER_BOTH_BACKENDS: registered for SQLite and PostgreSQL.
#include "database.h"
#include "server_test_backend.h"
#include "store.h"

#include <QSqlQuery>
#include <QtTest>

using namespace wexa_server;

namespace {

struct Recorder : StoreObserver
{
    QVector<UploadChange> uploads;
    QVector<QByteArray> messages;
    void onUploadStored(const UploadChange &c) override { uploads.append(c); }
    void onMessageStored(const QString &, const QByteArray &, const QByteArray &sha, const QString &) override
    {
        messages.append(sha);
    }
};

UploadForm form(const QByteArray &content, const QString &index = QStringLiteral("26063"))
{
    UploadForm f;
    f.content = content;
    f.fname = index;
    f.stationHgt = QStringLiteral("4");
    f.stationLat = QStringLiteral("59.97");
    f.stationLon = QStringLiteral("30.30");
    return f;
}

const QByteArray kLaunch = "0.00\t150.00\t2.09\t0.03\n";

} // namespace

class TestServerStore : public QObject
{
    Q_OBJECT
    ServerTestBackend backend;
    ServerConfig config;
    std::unique_ptr<Database> db;
    std::unique_ptr<Store> store;
    Recorder recorder;

    qint64 count(const QString &sql)
    {
        QSqlQuery q(db->sql());
        if (!q.exec(sql) || !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(backend.start(error), qPrintable(error));
    }

    void init()
    {
        config = ServerConfig();
        config.database = backend.freshDatabase();
        StationEntry s;
        s.index = QStringLiteral("26063");
        config.stations.append(s);
        db = std::make_unique<Database>(config.database, QStringLiteral("test"));
        QString error;
        QVERIFY2(db->open(error), qPrintable(error));
        store = std::make_unique<Store>(*db, config, QStringLiteral("test"));
        QVERIFY2(store->syncStations(error), qPrintable(error));
        recorder = Recorder();
        store->addObserver(&recorder);
    }

    void cleanup()
    {
        store.reset();
        db.reset();
    }

    void migrationsRunOnce()
    {
        QCOMPARE(db->schemaVersion(QStringLiteral("core")), 1);
        db->close();
        QString error;
        QVERIFY2(db->open(error), qPrintable(error)); // a second open finds everything in place
        QCOMPARE(db->schemaVersion(QStringLiteral("core")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM schema_versions")), 1);
        // A module beside the core keeps its own version.
        Migration m;
        m.version = 1;
        m.sqlite << QStringLiteral("CREATE TABLE extra (a INTEGER)");
        m.postgresql = m.sqlite;
        QVERIFY2(db->migrate(QStringLiteral("extra"), {m}, error), qPrintable(error));
        QVERIFY2(db->migrate(QStringLiteral("extra"), {m}, error), qPrintable(error));
        QCOMPARE(db->schemaVersion(QStringLiteral("extra")), 1);
    }

    void growingTextStoresOnlyTheTail()
    {
        QByteArray text = kLaunch;
        IngestResult r = store->ingestUpload(TextKind::Coordinates, form(text), 1000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.verdict, UploadVerdict::NewRun);
        QCOMPARE(r.storedLines, 1);
        for (int i = 1; i <= 5; ++i) {
            text += QByteArray::number(i * 11) + "\t" + QByteArray::number(150 + i * 50) + "\t2.090\t0." + QByteArray::number(100 + i) + "\n";
            r = store->ingestUpload(TextKind::Coordinates, form(text), 1000 + i);
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.verdict, UploadVerdict::Extends);
            QCOMPARE(r.storedLines, 1);
        }
        // The same upload again stores nothing.
        r = store->ingestUpload(TextKind::Coordinates, form(text), 2000);
        QVERIFY(r.ok);
        QCOMPARE(r.verdict, UploadVerdict::Unchanged);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM points")), 6);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM flights")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM runs")), 1);
        QCOMPARE(recorder.uploads.size(), 6);
        QCOMPARE(recorder.uploads.last().firstSeq, 5);
        QCOMPARE(recorder.uploads.last().coords.size(), 1);
        QVector<FlightPoint> points;
        QString error;
        QVERIFY(store->flightPoints(recorder.uploads.last().flightId, 0, points, error));
        QCOMPARE(points.size(), 6);
        QCOMPARE(points[5].t, 55.0);
        QCOMPARE(points[5].range, 400.0);
    }

    void cutLineWaitsForItsEnd()
    {
        QByteArray text = kLaunch + "11\t200";
        IngestResult r = store->ingestUpload(TextKind::Coordinates, form(text), 1);
        QCOMPARE(r.storedLines, 1);
        text += "\t2.090\t0.101\n";
        r = store->ingestUpload(TextKind::Coordinates, form(text), 2);
        QCOMPARE(r.verdict, UploadVerdict::Extends);
        QCOMPARE(r.storedLines, 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM points")), 2);
        QCOMPARE(count(QStringLiteral("SELECT MAX(slant_range) FROM points")), 200);
    }

    void otherTextStartsANewRun_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("shorter: the station restarted") << QByteArray(kLaunch);
        QTest::newRow("same length, other lines") << QByteArray("0.00\t160.00\t2.09\t0.03\n11\t200\t2.090\t0.101\n");
        QTest::newRow("longer, other beginning") << QByteArray("0.00\t170.00\t2.09\t0.03\n11\t200\t2.090\t0.101\n22\t300\t2.090\t0.101\n");
    }
    void otherTextStartsANewRun()
    {
        QFETCH(QByteArray, second);
        const QByteArray first = QByteArray(kLaunch) + "11\t200\t2.090\t0.101\n";
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(first), 1).ok);
        const IngestResult r = store->ingestUpload(TextKind::Coordinates, form(second), 2);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.verdict, UploadVerdict::NewRun);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM runs")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM runs WHERE current = 1")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM flights")), 2);
        // The new run goes on from its own text.
        const IngestResult again = store->ingestUpload(TextKind::Coordinates, form(second + "99\t900\t2.0\t0.2\n"), 3);
        QCOMPARE(again.verdict, UploadVerdict::Extends);
        QCOMPARE(again.storedLines, 1);
    }

    void secondFlightOfARunByItsLaunchLine()
    {
        QByteArray text = kLaunch + "11\t200\t2.090\t0.101\n";
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(text), 1).ok);
        text += "0.00\t140.00\t1.00\t0.02\n11\t180\t1.000\t0.050\n";
        const IngestResult r = store->ingestUpload(TextKind::Coordinates, form(text), 2);
        QCOMPARE(r.verdict, UploadVerdict::Extends);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM flights")), 2);
        FlightSummary newest;
        QString error;
        QVERIFY(store->newestFlight(QStringLiteral("26063"), newest, error));
        QCOMPARE(newest.points, 2);
        QCOMPARE(recorder.uploads.last().newFlights.size(), 1);
        QCOMPARE(recorder.uploads.last().flightId, newest.id);
    }

    void stationsKeptApart()
    {
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch, QStringLiteral("11111")), 1).ok);
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch, QStringLiteral("22222")), 1).ok);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM flights")), 2);
        const IngestResult r = store->ingestUpload(TextKind::Coordinates, form(kLaunch, QStringLiteral("11111")), 2);
        QCOMPARE(r.verdict, UploadVerdict::Unchanged);
    }

    void meteoGoesToTheNewestFlight()
    {
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch), 1).ok);
        QByteArray tu = "0.00\t12.50\t80.00\n";
        IngestResult r = store->ingestUpload(TextKind::Meteo, form(tu), 2);
        QVERIFY2(r.ok, qPrintable(r.error));
        tu += "25\t11.90\t79.5\n30\t999.90\t999.9\n";
        r = store->ingestUpload(TextKind::Meteo, form(tu), 3);
        QCOMPARE(r.storedLines, 2);
        FlightSummary f;
        QString error;
        QVERIFY(store->newestFlight(QStringLiteral("26063"), f, error));
        QCOMPARE(f.meteoPoints, 3);
        QVector<MeteoPoint> m;
        QVERIFY(store->flightMeteo(f.id, 1, m, error));
        QCOMPARE(m.size(), 2);
        QCOMPARE(m[0].temperature, 11.9);
    }

    void messageKeptOnceByContent()
    {
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch), 1).ok);
        const QByteArray bufr = QByteArray("BUFR") + QByteArray(100, '\x01') + "7777";
        MessageResult a = store->storeMessage(QStringLiteral("26063"), QStringLiteral("BUFR"), QStringLiteral("x.bufr"), bufr, 5);
        QVERIFY2(a.ok, qPrintable(a.error));
        QVERIFY(a.fresh);
        MessageResult b = store->storeMessage(QStringLiteral("26063"), QStringLiteral("BUFR"), QStringLiteral("x.bufr"), bufr, 6);
        QVERIFY2(b.ok, qPrintable(b.error));
        QVERIFY(!b.fresh);
        QCOMPARE(a.sha256Hex, b.sha256Hex);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM messages")), 1);
        QCOMPARE(recorder.messages.size(), 1);
        MessageInfo info;
        QByteArray body;
        QString error;
        QVERIFY(store->message(a.sha256Hex, info, body, error));
        QCOMPARE(body, bufr); // bytes, also those that are no text
        QCOMPARE(info.flightId, a.flightId);
    }

    void changeLogForThePagesOnly()
    {
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch), 1000).ok);
        QVERIFY(store->ingestUpload(TextKind::Coordinates, form(kLaunch + "11\t200\t2.090\t0.101\n"), 5000).ok);
        QVector<ChangeRow> rows;
        QString error;
        QVERIFY(store->changesSince(0, 100, rows, error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].points, 2); // the flight's count as it is now
        QVERIFY(store->pruneChanges(2000, error));
        QVERIFY(store->changesSince(0, 100, rows, error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM points")), 2); // the flight itself stays
    }

    void stationInputReachesSqlAsValues()
    {
        UploadForm f = form(kLaunch, QStringLiteral("x1"));
        f.stationLat = QStringLiteral("1'); DROP TABLE points; --");
        QVERIFY(store->ingestUpload(TextKind::Coordinates, f, 1).ok);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM points")), 1);
    }
};

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_server_store.moc"
