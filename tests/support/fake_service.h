#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

// A stand-in for one of the station's local service programs: listens on
// 127.0.0.1 and ::1 (so "localhost" reaches it either way) at a fixed port,
// accepts the station's connection (a newer one replaces the older), records
// every byte received and can send, repeat, go silent, drop the connection,
// refuse (stop listening) and send garbage.
class FakeService : public QObject
{
    Q_OBJECT

public:
    explicit FakeService(quint16 port, QObject *parent = nullptr);
    ~FakeService() override;

    quint16 port() const { return m_port; }

    // Starts listening; true when at least the IPv4 loopback is bound.
    bool start();
    // Stops listening and drops the connection: new attempts are refused.
    void refuse();
    bool isListening() const;

    // The current connection, if any.
    bool hasConnection() const;
    // Connections accepted since construction.
    int acceptedCount() const { return m_accepted; }
    // Spins the event loop until a connection is present.
    bool waitForConnection(int timeoutMs = 5000);
    // Closes the current connection and keeps listening.
    void dropConnection();

    // Everything received over all connections, in order.
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // Spins the event loop until received() holds at least `count` bytes.
    bool waitForReceived(int count, int timeoutMs = 5000);

    // Writes to the current connection and pushes the bytes to the socket at
    // once. Returns false when there is no connection or the service is silent.
    bool send(const QByteArray &bytes);
    // `count` pseudo-random bytes (zeros and line feeds included), the same
    // for the same seed.
    static QByteArray garbage(int count, quint32 seed = 1);
    bool sendGarbage(int count, quint32 seed = 1) { return send(garbage(count, seed)); }

    // Sends `bytes` every `intervalMs` while connected and not silent.
    void startRepeating(const QByteArray &bytes, int intervalMs);
    void stopRepeating();
    // A silent service keeps the connection but sends nothing, repeated or not.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }

signals:
    void connectionAccepted();
    void dataReceived();
    void connectionLost();

private:
    void acceptPending(QTcpServer *server);
    void readAvailable();

    quint16 m_port;
    QList<QTcpServer *> m_servers;
    QPointer<QTcpSocket> m_connection;
    QByteArray m_received;
    int m_accepted = 0;
    bool m_silent = false;
    QByteArray m_repeatBytes;
    QTimer m_repeatTimer;
};
