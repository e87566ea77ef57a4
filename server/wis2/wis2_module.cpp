#include "wis2_module.h"

#include "sounding_bufr.h"
#include "wis2_publisher.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLockFile>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>

#include <future>

namespace wexa_server::wis2 {

namespace {
// The advisory lock of the publishing process ("WIS2" in ASCII).
constexpr qint64 kPublisherLock = 0x57495332;
} // namespace

QVector<Migration> wis2Migrations()
{
    const QVector<QStringList> sqlite = outboxMigrations(QStringLiteral("QSQLITE"));
    const QVector<QStringList> pg = outboxMigrations(QStringLiteral("QPSQL"));
    QVector<Migration> out;
    for (int i = 0; i < sqlite.size(); ++i)
        out.append(Migration{i + 1, sqlite[i], pg[i]});
    return out;
}

bool wis2ConfigFrom(const ServerConfig &server, Wis2Config &config, QString &error)
{
    config = Wis2Config();
    for (const ServerConfig::Key &k : server.wis2Keys) {
        QString why;
        if (!parseWis2Key(k.key, k.value, config, why)) {
            error = QStringLiteral("line %1: %2").arg(k.line).arg(why);
            return false;
        }
    }
    return checkWis2Config(config, error);
}

SoundingDecision decideSounding(const StationEntry *station, const QByteArray &bufr)
{
    SoundingDecision d;
    const SoundingBufr s = readSoundingBufr(bufr);
    if (!s.ok) {
        d.reason = QStringLiteral("the BUFR fails the check: %1").arg(s.error);
        return d;
    }
    if (station && !s.stationIndex.isEmpty() && s.stationIndex != station->index) {
        d.reason = QStringLiteral("the BUFR is of station %1, not of its sender %2").arg(s.stationIndex, station->index);
        return d;
    }
    QString wigos = station ? station->wigosId : QString();
    if (wigos.isEmpty())
        wigos = s.wigosId;
    if (!isWigosStationId(wigos)) {
        d.reason = wigos.isEmpty() ? QStringLiteral("the station has no WIGOS identifier")
                                   : QStringLiteral("the WIGOS identifier %1 is not of the form 0-issuer-issue-local").arg(wigos);
        return d;
    }
    if (!s.wigosId.isEmpty() && s.wigosId != wigos) {
        d.reason = QStringLiteral("the BUFR names WIGOS %1, the station list %2").arg(s.wigosId, wigos);
        return d;
    }
    d.sounding = soundingToPublish(bufr, s, wigos);
    if (station && (!s.latitude || !s.longitude) && station->latitude && station->longitude) {
        d.sounding.latitude = station->latitude;
        d.sounding.longitude = station->longitude;
        d.sounding.elevation = station->altitude;
    }
    d.publish = true;
    return d;
}

class Wis2Service::Observer : public StoreObserver
{
public:
    Observer(Wis2Service *service, Database &db) : m_service(service), m_db(db) {}
    void onMessageStored(const QString &stationIndex, const QByteArray &bytes, const QByteArray &, const QString &kind) override
    {
        if (kind != QLatin1String("BUFR"))
            return;
        const SoundingDecision d = decideSounding(m_service->m_server.station(stationIndex), bytes);
        if (!d.publish) {
            m_service->log(QStringLiteral("WIS2: station %1: not published: %2").arg(stationIndex, d.reason));
            return;
        }
        Outbox outbox(m_db.sql());
        const PublishResult r = outbox.publishSounding(m_service->m_wis2.dataset, d.sounding, QDateTime::currentDateTimeUtc());
        if (!r.ok) {
            m_service->log(QStringLiteral("WIS2: station %1: %2").arg(stationIndex, r.error));
            return;
        }
        if (!r.alreadyPublished)
            m_service->wake();
    }

private:
    Wis2Service *m_service;
    Database &m_db;
};

// The publisher's own thread and database connection (Qt SQL: one thread
// per connection), with an event loop for libmosquitto's socket.
class Wis2Service::PublisherThread : public QThread
{
public:
    PublisherThread(Wis2Service *service) : m_service(service) {}
    std::promise<QString> ready;
    void wakePublisher()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_publisher)
            QMetaObject::invokeMethod(m_publisher, "wake", Qt::QueuedConnection);
    }
    void quitLoop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_quit = true;
    }

