#pragma once

// Sends the outbox to the MQTT broker with libmosquitto, on the thread of
// the server's event loop (the socket is watched by Qt, no thread of its
// own): QoS 1, a persistent session (clean session off, a fixed client
// identifier), so the broker keeps the session and libmosquitto resends
// what was in flight after a reconnect; a notification is marked sent only
// on the broker's PUBACK. A broker that is down is retried with a growing
// pause (1 s doubling to 60 s); the outbox keeps everything meanwhile.

#include "wis2_config.h"
#include "wis2_outbox.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

struct mosquitto;

namespace wexa_server::wis2 {

class Publisher : public QObject
{
    Q_OBJECT
public:
    Publisher(Outbox *outbox, const BrokerConfig &config, QObject *parent = nullptr);
    ~Publisher() override;

    // Reads the password file, connects and starts sending. False (with the
    // reason) when the configuration cannot work at all.
    bool start(QString *error);
    void stop();

    bool isConnected() const { return m_connected; }
    int inFlight() const { return int(m_inFlight.size()); }

public slots:
    // Something was queued: send it now rather than at the next poll.
    void wake();

signals:
    void connectedChanged(bool connected);
    void acknowledged(qint64 seq, const QString &messageId);
    void logLine(const QString &line);

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);

    void connectNow();
    void scheduleReconnect();
    void watchSocket();
    void dropSocket();
    void afterIo(int rc);
    void updateWriteWatch();
    void pump();
    void handleDisconnect(int rc);

    Outbox *m_outbox;
    BrokerConfig m_config;
    mosquitto *m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_read, m_write;
    QTimer m_misc, m_reconnect, m_poll;
    bool m_connected = false, m_everConnected = false, m_stopping = false;
    int m_backoffMs = 1000;
    qint64 m_lastHandedSeq = 0;
    struct Handed { qint64 seq; QString messageId; };
    QHash<int, Handed> m_inFlight; // by MQTT message id
};

} // namespace wexa_server::wis2
