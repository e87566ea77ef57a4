#include "event_hub.h"

namespace wexa_server {

std::shared_ptr<EventHub::Client> EventHub::subscribe()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closing || int(m_clients.size()) >= m_maxClients)
        return nullptr;
    auto c = std::make_shared<Client>();
    m_clients.insert(c);
    return c;
}

void EventHub::unsubscribe(const std::shared_ptr<Client> &client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.erase(client);
}

void EventHub::publish(const QByteArray &json)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &c : m_clients) {
            if (c->dropped)
                continue;
            if (c->queue.size() >= kMaxQueued) {
                c->dropped = true;
                c->queue.clear();
                continue;
            }
            c->queue.push_back(json);
        }
    }
    m_wake.notify_all();
}

bool EventHub::take(const std::shared_ptr<Client> &client, std::deque<QByteArray> &out, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, wait, [&] { return m_closing || client->dropped || !client->queue.empty(); });
    if (m_closing || client->dropped)
        return false;
    out.swap(client->queue);
    client->queue.clear();
    return true;
}

void EventHub::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
}

size_t EventHub::clients() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients.size();
}

} // namespace wexa_server
