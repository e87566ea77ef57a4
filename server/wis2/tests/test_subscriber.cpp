#include "test_subscriber.h"

#include <mosquitto.h>

#include <chrono>

TestSubscriber::TestSubscriber(const QString &clientId, const QString &topicFilter)
    : m_clientId(clientId), m_filter(topicFilter)
{
    mosquitto_lib_init();
}

TestSubscriber::~TestSubscriber()
{
    stop();
}

bool TestSubscriber::start(int port, const QString &user, const QString &password, QString *error)
{
    m_mosq = mosquitto_new(m_clientId.toUtf8().constData(), false, this);
    if (!m_mosq)
        return false;
    mosquitto_connect_callback_set(m_mosq, &TestSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &TestSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &TestSubscriber::onMessage);
    mosquitto_username_pw_set(m_mosq, user.toUtf8().constData(), password.toUtf8().constData());
    mosquitto_reconnect_delay_set(m_mosq, 1, 2, false);
    int rc = mosquitto_connect_async(m_mosq, "127.0.0.1", port, 30);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_start(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS && error)
        *error = QString::fromUtf8(mosquitto_strerror(rc));
    return rc == MOSQ_ERR_SUCCESS;
}

void TestSubscriber::stop()
{
    if (!m_mosq)
        return;
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, true);
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
}

bool TestSubscriber::isSubscribed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscribed;
}

QVector<QByteArray> TestSubscriber::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

QVector<qint64> TestSubscriber::arrivalsNs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrivalsNs;
}

QVector<QString> TestSubscriber::topics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_topics;
}

void TestSubscriber::onConnect(mosquitto *mosq, void *self, int rc)
{
    auto *s = static_cast<TestSubscriber *>(self);
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, s->m_filter.toUtf8().constData(), 1);
}

void TestSubscriber::onSubscribe(mosquitto *, void *self, int, int, const int *)
{
    auto *s = static_cast<TestSubscriber *>(self);
    std::lock_guard<std::mutex> lock(s->m_mutex);
    s->m_subscribed = true;
}

void TestSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *m)
{
    auto *s = static_cast<TestSubscriber *>(self);
    std::lock_guard<std::mutex> lock(s->m_mutex);
    s->m_messages.append(QByteArray(static_cast<const char *>(m->payload), m->payloadlen));
    s->m_topics.append(QString::fromUtf8(m->topic));
    s->m_arrivalsNs.append(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}
