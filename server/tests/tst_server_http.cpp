// The server program over HTTP as the stations and the page meet it:
// uploads in the station's own form, the answers to strangers, malformed
// forms, oversized bodies and floods, the report's messages, the live
// events, and two server processes on one PostgreSQL.
// WEXA_SERVER_BOTH_BACKENDS: registered for SQLite and PostgreSQL.
#include "server_process.h"
#include "server_test_backend.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtTest>

namespace {

struct Reply
{
    int status = 0;
    QByteArray body;
};

QByteArray encode(const QString &s)
{
    // The station's encoding: RFC 3986, a space as %20.
    return QUrl::toPercentEncoding(s);
}

QByteArray uploadBody(const QByteArray &content, const QString &index = QStringLiteral("26063"))
{
    return "content=" + encode(QString::fromUtf8(content)) + "&fname=" + encode(index)
           + "&station_hgt=4&station_lat=59.97&station_lon=30.30";
}

} // namespace

class TestServerHttp : public QObject
{
    Q_OBJECT
    ServerTestBackend backend;
    QNetworkAccessManager net;

    QString databaseSection(const wexa_server::DatabaseConfig &c)
    {
        if (c.backend == wexa_server::Backend::SQLite)
            return QStringLiteral("[database]\nbackend = sqlite\npath = %1\n").arg(c.path);
        return QStringLiteral("[database]\nbackend = postgresql\nhost = %1\nport = %2\nname = %3\nuser = %4\n")
            .arg(c.host).arg(c.port).arg(c.name, c.user);
    }

    QString configText(const wexa_server::DatabaseConfig &db, const QString &extraServer = QString(),
                       const QString &networks = QStringLiteral("127.0.0.0/8 ::1"))
    {
        return QStringLiteral("[server]\nlisten = 127.0.0.1\n%1\n%2"
                              "[station 26063]\nname = <b>Санкт-Петербург</b>\nlatitude = 59.97\nlongitude = 30.30\naltitude = 4\n"
                              "networks = %3\n"
                              "[station 11111]\nnetworks = 192.0.2.0/24\n")
            .arg(extraServer, databaseSection(db), networks);
    }

    Reply post(const QString &url, const QByteArray &body, const QByteArray &type = "application/x-www-form-urlencoded")
    {
        QNetworkRequest req{QUrl(url)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, type);
        req.setRawHeader("User-Agent", "RequestManager 1.0");
        QNetworkReply *r = net.post(req, body);
        return finish(r);
    }
    Reply get(const QString &url)
    {
        return finish(net.get(QNetworkRequest{QUrl(url)}));
    }
    Reply finish(QNetworkReply *r)
    {
        QEventLoop loop;
        connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = r->readAll();
        r->deleteLater();
        return out;
    }
    QJsonObject track(ServerProcess &s, qint64 flight)
    {
        return QJsonDocument::fromJson(get(s.url(QStringLiteral("/api/track/%1?from=0").arg(flight))).body).object();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(backend.start(error), qPrintable(error));
    }

