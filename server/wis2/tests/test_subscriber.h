#pragma once

// A WIS2 subscriber for the tests: libmosquitto in a thread of its own,
// QoS 1 with a persistent session (a fixed client identifier, clean session
// off), so the broker keeps what arrives while the subscriber is away or
// the broker restarts.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <mutex>

struct mosquitto;

class TestSubscriber
{
public:
    TestSubscriber(const QString &clientId, const QString &topicFilter);
    ~TestSubscriber();

    bool start(int port, const QString &user, const QString &password, QString *error);
    void stop();

    bool isSubscribed() const;
    QVector<QByteArray> messages() const;
    QVector<QString> topics() const;
    // When each message arrived (steady clock, nanoseconds).
    QVector<qint64> arrivalsNs() const;

private:
    static void onConnect(mosquitto *, void *, int);
    static void onSubscribe(mosquitto *, void *, int, int, const int *);
    static void onMessage(mosquitto *, void *, const struct mosquitto_message *);

    QString m_clientId, m_filter;
    mosquitto *m_mosq = nullptr;
    mutable std::mutex m_mutex;
    QVector<QByteArray> m_messages;
    QVector<QString> m_topics;
    QVector<qint64> m_arrivalsNs;
    bool m_subscribed = false;
};
