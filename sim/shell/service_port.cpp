#include "service_port.h"

#include "service_recording.h"

#include <QElapsedTimer>

#include <cstdio>

ServicePort::ServicePort(const char *name, quint16 port, QObject *parent)
    : QObject(parent), name_(name), port_(port)
{
    connect(&server4_, &QTcpServer::newConnection, this, &ServicePort::acceptConnection);
    connect(&server6_, &QTcpServer::newConnection, this, &ServicePort::acceptConnection);
}

bool ServicePort::listen(QString *error)
{
    if (!server4_.listen(QHostAddress::LocalHost, port_)) {
        if (error)
            *error = QStringLiteral("%1 port %2: %3")
                         .arg(QLatin1String(name_))
                         .arg(port_)
                         .arg(server4_.errorString());
        return false;
    }
    // "localhost" may resolve to ::1 first; without IPv6 the station falls
    // back to 127.0.0.1, so a failure here is not an error.
    server6_.listen(QHostAddress::LocalHostIPv6, port_);
    return true;
}

bool ServicePort::isConnected() const
{
    return station_ && station_->state() == QAbstractSocket::ConnectedState;
}

void ServicePort::send(const QByteArray &message)
{
    send(message.constData(), message.size());
}

void ServicePort::send(const char *data, qint64 size)
{
    if (isConnected() && size > 0) {
        station_->write(data, size);
        if (recording_)
            recording_->note(name_, data, size);
    }
}

void ServicePort::finishSending(int timeoutMs)
{
    if (!isConnected())
        return;
    QElapsedTimer waited;
    waited.start();
    while (station_->bytesToWrite() > 0 && waited.elapsed() < timeoutMs) {
        if (!station_->waitForBytesWritten(int(qMax<qint64>(1, timeoutMs - waited.elapsed()))))
            break;
    }
}

void ServicePort::reportRejected(const QByteArray &line)
{
    ++rejected_;
    if (rejected_ <= 5 || rejected_ % 100 == 0) {
        QByteArray shown = line.left(80);
        for (char &c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                c = '?';
        std::fprintf(stderr, "wexa_sim: %s: unusable input #%d: \"%s\"\n", name_, rejected_,
                     shown.constData());
    }
}

void ServicePort::acceptConnection()
{
    auto *server = qobject_cast<QTcpServer *>(sender());
    if (!server)
        return;
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        if (station_) {
            std::fprintf(stderr, "wexa_sim: %s: new connection replaces the old one\n", name_);
            station_->disconnect(this);
            station_->abort();
            station_->deleteLater();
        }
        station_ = socket;
        pending_.clear();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &ServicePort::readStation);
        connect(socket, &QTcpSocket::disconnected, this, &ServicePort::dropStation);
        std::fprintf(stderr, "wexa_sim: %s: station connected\n", name_);
        emit stationConnected();
    }
}

void ServicePort::readStation()
{
    if (!station_)
        return;
    if (byteMode_) {
        emit bytesReceived(station_->readAll());
        return;
    }
    pending_ += station_->readAll();
    int start = 0;
    for (;;) {
        int end = pending_.indexOf('\n', start);
        if (end < 0)
            break;
        // Handed out without a copy: receivers use the line before returning.
        const QByteArray line = QByteArray::fromRawData(pending_.constData() + start, end - start);
        start = end + 1;
        emit lineReceived(line);
        if (!station_) // the slot may have replaced the connection
            return;
    }
    pending_.remove(0, start);
    if (pending_.size() > kMaxLine) {
        reportRejected(pending_);
        pending_.clear();
    }
}

void ServicePort::dropStation()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != station_)
        return;
    std::fprintf(stderr, "wexa_sim: %s: station disconnected\n", name_);
    station_->deleteLater();
    station_ = nullptr;
    pending_.clear();
}