protected:
    void run() override
    {
        static std::atomic<int> serial{0};
        Database db(m_service->m_server.database, QStringLiteral("wis2-publisher-%1").arg(++serial));
        QString error;
        if (!db.open(error) || !db.migrate(QStringLiteral("wis2"), wis2Migrations(), error)) {
            ready.set_value(error.isEmpty() ? QStringLiteral("the database does not open") : error);
            return;
        }
        ready.set_value(QString());
        // Several server processes on one PostgreSQL: one of them publishes
        // (the holder of a session lock, released when its connection
        // ends), the others wait to take over, so that nothing is sent twice.
        // On SQLite the same with a lock file beside the database.
        std::unique_ptr<QLockFile> lockFile;
        if (db.backend() == Backend::SQLite) {
            lockFile = std::make_unique<QLockFile>(m_service->m_server.database.path + QStringLiteral(".wis2-publisher.lock"));
            lockFile->setStaleLockTime(0); // stale only when its process is gone
        }
        {
            bool announced = false;
            while (!m_quit) {
                if (lockFile) {
                    if (lockFile->tryLock(0))
                        break;
                } else {
                    QSqlQuery q(db.sql());
                    if (q.exec(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kPublisherLock)) && q.next() && q.value(0).toBool())
                        break;
                }
                if (!announced) {
                    m_service->log(QStringLiteral("WIS2: another server process publishes; this one stands by"));
                    announced = true;
                }
                for (int i = 0; i < 20 && !m_quit; ++i)
                    QThread::msleep(50);
            }
            if (m_quit)
                return;
            if (announced)
                m_service->log(QStringLiteral("WIS2: this server process publishes now"));
        }
        Outbox outbox(db.sql());
        Publisher publisher(&outbox, m_service->m_wis2.broker);
        QObject::connect(&publisher, &Publisher::logLine, &publisher, [this](const QString &l) { m_service->log(l); });
        QObject::connect(&publisher, &Publisher::connectedChanged, &publisher,
                         [this](bool c) { m_service->m_connected.store(c); });
        if (!publisher.start(&error)) {
            m_service->log(QStringLiteral("WIS2: the publisher does not start: %1").arg(error));
            return;
        }
        // Acknowledged notifications are kept a week (for the delay figures
        // and an operator's questions), then forgotten.
        QTimer prune;
        auto pruneNow = [&outbox] { outbox.pruneAcknowledged(QDateTime::currentMSecsSinceEpoch() - 7LL * 24 * 3600 * 1000); };
        QObject::connect(&prune, &QTimer::timeout, &prune, pruneNow);
        pruneNow();
        prune.start(3600 * 1000);
        QEventLoop loop;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_publisher = &publisher;
            m_loop = &loop;
        }
        if (!m_quit)
            loop.exec();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_publisher = nullptr;
            m_loop = nullptr;
        }
        publisher.stop();
    }

private:
    Wis2Service *m_service;
    std::mutex m_mutex;
    QObject *m_publisher = nullptr;
    QEventLoop *m_loop = nullptr;
    std::atomic<bool> m_quit{false};
};

Wis2Service::Wis2Service(const ServerConfig &server, const Wis2Config &wis2)
    : m_server(server), m_wis2(wis2)
{
}

Wis2Service::~Wis2Service()
{
    stop();
}

bool Wis2Service::start(StoreWorker &worker, QString &error)
{
    if (!m_wis2.enabled)
        return true;
    if (!m_wis2.broker.user.isEmpty()) {
        QString why;
        if (readSecretFile(m_wis2.broker.passwordFile, &why).isEmpty()) {
            error = QStringLiteral("broker password: %1").arg(why);
            return false;
        }
    }
    m_worker = &worker;
    error = worker.call([this](Store &store) {
        QString e;
        if (!store.database().migrate(QStringLiteral("wis2"), wis2Migrations(), e))
            return e;
        m_observer = std::make_unique<Observer>(this, store.database());
        store.addObserver(m_observer.get());
        return QString();
    });
    if (!error.isEmpty())
        return false;
    m_thread = std::make_unique<PublisherThread>(this);
    auto ready = m_thread->ready.get_future();
    m_thread->start();
    error = ready.get();
    if (!error.isEmpty()) {
        m_thread->wait();
        m_thread.reset();
        return false;
    }
    return true;
}

void Wis2Service::stop()
{
    // The observer first: once the store's thread has let it go, nothing
    // wakes the publisher that is about to end.
    if (m_observer && m_worker) {
        Observer *o = m_observer.get();
        m_worker->call([o](Store &store) { store.removeObserver(o); return 0; });
    }
    m_observer.reset();
    m_worker = nullptr;
    if (m_thread) {
        m_thread->quitLoop();
        m_thread->wait();
        m_thread.reset();
    }
}

void Wis2Service::wake()
{
    if (m_thread)
        m_thread->wakePublisher();
}

} // namespace wexa_server::wis2
