#include "net/simple_server.h"

#include <QHostAddress>
#include <QMessageBox>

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
