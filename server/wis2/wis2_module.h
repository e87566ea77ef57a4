#pragma once

// WIS2 publication as a module of the data server:
//
//   - its tables as migrations of the module "wis2" (both back ends);
//   - an observer of the store: each BUFR a station's report program sends
//     that decodes as one sounding (our self-check: ecCodes expands it) and
//     whose station has a WIGOS identifier is stored for download and its
//     notification queued, in the store's thread and database connection;
//   - the publisher in a thread of its own, with a connection of its own,
//     woken when something is queued.
//
// The server calls Wis2Service::start(worker) once the store runs.

#include "wis2_config.h"
#include "wis2_outbox.h"

#include "database.h"
#include "server_config.h"
#include "store.h"
#include "store_worker.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace wexa_server::wis2 {

class Publisher;

QVector<Migration> wis2Migrations();

// The [wis2] section of the server's configuration; false with
// "line N: reason". Not enabled (and true) when the section is absent.
bool wis2ConfigFrom(const ServerConfig &server, Wis2Config &config, QString &error);

struct SoundingDecision
{
    bool publish = false;
    QString reason;               // why not
    SoundingToPublish sounding;
};

// What is published for a BUFR of a station: the WIGOS identifier of the
// station's configuration (checked for form), else the one the BUFR
// carries; a BUFR that names another station than its sender is refused;
// the position from the BUFR, else from the configuration.
SoundingDecision decideSounding(const StationEntry *station, const QByteArray &bufr);

class Wis2Service
{
public:
    Wis2Service(const ServerConfig &server, const Wis2Config &wis2);
    ~Wis2Service();

    // Migrates the module's tables, adds the observer to the store and
    // starts the publisher. Nothing is started when [wis2] is not enabled.
    bool start(StoreWorker &worker, QString &error);
    void stop();

    // Something was queued (by this process): send it now.
    void wake();

    // Log lines (never a secret); called from the store and publisher threads.
    void setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }
    const Wis2Config &config() const { return m_wis2; }

    // Connected to the broker (for the health line and the tests).
    bool brokerConnected() const { return m_connected.load(); }

    // A line for the server's log, from any thread.
    void logLine(const QString &line) { log(line); }

private:
    void log(const QString &line)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        if (m_log)
            m_log(line);
    }
    class Observer;
    class PublisherThread;
    ServerConfig m_server;
    Wis2Config m_wis2;
    std::function<void(const QString &)> m_log;
    std::mutex m_logMutex;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<PublisherThread> m_thread;
    StoreWorker *m_worker = nullptr;
    std::atomic<bool> m_connected{false};
};

} // namespace wexa_server::wis2
