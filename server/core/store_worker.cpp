#include "store_worker.h"

#include <QAtomicInt>

namespace wexa_server {

StoreWorker::StoreWorker(const ServerConfig &config, const QString &origin) : m_config(config), m_origin(origin) {}

StoreWorker::~StoreWorker()
{
    stop();
}

bool StoreWorker::start(QString &error)
{
    std::promise<QString> ready;
    auto result = ready.get_future();
    m_thread = std::thread(&StoreWorker::run, this, std::move(ready));
    error = result.get();
    if (!error.isEmpty()) {
        m_thread.join();
        return false;
    }
    m_running = true;
    return true;
}

void StoreWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void StoreWorker::post(std::function<void(Store &)> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

size_t StoreWorker::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

void StoreWorker::run(std::promise<QString> ready)
{
    static QAtomicInt serial;
    Database db(m_config.database, QStringLiteral("wexa-store-%1").arg(serial.fetchAndAddRelaxed(1)));
    QString error;
    if (!db.open(error)) {
        ready.set_value(error.isEmpty() ? QStringLiteral("cannot open the database") : error);
        return;
    }
    Store store(db, m_config, m_origin);
    if (!store.syncStations(error)) {
        ready.set_value(error);
        return;
    }
    ready.set_value(QString());
    for (;;) {
        std::function<void(Store &)> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and everything queued has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(store);
    }
}

} // namespace wexa_server
