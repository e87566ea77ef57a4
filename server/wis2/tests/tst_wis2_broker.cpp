// WIS2 publication through a real mosquitto (its own configuration, a
// password file made with mosquitto_passwd, a free port, a temporary
// directory) to a real subscriber with a persistent QoS 1 session: every
// notification of a simulated flight arrives and meets the standard, its
// digest matches the stored file, the file decodes with ecCodes; a broker
// stopped during the flight loses nothing, reorders nothing, sends nothing
// twice.
#include "sounding_bufr.h"
#include "mosquitto_broker.h"
#include "sounding_fixture.h"
#include "test_subscriber.h"
#include "wis2_outbox.h"
#include "wis2_publisher.h"
#include "wnm_check.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using namespace wexa_server::wis2;

namespace {

// The first receipt of each notification (by its id), in arrival order.
QVector<QByteArray> firstReceipts(const QVector<QByteArray> &all)
{
    QSet<QString> seen;
    QVector<QByteArray> out;
    for (const QByteArray &payload : all) {
        const QString id = QJsonDocument::fromJson(payload).object().value(QLatin1String("id")).toString();
        if (!seen.contains(id)) {
            seen.insert(id);
            out << payload;
        }
    }
    return out;
}

const QString kFilter = QStringLiteral("origin/a/wis2/+/data/core/weather/surface-based-observations/temp");

Dataset dataset()
{
    return Dataset{QStringLiteral("ru-example-centre"), QStringLiteral("urn:wmo:md:ru-example-centre:upper-air"),
                   QStringLiteral("http://127.0.0.1:8080")};
}

SoundingToPublish sounding(const QByteArray &bufr)
{
    const SoundingBufr s = readSoundingBufr(bufr);
    return soundingToPublish(bufr, s, QStringLiteral("0-20000-0-%1").arg(s.stationIndex));
}

} // namespace

class TestWis2Broker : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_serial = 0;

    QSqlDatabase openDatabase()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("broker-%1").arg(++m_serial));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("db-%1.sqlite").arg(m_serial)));
        if (!db.open())
            qFatal("cannot open the database");
        return db;
    }

    BrokerConfig brokerConfig(const MosquittoBroker &broker)
    {
        BrokerConfig c;
        c.host = QStringLiteral("127.0.0.1");
        c.port = broker.port();
        c.clientId = QStringLiteral("wexa-test-publisher-%1").arg(m_serial);
        c.user = broker.user();
        c.passwordFile = broker.passwordFile();
        c.window = 8;
        return c;
    }

    // Every received notification against the standard, the stored file
    // and ecCodes; the order is the outbox's.
    void checkReceived(const QVector<QByteArray> &received, const QStringList &expectedIds, Outbox &outbox)
    {
        QStringList ids;
        for (const QByteArray &payload : received) {
            QCOMPARE(checkNotificationMessage(payload), QStringList());
            const QJsonObject m = QJsonDocument::fromJson(payload).object();
            ids << m.value(QLatin1String("id")).toString();
            const QJsonObject link = m.value(QLatin1String("links")).toArray().at(0).toObject();
            const QString rel = link.value(QLatin1String("rel")).toString();
            const QString href = link.value(QLatin1String("href")).toString();
            QVERIFY(href.startsWith(dataset().dataBaseUrl + QStringLiteral("/wis2/data/")));
            const auto file = outbox.file(href.section(QLatin1Char('/'), -1));
            QVERIFY(file);
            if (rel == QLatin1String("deletion")) {
                QVERIFY(file->deleted);
                continue;
            }
            const QJsonObject integrity = m.value(QLatin1String("properties")).toObject().value(QLatin1String("integrity")).toObject();
            QCOMPARE(integrity.value(QLatin1String("method")).toString(), QStringLiteral("sha512"));
            QCOMPARE(integrity.value(QLatin1String("value")).toString().toLatin1(),
                     QCryptographicHash::hash(file->content, QCryptographicHash::Sha512).toBase64());
            QCOMPARE(qint64(link.value(QLatin1String("length")).toDouble()), qint64(file->content.size()));
            const SoundingBufr decoded = readSoundingBufr(file->content);
            QVERIFY2(decoded.ok, qPrintable(decoded.error));
        }
        QCOMPARE(ids, expectedIds);
    }

