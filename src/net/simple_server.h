#pragma once

#include <QList>
#include <QTcpServer>

#include "flight/coord_item.h"

class QTcpSocket;

// The local data server on the loopback interface. It accepts connections and
// publishes nothing: a connection stays open and receives nothing until its
// client closes it. What a client sends is read and dropped as it arrives, so
// a client costs a socket and a small buffer, however much it sends. At most
// kMaxConnections are held open; a connection beyond them is closed at once.
// It is handed the flight's coordinate list for a future publisher.
class SimpleServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int kMaxConnections = 30;
    // The most a connection's unread bytes may take before the system holds
    // the client back.
    static constexpr qint64 kReadBufferBytes = 16 * 1024;

    SimpleServer(const QList<_coord_item> *coordList, quint16 port, QObject *parent = nullptr);

    const QList<_coord_item> *coordinates() const { return coordList; }
    // Connections held open now.
    int openConnections() const { return m_open; }

signals:
    void newConnect();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    const QList<_coord_item> *coordList = nullptr; // not owned
    int m_open = 0;
};
