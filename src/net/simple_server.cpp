#include "net/simple_server.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QTcpSocket>

namespace {
const char kReleasedProperty[] = "wexaReleased";
}

SimpleServer::SimpleServer(const QList<_coord_item> *coordList, quint16 port, QObject *parent)
    : QTcpServer(parent)
{
    listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
    if (!isListening()) {
        // The station runs on without the server; the operator is told once.
        QMessageBox::critical(nullptr, tr("Error"), tr("Failed to bind to port %1").arg(port), QMessageBox::Ok);
    }
    this->coordList = coordList;
}

void SimpleServer::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    if (m_open >= kMaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QIODevice::readyRead, socket, [socket] {
        // Reading to the end lets the socket take the next bytes from the system.
        char scratch[4096];
        while (socket->read(scratch, sizeof scratch) > 0) {
        }
    });
    // The client has gone (closed, reset or failed): its slot is free again.
    connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState || socket->property(kReleasedProperty).toBool())
            return;
        socket->setProperty(kReleasedProperty, true);
        --m_open;
        socket->deleteLater();
    });
}
