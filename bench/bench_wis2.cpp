// WIS2 publication figures (docs/wis2.md), through a real mosquitto of the
// benchmark's own and a real subscriber with a persistent QoS 1 session:
//
//   1. notifications per second from the outbox: N notifications written
//      while no publisher runs, then one publisher started: the time until
//      the broker has acknowledged them all and until the subscriber has
//      them all;
//   2. the delay from a sounding's arrival (stored with its notification)
//      to the subscriber's receipt, for 100 stations whose reports arrive
//      in the same minute (a synoptic hour), as median, p99 and maximum.
//
// Run: build/bench/bench_wis2 [notifications] (in a private network
// namespace like the tests: it opens a free port of 127.0.0.1).
#include "sounding_bufr.h"
#include "mosquitto_broker.h"
#include "sounding_fixture.h"
#include "test_subscriber.h"
#include "wis2_outbox.h"
#include "wis2_publisher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace wexa_server::wis2;

static SoundingToPublish sounding(const QByteArray &bufr)
{
    const SoundingBufr s = readSoundingBufr(bufr);
    return soundingToPublish(bufr, s, QStringLiteral("0-20000-0-%1").arg(s.stationIndex));
}

static bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const Dataset dataset{QStringLiteral("ru-example-centre"), QStringLiteral("urn:wmo:md:ru-example-centre:upper-air"),
                          QStringLiteral("http://127.0.0.1:8080")};
    MosquittoBroker broker;
    QString error;
    if (!broker.start(&error)) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(error));
        return 1;
    }
    TestSubscriber subscriber(QStringLiteral("bench-gisc"),
                              QStringLiteral("origin/a/wis2/+/data/core/weather/surface-based-observations/temp"));
    if (!subscriber.start(broker.port(), broker.user(), broker.password(), &error) || !waitFor([&] { return subscriber.isSubscribed(); }, 10000)) {
        std::fprintf(stderr, "subscriber: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(dir.filePath(QStringLiteral("bench.sqlite")));
    if (!db.open())
        return 1;
    Outbox outbox(db);
    if (!outbox.ensureSchema(&error))
        return 1;

    // 1. Throughput of the outbox: soundings of 900 stations, a few launch
    // minutes each.
    QVector<QByteArray> arriving;
    for (int i = 0; i < total; ++i)
        arriving << soundingVariant(1 + i % 900, i / 900);
    QElapsedTimer writing;
    writing.start();
    for (int i = 0; i < total; ++i) {
        // What the server does for each: the check (ecCodes), the file and
        // its notification in one transaction.
        const PublishResult r = outbox.publishSounding(dataset, sounding(arriving[i]), QDateTime::currentDateTimeUtc());
        if (!r.ok) {
            std::fprintf(stderr, "outbox: %s\n", qPrintable(r.error));
            return 1;
        }
    }
    const double writeSeconds = writing.nsecsElapsed() / 1e9;
    BrokerConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = broker.port();
    config.clientId = QStringLiteral("bench-publisher");
    config.user = broker.user();
    config.passwordFile = broker.passwordFile();
    Publisher publisher(&outbox, config);
    QElapsedTimer sending;
    sending.start();
    if (!publisher.start(&error))
        return 1;
    if (!waitFor([&] { return outbox.pendingCount() == 0; }, 300000))
        return 1;
    const double ackSeconds = sending.nsecsElapsed() / 1e9;
    if (!waitFor([&] { return subscriber.messages().size() >= total; }, 300000))
        return 1;
    const double receiveSeconds = sending.nsecsElapsed() / 1e9;
    std::printf("outbox: %d notifications written (with their BUFR) in %.2f s = %.0f/s\n", total, writeSeconds, total / writeSeconds);
    std::printf("outbox to broker: all acknowledged after %.2f s = %.0f notifications/s\n", ackSeconds, total / ackSeconds);
    std::printf("outbox to subscriber: all received after %.2f s = %.0f notifications/s\n", receiveSeconds, total / receiveSeconds);

    // 2. Arrival to notification at 100 stations arriving together.
    auto steadyNs = [] {
        return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count());
    };
    QVector<QByteArray> reports;
    for (int station = 1; station <= 100; ++station)
        reports << soundingVariant(station, 59, 1);
    const int before = subscriber.messages().size();
    QHash<QString, qint64> arrivedNs;
    for (const QByteArray &bufr : reports) {
        const qint64 t = steadyNs();
        const PublishResult r = outbox.publishSounding(dataset, sounding(bufr), QDateTime::currentDateTimeUtc());
        if (!r.ok)
            return 1;
        arrivedNs.insert(outbox.pending(r.seq - 1, 1).value(0).messageId, t);
        publisher.wake();
        QCoreApplication::processEvents(); // the server's event loop between uploads
    }
    if (!waitFor([&] { return subscriber.messages().size() >= before + 100; }, 60000))
        return 1;
    const QVector<QByteArray> got = subscriber.messages();
    const QVector<qint64> at = subscriber.arrivalsNs();
    QVector<double> delaysMs;
    for (int i = before; i < got.size(); ++i) {
        const QString id = QJsonDocument::fromJson(got[i]).object().value(QLatin1String("id")).toString();
        if (arrivedNs.contains(id))
            delaysMs << (at[i] - arrivedNs.value(id)) / 1e6;
    }
    if (delaysMs.size() != 100)
        return 1;
    std::sort(delaysMs.begin(), delaysMs.end());
    std::printf("arrival to notification, 100 stations at once: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                delaysMs[49], delaysMs[98], delaysMs.last());
    publisher.stop();
    subscriber.stop();
    broker.stop();
    return 0;
}
