#pragma once

// The page's live updates: every stored change becomes one server-sent
// event, handed to every connected page. Each page has a bounded queue; a
// page that does not read is dropped rather than held in memory.

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

namespace wexa_server {

class EventHub
{
public:
    struct Client
    {
        std::deque<QByteArray> queue;
        bool dropped = false;
    };
    static constexpr size_t kMaxQueued = 2000;

    explicit EventHub(int maxClients) : m_maxClients(maxClients) {}

    // Null when the page limit is reached.
    std::shared_ptr<Client> subscribe();
    void unsubscribe(const std::shared_ptr<Client> &client);
    void publish(const QByteArray &json);
    // Waits up to `wait` for events and takes them; false when the client
    // was dropped or the hub is closing.
    bool take(const std::shared_ptr<Client> &client, std::deque<QByteArray> &out, std::chrono::milliseconds wait);
    void close();
    size_t clients() const;

private:
    int m_maxClients;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<std::shared_ptr<Client>> m_clients;
    bool m_closing = false;
};

} // namespace wexa_server