private slots:
    void flight()
    {
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        TestSubscriber subscriber(QStringLiteral("wexa-test-gisc"), kFilter);
        QVERIFY2(subscriber.start(broker.port(), broker.user(), broker.password(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 10000);

        QSqlDatabase db = openDatabase();
        Outbox outbox(db);
        QVERIFY2(outbox.ensureSchema(&error), qPrintable(error));
        Publisher publisher(&outbox, brokerConfig(broker));
        QStringList log;
        connect(&publisher, &Publisher::logLine, this, [&log](const QString &l) { log << l; });
        QVERIFY2(publisher.start(&error), qPrintable(error));

        // Ten stations' reports, one corrected and sent again, one withdrawn.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QString withdrawn;
        for (int station = 1; station <= 10; ++station) {
            const PublishResult r = outbox.publishSounding(dataset(), sounding(soundingVariant(station, 0)), now);
            QVERIFY2(r.ok, qPrintable(r.error));
            if (station == 2)
                withdrawn = r.dataId;
            publisher.wake();
        }
        const PublishResult update = outbox.publishSounding(dataset(), sounding(soundingVariant(1, 0, 4)), now.addSecs(30));
        QVERIFY(update.ok && update.operation == Operation::Update);
        QVERIFY(outbox.deleteSounding(dataset(), withdrawn, now.addSecs(40)).ok);
        publisher.wake();

        QStringList expected;
        for (const OutboxEntry &e : outbox.pending(0, 100))
            expected << e.messageId;
        QCOMPARE(expected.size(), 12);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 12, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(outbox.pendingCount(), qint64(0), 10000);
        for (const QString &topic : subscriber.topics())
            QCOMPARE(topic, QStringLiteral("origin/a/wis2/ru-example-centre/data/core/weather/surface-based-observations/temp"));
        checkReceived(subscriber.messages(), expected, outbox);
        for (const QString &l : log)
            QVERIFY(!l.contains(broker.password()));
    }

    void brokerStoppedDuringFlight()
    {
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        TestSubscriber subscriber(QStringLiteral("wexa-test-gisc-2"), kFilter);
        QVERIFY2(subscriber.start(broker.port(), broker.user(), broker.password(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 10000);

        QSqlDatabase db = openDatabase();
        Outbox outbox(db);
        QVERIFY2(outbox.ensureSchema(&error), qPrintable(error));
        Publisher publisher(&outbox, brokerConfig(broker));
        QVERIFY2(publisher.start(&error), qPrintable(error));

        QStringList expected;
        auto send = [&](int from, int to) {
            for (int station = from; station < to; ++station) {
                const PublishResult r = outbox.publishSounding(dataset(), sounding(soundingVariant(station, 0)),
                                                               QDateTime::currentDateTimeUtc());
                QVERIFY2(r.ok, qPrintable(r.error));
                expected << outbox.pending(r.seq - 1, 1).value(0).messageId;
                publisher.wake();
            }
        };
        send(1, 16);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 15, 20000);

        broker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.isConnected(), 10000);
        send(16, 31); // written while the broker is down
        QCOMPARE(outbox.pendingCount(), qint64(15));

        QVERIFY2(broker.start(&error), qPrintable(error));
        send(31, 41);
        QTRY_COMPARE_WITH_TIMEOUT(firstReceipts(subscriber.messages()).size(), 40, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(outbox.pendingCount(), qint64(0), 10000);
        // All forty, in the order written, each meeting the standard.
        checkReceived(firstReceipts(subscriber.messages()), expected, outbox);

        // None twice from us: the broker received each notification once,
        // never a resend. What the subscriber got more than once is the
        // broker's own redelivery to it of a message whose PUBACK it had
        // not read when it stopped (QoS 1 to the subscriber, marked DUP);
        // a WIS2 subscriber drops it by its id (WNM 1.4).
        const QString log = broker.log();
        QCOMPARE(log.count(QStringLiteral("Received PUBLISH from %1 (d0, q1").arg(brokerConfig(broker).clientId)), 40);
        QCOMPARE(log.count(QStringLiteral("Received PUBLISH from %1 (d1").arg(brokerConfig(broker).clientId)), 0);
        QCOMPARE(subscriber.messages().size() - 40, log.count(QStringLiteral("Sending PUBLISH to wexa-test-gisc-2 (d1")));
    }

    void publisherRestartsWithBacklog()
    {
        // The server stops with notifications not yet sent; the next
        // process sends them, in order.
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        TestSubscriber subscriber(QStringLiteral("wexa-test-gisc-3"), kFilter);
        QVERIFY2(subscriber.start(broker.port(), broker.user(), broker.password(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isSubscribed(), 10000);
        QSqlDatabase db = openDatabase();
        Outbox outbox(db);
        QVERIFY(outbox.ensureSchema(&error));
        QStringList expected;
        for (int station = 1; station <= 6; ++station) {
            const PublishResult r = outbox.publishSounding(dataset(), sounding(soundingVariant(station, 5)), QDateTime::currentDateTimeUtc());
            QVERIFY(r.ok);
        }
        for (const OutboxEntry &e : outbox.pending(0, 100))
            expected << e.messageId;
        Publisher publisher(&outbox, brokerConfig(broker));
        QVERIFY2(publisher.start(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), 6, 20000);
        checkReceived(subscriber.messages(), expected, outbox);
    }

    void wrongPasswordSendsNothing()
    {
        MosquittoBroker broker;
        QString error;
        QVERIFY2(broker.start(&error), qPrintable(error));
        QSqlDatabase db = openDatabase();
        Outbox outbox(db);
        QVERIFY(outbox.ensureSchema(&error));
        QVERIFY(outbox.publishSounding(dataset(), sounding(soundingVariant(1, 0)), QDateTime::currentDateTimeUtc()).ok);

        QFile wrong(m_dir.filePath(QStringLiteral("wrong-password")));
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        wrong.write("not-the-password\n");
        wrong.close();
        BrokerConfig c = brokerConfig(broker);
        c.passwordFile = wrong.fileName();
        Publisher publisher(&outbox, c);
        QStringList log;
        connect(&publisher, &Publisher::logLine, this, [&log](const QString &l) { log << l; });
        QVERIFY(publisher.start(&error));
        QTRY_VERIFY_WITH_TIMEOUT(log.join(QLatin1Char('\n')).contains(QLatin1String("refused")), 10000);
        QVERIFY(!publisher.isConnected());
        QCOMPARE(outbox.pendingCount(), qint64(1));
        QVERIFY(!log.join(QLatin1Char('\n')).contains(QLatin1String("not-the-password")));

        // Without a password file the publisher does not start at all.
        c.passwordFile = m_dir.filePath(QStringLiteral("missing"));
        Publisher none(&outbox, c);
        QVERIFY(!none.start(&error));
        QVERIFY(error.contains(QLatin1String("password")));
    }
};

QTEST_GUILESS_MAIN(TestWis2Broker)
#include "tst_wis2_broker.moc"
