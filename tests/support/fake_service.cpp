#include "fake_service.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

FakeService::FakeService(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] {
        if (!m_repeatBytes.isEmpty())
            send(m_repeatBytes);
    });
}

FakeService::~FakeService()
{
    refuse();
}

bool FakeService::start()
{
    if (isListening())
        return true;
    bool ipv4 = false;
    const QHostAddress addresses[] = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress &address : addresses) {
        auto *server = new QTcpServer(this);
        if (!server->listen(address, m_port)) {
            // A host without IPv6 still serves "localhost" over IPv4.
            delete server;
            continue;
        }
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            ipv4 = true;
        connect(server, &QTcpServer::newConnection, this, [this, server] { acceptPending(server); });
        m_servers << server;
    }
    if (!ipv4) {
        qWarning("FakeService: cannot listen on 127.0.0.1:%u", unsigned(m_port));
        refuse();
    }
    return ipv4;
}

void FakeService::refuse()
{
    dropConnection();
    for (QTcpServer *server : qAsConst(m_servers)) {
        server->close();
        delete server;
    }
    m_servers.clear();
}

bool FakeService::isListening() const
{
    return !m_servers.isEmpty();
}

bool FakeService::hasConnection() const
{
    return m_connection && m_connection->state() == QAbstractSocket::ConnectedState;
}

bool FakeService::waitForConnection(int timeoutMs)
{
    return QTest::qWaitFor([this] { return hasConnection(); }, timeoutMs);
}

void FakeService::dropConnection()
{
    if (!m_connection)
        return;
    QTcpSocket *old = m_connection;
    m_connection = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

bool FakeService::waitForReceived(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return m_received.size() >= count; }, timeoutMs);
}

bool FakeService::send(const QByteArray &bytes)
{
    if (m_silent || !hasConnection())
        return false;
    const bool written = m_connection->write(bytes) == bytes.size();
    m_connection->flush();
    return written;
}

QByteArray FakeService::garbage(int count, quint32 seed)
{
    QByteArray bytes;
    bytes.reserve(qMax(count, 0));
    quint32 state = seed ? seed : 1u;
    for (int i = 0; i < count; ++i) {
        // xorshift32: cheap, deterministic, covers every byte value
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

void FakeService::startRepeating(const QByteArray &bytes, int intervalMs)
{
    m_repeatBytes = bytes;
    m_repeatTimer.start(intervalMs);
}

void FakeService::stopRepeating()
{
    m_repeatTimer.stop();
    m_repeatBytes.clear();
}

void FakeService::acceptPending(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // The station keeps one connection per service: the newest wins.
        dropConnection();
        // Owned by the service, so that closing a server leaves it to dropConnection().
        socket->setParent(this);
        m_connection = socket;
        ++m_accepted;
        connect(socket, &QIODevice::readyRead, this, &FakeService::readAvailable);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            if (m_connection == socket) {
                readAvailable();
                m_connection = nullptr;
                socket->deleteLater();
                emit connectionLost();
            }
        });
        emit connectionAccepted();
        readAvailable();
    }
}

void FakeService::readAvailable()
{
    if (!m_connection)
        return;
    const QByteArray bytes = m_connection->readAll();
    if (bytes.isEmpty())
        return;
    m_received += bytes;
    emit dataReceived();
}
