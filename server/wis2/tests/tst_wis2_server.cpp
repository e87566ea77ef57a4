// WIS2 publication inside the data server, against SQLite and PostgreSQL
// (WEXA_SERVER_TEST_BACKEND), a real mosquitto and a real subscriber: the
// report's BUFR arrives at the store, passes the check, becomes
// downloadable at its address and is announced; a corrected report is an
// update; an authenticated deletion is announced and the address answers
// "410 Gone". The subscriber downloads every file over HTTP, checks its
// digest and decodes it with ecCodes.
#include "sounding_bufr.h"
#include "mosquitto_broker.h"
#include "server_test_backend.h"
#include "sounding_fixture.h"
#include "test_subscriber.h"
#include "wis2_http.h"
#include "wis2_module.h"
#include "wnm_check.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

#include <httplib.h>

#include <thread>

using namespace wexa_server;
using namespace wexa_server::wis2;

namespace {
StationEntry station(const QString &index, const QString &wigos)
{
    StationEntry e;
    e.index = index;
    e.wigosId = wigos;
    e.latitude = 13.5;
    e.longitude = 2.2;
    e.altitude = 220;
    return e;
}
} // namespace

class TestWis2Server : public QObject
{
    Q_OBJECT
    ServerTestBackend m_backend;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_backend.start(error), qPrintable(error));
    }

    void decide_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("wigos");
        QTest::addColumn<QByteArray>("bufr");
        QTest::addColumn<bool>("publish");
        const QByteArray good = soundingVariant(52, 0);
        QTest::newRow("station with WIGOS") << "61052" << "0-20000-0-61052" << good << true;
        QTest::newRow("national WIGOS") << "61052" << "0-562-1-NIA01" << good << true;
        QTest::newRow("no WIGOS anywhere") << "61052" << "" << good << false;
        QTest::newRow("WIGOS of wrong form") << "61052" << "20000-61052" << good << false;
        QTest::newRow("BUFR of another station") << "61001" << "0-20000-0-61001" << good << false;
        QTest::newRow("BUFR that fails the check") << "61052" << "0-20000-0-61052" << good.left(good.size() - 10) << false;
    }
    void decide()
    {
        QFETCH(QString, sender);
        QFETCH(QString, wigos);
        QFETCH(QByteArray, bufr);
        QFETCH(bool, publish);
        const StationEntry s = station(sender, wigos);
        const SoundingDecision d = decideSounding(&s, bufr);
        QCOMPARE(d.publish, publish);
        QCOMPARE(d.reason.isEmpty(), publish);
        if (publish)
            QCOMPARE(d.sounding.wigosId, wigos);
    }

    void flightToSubscriber()
    {
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        TestSubscriber subscriber(QStringLiteral("wexa-test-nwp"),
                                  QStringLiteral("origin/a/wis2/+/data/core/weather/surface-based-observations/temp"));
        QVERIFY2(subscriber.start(broker.port(), broker.user(), broker.password(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 10000);

        ServerConfig config;
        config.database = m_backend.freshDatabase();
        config.stations = {station(QStringLiteral("61052"), QStringLiteral("0-20000-0-61052")),
                           station(QStringLiteral("61001"), QStringLiteral("0-20000-0-61001")),
                           station(QStringLiteral("61002"), QString())}; // no WIGOS: kept, not published
        StoreWorker worker(config, QStringLiteral("test"));
        QVERIFY2(worker.start(error), qPrintable(error));

        httplib::Server http;
        const int httpPort = http.bind_to_any_port("127.0.0.1");
        QVERIFY(httpPort > 0);

        const QString tokenFile = m_backend.dir() + QStringLiteral("/admin-token");
        QFile token(tokenFile);
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write("let-me-delete\n");
        token.close();

        Wis2Config wis2;
        QVERIFY(parseWis2Key(QStringLiteral("centre_id"), QStringLiteral("ru-example-centre"), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("metadata_id"), QStringLiteral("urn:wmo:md:ru-example-centre:upper-air"), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("data_url"), QStringLiteral("http://127.0.0.1:%1").arg(httpPort), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("broker_host"), QStringLiteral("127.0.0.1"), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("broker_port"), QString::number(broker.port()), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("user"), broker.user(), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("password_file"), broker.passwordFile(), wis2, error));
        QVERIFY(parseWis2Key(QStringLiteral("admin_token_file"), tokenFile, wis2, error));
        QVERIFY2(checkWis2Config(wis2, error), qPrintable(error));

        Wis2Service service(config, wis2);
        QStringList log;
        std::mutex logMutex;
        service.setLog([&](const QString &l) { std::lock_guard<std::mutex> lock(logMutex); log << l; });
        QVERIFY2(service.start(worker, error), qPrintable(error));
        registerWis2Routes(http, worker, service);
        std::thread serving([&http] { http.listen_after_bind(); });
        auto cleanup = qScopeGuard([&] { http.stop(); serving.join(); service.stop(); worker.stop(); });

        auto store = [&](const QString &index, const QByteArray &bytes) {
            return worker.call([&](Store &s) {
                return s.storeMessage(index, QStringLiteral("BUFR"), QStringLiteral("report.bufr"), bytes,
                                      QDateTime::currentMSecsSinceEpoch());
            });
        };
        // The flight's report, then a second station, a station without
        // WIGOS and a broken BUFR (neither announced), then the corrected
        // report of the first.
        QVERIFY(store(QStringLiteral("61052"), soundingVariant(52, 0)).ok);
        QVERIFY(store(QStringLiteral("61001"), soundingVariant(1, 0)).ok);
        QVERIFY(store(QStringLiteral("61002"), soundingVariant(2, 0)).ok);
        const QByteArray broken = soundingVariant(52, 1);
        QVERIFY(store(QStringLiteral("61052"), broken.left(broken.size() - 4)).ok);
        QVERIFY(store(QStringLiteral("61052"), soundingVariant(52, 0, 7)).ok);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 3, 20000);

        httplib::Client client("127.0.0.1", httpPort);
        // Deletion: wrong token, no token, then the right one.
        const QJsonObject first = QJsonDocument::fromJson(subscriber.messages().at(0)).object();
        const QString dataId = first.value(QLatin1String("properties")).toObject().value(QLatin1String("data_id")).toString();
        const std::string body = "data_id=" + QUrl::toPercentEncoding(dataId).toStdString();
        auto wrong = client.Post("/wis2/admin/delete", {{"Authorization", "Bearer let-me-in"}}, body, "application/x-www-form-urlencoded");
        QVERIFY(wrong && wrong->status == 401);
        auto none = client.Post("/wis2/admin/delete", body, "application/x-www-form-urlencoded");
        QVERIFY(none && none->status == 401);

        // Every announced file, downloaded before the deletion.
        QStringList rels;
        QStringList hrefs;
        for (const QByteArray &payload : subscriber.messages()) {
            QCOMPARE(checkNotificationMessage(payload), QStringList());
            const QJsonObject m = QJsonDocument::fromJson(payload).object();
            const QJsonObject link = m.value(QLatin1String("links")).toArray().at(0).toObject();
            rels << link.value(QLatin1String("rel")).toString();
            const QUrl href(link.value(QLatin1String("href")).toString());
            hrefs << href.path();
            QCOMPARE(href.port(), httpPort);
            auto got = client.Get(href.path().toStdString().c_str());
            QVERIFY(got);
            QCOMPARE(got->status, 200);
            QCOMPARE(QString::fromStdString(got->get_header_value("Content-Type")), QStringLiteral("application/bufr"));
            const QByteArray file = QByteArray::fromStdString(got->body);
            QCOMPARE(qint64(link.value(QLatin1String("length")).toDouble()), qint64(file.size()));
            QCOMPARE(m.value(QLatin1String("properties")).toObject().value(QLatin1String("integrity")).toObject()
                         .value(QLatin1String("value")).toString().toLatin1(),
                     QCryptographicHash::hash(file, QCryptographicHash::Sha512).toBase64());
            const SoundingBufr decoded = readSoundingBufr(file);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
            // The address is read-only.
            auto post = client.Post(href.path().toStdString().c_str(), "x", "text/plain");
            QVERIFY(post && post->status == 405);
        }
        QCOMPARE(rels, (QStringList{QStringLiteral("canonical"), QStringLiteral("canonical"), QStringLiteral("update")}));
        QCOMPARE(QJsonDocument::fromJson(subscriber.messages().at(2)).object().value(QLatin1String("properties")).toObject()
                     .value(QLatin1String("data_id")).toString(), dataId);

        auto right = client.Post("/wis2/admin/delete", {{"Authorization", "Bearer let-me-delete"}}, body, "application/x-www-form-urlencoded");
        QVERIFY(right && right->status == 200);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 4, 20000);
        const QByteArray deletion = subscriber.messages().at(3);
        QCOMPARE(checkNotificationMessage(deletion), QStringList());
        const QJsonObject d = QJsonDocument::fromJson(deletion).object();
        QCOMPARE(d.value(QLatin1String("links")).toArray().at(0).toObject().value(QLatin1String("rel")).toString(), QStringLiteral("deletion"));
        QCOMPARE(d.value(QLatin1String("properties")).toObject().value(QLatin1String("data_id")).toString(), dataId);
        auto gone = client.Get(hrefs.at(2).toStdString().c_str());
        QVERIFY(gone && gone->status == 410);
        auto unknown = client.Get("/wis2/data/WIGOS_0-20000-0-61052_20000101T000000_0000000000000000.bufr");
        QVERIFY(unknown && unknown->status == 404);
        auto traversal = client.Get("/wis2/data/..%2F..%2Fetc%2Fpasswd");
        QVERIFY(traversal && traversal->status == 404);

        std::lock_guard<std::mutex> lock(logMutex);
        const QString all = log.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QLatin1String("61002")));          // said why it was not published
        QVERIFY(!all.contains(broker.password()));
        QVERIFY(!all.contains(QLatin1String("let-me-delete")));
    }

    // Two server processes on one database (docs/server.md): both store
    // reports and queue their notifications, one publishes; when it stops
    // the other takes over. Each notification reaches the subscriber once.
    void twoServersOneDatabase()
    {
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        TestSubscriber subscriber(QStringLiteral("wexa-test-nwp-2"),
                                  QStringLiteral("origin/a/wis2/+/data/core/weather/surface-based-observations/temp"));
        QVERIFY2(subscriber.start(broker.port(), broker.user(), broker.password(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 10000);

        ServerConfig config;
        config.database = m_backend.freshDatabase();
        for (int i = 1; i <= 6; ++i)
            config.stations << station(QStringLiteral("610%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("0-20000-0-610%1").arg(i, 2, 10, QLatin1Char('0')));
        Wis2Config wis2;
        for (const auto &kv : QVector<QPair<QString, QString>>{
                 {QStringLiteral("centre_id"), QStringLiteral("ru-example-centre")},
                 {QStringLiteral("data_url"), QStringLiteral("http://127.0.0.1:8080")},
                 {QStringLiteral("broker_host"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("broker_port"), QString::number(broker.port())},
                 {QStringLiteral("user"), broker.user()},
                 {QStringLiteral("password_file"), broker.passwordFile()}})
            QVERIFY(parseWis2Key(kv.first, kv.second, wis2, error));
        QVERIFY(checkWis2Config(wis2, error));

        StoreWorker workerA(config, QStringLiteral("a")), workerB(config, QStringLiteral("b"));
        QVERIFY2(workerA.start(error), qPrintable(error));
        QVERIFY2(workerB.start(error), qPrintable(error));
        auto serviceA = std::make_unique<Wis2Service>(config, wis2);
        Wis2Service serviceB(config, wis2);
        std::mutex logMutex;
        QStringList logA, logB;
        serviceA->setLog([&](const QString &l) { std::lock_guard<std::mutex> g(logMutex); logA << l; });
        serviceB.setLog([&](const QString &l) { std::lock_guard<std::mutex> g(logMutex); logB << l; });
        QVERIFY2(serviceA->start(workerA, error), qPrintable(error));
        QVERIFY2(serviceB.start(workerB, error), qPrintable(error));
        auto cleanup = qScopeGuard([&] { serviceB.stop(); serviceA.reset(); workerA.stop(); workerB.stop(); });
        QTRY_VERIFY_WITH_TIMEOUT(serviceA->brokerConnected() != serviceB.brokerConnected(), 10000);

        auto store = [](StoreWorker &w, int station) {
            return w.call([station](Store &s) {
                return s.storeMessage(QStringLiteral("610%1").arg(station, 2, 10, QLatin1Char('0')), QStringLiteral("BUFR"),
                                      QStringLiteral("r.bufr"), soundingVariant(station, 0), QDateTime::currentMSecsSinceEpoch()).ok;
            });
        };
        for (int station = 1; station <= 4; ++station)
            QVERIFY(store(station % 2 ? workerA : workerB, station));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 4, 20000);
        const bool aPublished = serviceA->brokerConnected();
        {
            // One publishes, the other stood by and never went to the broker.
            std::lock_guard<std::mutex> g(logMutex);
            const QString standby = (aPublished ? logB : logA).join(QLatin1Char('\n'));
            QVERIFY2(standby.contains(QLatin1String("stands by")), qPrintable(standby));
            QVERIFY2(!standby.contains(QLatin1String("connected")), qPrintable(standby));
        }

        // The publishing one stops; the other takes over.
        if (aPublished)
            serviceA->stop();
        else
            serviceB.stop();
        StoreWorker &survivor = aPublished ? workerB : workerA;
        QVERIFY(store(survivor, 5));
        QVERIFY(store(survivor, 6));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 6, 30000);
        QTest::qWait(1500); // a second poll of the outbox: nothing more
        QCOMPARE(subscriber.messages().size(), 6);
        QSet<QString> ids;
        for (const QByteArray &m : subscriber.messages())
            ids.insert(QJsonDocument::fromJson(m).object().value(QLatin1String("id")).toString());
        QCOMPARE(ids.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestWis2Server)
#include "tst_wis2_server.moc"