    void uploadsOfAFlight()
    {
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase()), backend.dir(), error), qPrintable(error));
        QByteArray text = "0.00\t150.00\t2.09\t0.03\n";
        Reply r = post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("OK\n"));
        for (int i = 1; i <= 3; ++i) {
            text += QByteArray::number(i * 11) + "\t" + QByteArray::number(150 + 100 * i) + "\t2.090\t0.300\n";
            QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text)).status, 200);
        }
        QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text)).status, 200); // a repeat
        QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2_tu.php")), uploadBody("0.00\t12.50\t80.00\n25\t11.90\t79.5\n")).status, 200);
        const QJsonArray stations = QJsonDocument::fromJson(get(s.url(QStringLiteral("/api/stations"))).body).array();
        QCOMPARE(stations.size(), 2);
        const QJsonObject flight = stations[0].toObject()[QStringLiteral("flight")].toObject();
        QCOMPARE(flight[QStringLiteral("points")].toInt(), 4);
        QCOMPARE(flight[QStringLiteral("meteoPoints")].toInt(), 2);
        const QJsonArray t = track(s, qint64(flight[QStringLiteral("id")].toDouble()))[QStringLiteral("track")].toArray();
        QCOMPARE(t.size(), 4);
        // Heights climb, positions move away from the station.
        QVERIFY(t[3].toArray()[3].toDouble() > t[1].toArray()[3].toDouble());
        QVERIFY(t[3].toArray()[1].toDouble() < 59.97);
        // The station's name stays text in the API (the page puts it in as text).
        QCOMPARE(stations[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("<b>Санкт-Петербург</b>"));
    }

    // A two-hour flight's text (some 6500 lines, 200 kB) in one upload, as
    // the station sends it at the end of a flight: stored whole.
    void wholeFlightInOneUpload()
    {
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase()), backend.dir(), error), qPrintable(error));
        QByteArray text = "0.00\t150.00\t2.09\t0.03\n";
        for (int i = 1; i < 6545; ++i)
            text += QByteArray::number(i * 1.1, 'f', 0) + "\t" + QByteArray::number(150 + 10 * i) + "\t2.090\t0.300\n";
        QVERIFY(uploadBody(text).size() > 150000);
        const Reply r = post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text));
        QCOMPARE(r.status, 200);
        QCOMPARE(track(s, 1)[QStringLiteral("track")].toArray().size(), 6545);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("station not in the configuration") << "/sonde/upc2.php" << uploadBody("0.00\t1\t1\t1\n", QStringLiteral("99999"))
                                                          << 403 << "station 99999 is not in the configuration";
        QTest::newRow("station outside its networks") << "/sonde/upc2.php" << uploadBody("0.00\t1\t1\t1\n", QStringLiteral("11111"))
                                                      << 403 << "station 11111 from 127.0.0.1, outside its networks";
        QTest::newRow("bad percent escape") << "/sonde/upc2.php" << QByteArray("content=%G1&fname=26063") << 400 << "malformed upload";
        QTest::newRow("cut percent escape") << "/sonde/upc2_tu.php" << QByteArray("fname=26063&content=abc%2") << 400 << "malformed upload";
        QTest::newRow("no station index") << "/sonde/upc2.php" << QByteArray("content=0.00%091%091%091%0A") << 400 << "fname missing";
        QTest::newRow("index with SQL in it") << "/sonde/upc2.php" << QByteArray("content=x&fname=1'%3B--") << 400 << "not a station index";
        QTest::newRow("field twice") << "/sonde/upc2.php" << QByteArray("content=a&content=b&fname=26063") << 400 << "given twice";
    }
    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, logged);
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase()), backend.dir(), error), qPrintable(error));
        QCOMPARE(post(s.url(path), body).status, status);
        // Nothing was stored.
        const QJsonArray stations = QJsonDocument::fromJson(get(s.url(QStringLiteral("/api/stations"))).body).array();
        for (const auto &st : stations)
            QVERIFY(!st.toObject().contains(QStringLiteral("flight")));
        s.stop();
        const QString log = s.log();
        QVERIFY2(log.contains(logged), qPrintable(log));
    }

    void bodyAndRateBounded()
    {
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase(), QStringLiteral("max_body_bytes = 4096\nuploads_per_minute = 20")),
                         backend.dir(), error),
                 qPrintable(error));
        QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody(QByteArray(5000, '1'))).status, 413);
        // A burst of a quarter of a minute's allowance (at least 5) passes, then 429.
        int ok = 0, limited = 0;
        for (int i = 0; i < 12; ++i) {
            const int st = post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody("0.00\t150.00\t2.09\t0.03\n")).status;
            ok += st == 200;
            limited += st == 429;
        }
        QCOMPARE(ok, 5);
        QCOMPARE(limited, 7);
        s.stop();
        QVERIFY(s.log().contains(QStringLiteral("over its upload rate")));
    }

    void reportMessagesKeptOnce()
    {
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase()), backend.dir(), error), qPrintable(error));
        QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody("0.00\t150.00\t2.09\t0.03\n")).status, 200);
        const QByteArray bufr = QByteArray("BUFR\0\0\x10\x04", 8) + QByteArray(50, '\xff') + "7777";
        const QString url = s.url(QStringLiteral("/sonde/message?station=26063&kind=BUFR&name=5.3.2021-14.7.bufr"));
        Reply a = post(url, bufr, "application/octet-stream");
        QCOMPARE(a.status, 200);
        QVERIFY2(a.body.startsWith("stored "), a.body.constData());
        Reply b = post(url, bufr, "application/octet-stream");
        QCOMPARE(b.status, 200);
        QCOMPARE(b.body, "known " + a.body.mid(7));
        const QByteArray sha = a.body.mid(7).trimmed();
        Reply back = get(s.url(QStringLiteral("/api/message/") + QString::fromLatin1(sha)));
        QCOMPARE(back.status, 200);
        QCOMPARE(back.body, bufr);
        const QJsonObject f = QJsonDocument::fromJson(get(s.url(QStringLiteral("/api/flight/1"))).body).object();
        QCOMPARE(f[QStringLiteral("messages")].toArray().size(), 1);
        QCOMPARE(post(s.url(QStringLiteral("/sonde/message?station=99999&kind=BUFR")), bufr, "application/octet-stream").status, 403);
        QCOMPARE(post(s.url(QStringLiteral("/sonde/message?station=26063&kind=EXE")), bufr, "application/octet-stream").status, 400);
    }

    void liveEventWithinASecond()
    {
        ServerProcess s;
        QString error;
        QVERIFY2(s.start(configText(backend.freshDatabase()), backend.dir(), error), qPrintable(error));
        QByteArray events;
        QNetworkReply *stream = net.get(QNetworkRequest{QUrl(s.url(QStringLiteral("/api/events")))});
        connect(stream, &QNetworkReply::readyRead, this, [&] { events += stream->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200, 5000);
        QElapsedTimer t;
        t.start();
        QCOMPARE(post(s.url(QStringLiteral("/sonde/upc2.php")), uploadBody("0.00\t150.00\t2.09\t0.03\n")).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("\"type\":\"track\""), 1000);
        QVERIFY(events.contains("\"station\":\"26063\""));
        stream->abort();
        stream->deleteLater();
    }

    void twoServersOnOneDatabase()
    {
        if (!backend.postgres())
            QSKIP("several server processes share a PostgreSQL database");
        const wexa_server::DatabaseConfig db = backend.freshDatabase();
        ServerProcess a, b;
        QString error;
        QVERIFY2(a.start(configText(db), backend.dir(), error), qPrintable(error));
        QVERIFY2(b.start(configText(db), backend.dir(), error), qPrintable(error));
        QByteArray events;
        QNetworkReply *stream = net.get(QNetworkRequest{QUrl(b.url(QStringLiteral("/api/events")))});
        connect(stream, &QNetworkReply::readyRead, this, [&] { events += stream->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200, 5000);
        // Uploads alternate between the two processes, as behind a proxy.
        QByteArray text = "0.00\t150.00\t2.09\t0.03\n";
        QCOMPARE(post(a.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text)).status, 200);
        for (int i = 1; i <= 6; ++i) {
            text += QByteArray::number(i * 11) + "\t" + QByteArray::number(150 + 100 * i) + "\t2.090\t0.300\n";
            ServerProcess &to = i % 2 ? b : a;
            QCOMPARE(post(to.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text)).status, 200);
            // Each one's repeat through the other stores nothing twice.
            ServerProcess &other = i % 2 ? a : b;
            QCOMPARE(post(other.url(QStringLiteral("/sonde/upc2.php")), uploadBody(text)).status, 200);
        }
        // B's page hears of A's uploads.
        QTRY_VERIFY_WITH_TIMEOUT(events.count("\"type\":\"track\"") >= 4, 2000);
        QCOMPARE(track(a, 1)[QStringLiteral("track")].toArray().size(), 7);
        QCOMPARE(track(b, 1)[QStringLiteral("track")].toArray().size(), 7);
        stream->abort();
        stream->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TestServerHttp)
#include "tst_server_http.moc"
