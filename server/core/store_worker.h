#pragma once

// The store's thread: one database connection, one Store, and a queue of
// jobs that run there one after another. The HTTP handlers (many threads)
// hand their work to it and wait for the answer; Qt SQL wants a connection
// used only by the thread that opened it, and one writer per process keeps
// SQLite's lock uncontended.

#include "database.h"
#include "store.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace wexa_server {

class StoreWorker
{
public:
    StoreWorker(const ServerConfig &config, const QString &origin);
    ~StoreWorker();

    // Opens the database in the thread (and migrates); false with a reason.
    bool start(QString &error);
    void stop();

    // Runs job(store) on the store's thread. Observers added here are
    // called on that thread.
    void post(std::function<void(Store &)> job);
    template <typename F>
    auto call(F job) -> decltype(job(std::declval<Store &>()))
    {
        using R = decltype(job(std::declval<Store &>()));
        auto task = std::make_shared<std::packaged_task<R(Store &)>>(std::move(job));
        auto future = task->get_future();
        post([task](Store &s) { (*task)(s); });
        return future.get();
    }
    // Jobs waiting (for the benchmark and the health line).
    size_t queued() const;

private:
    void run(std::promise<QString> ready);

    ServerConfig m_config;
    QString m_origin;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(Store &)>> m_jobs;
    bool m_stopping = false;
    bool m_running = false;
};

} // namespace wexa_server
