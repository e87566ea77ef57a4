#include "net/client.h"

#include "app/event_log.h"
#include "app/file_integrity_check.h"

#include <QTcpSocket>
#include <QTimerEvent>

#include <limits>

Client::Client(const QString &host, quint16 port, const char *name)
    : QWidget(nullptr)
{
    socket = new QTcpSocket(this);
    this->host = host;
    this->port = port;
    connected = false;
    blocked = true;
    stale = false;

    connect(socket, &QAbstractSocket::connected, this, &Client::SocketConnected);
    connect(socket, &QAbstractSocket::disconnected, this, &Client::SocketConnectionClosed);
    connect(socket, &QIODevice::readyRead, this, &Client::SocketReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Client::SocketError);

    linkName = name ? name : "";
    sendStream.setDevice(socket);

    // The first attempt is made at the first tick, not here.
    reconnectTimerId = startTimer(kReconnectIntervalMs, Qt::CoarseTimer);
}

Client::~Client()
{
    // The socket is deleted with the widget's children, after this object's
    // own part is gone; its last disconnected() must not reach our slots then.
    sendStream.setDevice(nullptr);
    if (socket)
        socket->disconnect(this);
}

void Client::paintLabel(const char *style)
{
    // Setting a style sheet re-polishes the label even when it is the same
    // one; the angle link confirms its colour at every report.
    if (statusLabel && statusLabel->styleSheet() != QLatin1String(style))
        statusLabel->setStyleSheet(QLatin1String(style));
}

void Client::setStatusLabel(QLabel *label)
{
    statusLabel = label;
    if (label)
        paintLabel(redStyle());
}

void Client::checkServiceFile(const QString &path)
{
    // The check writes its own verdict to the log.
    const bool passed = FileIntegrityCheck::instance()->checkFileLogged(path);
    blocked = !passed;
    paintLabel(passed ? greenStyle() : redStyle());
}

void Client::sendMessage(const QString &text)
{
    if (!socket || !socket->isOpen())
        return;
    // A failed write would leave the stream refusing every later one.
    sendStream.resetStatus();
    sendStream << text << QLatin1Char('\n');
    sendStream.flush();
    // Hand the bytes to the system now: left in the socket's buffer they
    // would wait until the event loop comes round, after the repaints the
    // same report asked for, and a drive letter would arrive late.
    socket->flush();
}

const char *Client::receivedData(int &length) const
{
    length = dataLength;
    return dataPointer;
}

void Client::setStale(bool value)
{
    stale = value;
    // Yellow means "connected but quiet": a link that is down stays red, and
    // a blocked link keeps whatever its check painted.
    if (blocked || !connected)
        return;
    paintLabel(value ? yellowStyle() : greenStyle());
}

void Client::CloseConnection()
{
    if (!socket)
        return;
    socket->close();
    if (socket->state() == QAbstractSocket::ClosingState) {
        // Unsent bytes are still going out; the close completes with the
        // socket's disconnected().
        if (!closingConnection)
            closingConnection = connect(socket, &QAbstractSocket::disconnected, this, &Client::SocketClosed);
    } else {
        SocketClosed();
    }
}

void Client::SocketReadyRead()
{
    if (!socket || !socket->isOpen())
        return;
    qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    if (available > std::numeric_limits<int>::max() - 1)
        available = std::numeric_limits<int>::max() - 1;

    receiveBuffer.resize(int(available));
    const qint64 got = socket->read(receiveBuffer.data(), available);
    if (got <= 0) {
        dataLength = 0;
        return;
    }
    if (got < available)
        receiveBuffer.resize(int(got));

    if (blocked) {
        dataLength = 0;
        return;
    }

    dataPointer = receiveBuffer.constData();
    dataLength = int(got);
    ++deliveries;
    lastDelivery.start();
    emit receiveData();
    // The bytes are borrowed for the emission only.
    dataPointer = nullptr;
    dataLength = 0;
}

void Client::SocketConnected()
{
    EventLog::instance()->write(tr("%1 : Connected to server... \n").arg(QLatin1String(linkName)));
    paintLabel(greenStyle());
    connected = true;
    emit clientConnected();
}

void Client::SocketConnectionClosed()
{
    paintLabel(redStyle());
    EventLog::instance()->write(tr("%1 : Connection closed by the server... \n").arg(QLatin1String(linkName)));
    connected = false;
}

void Client::SocketClosed()
{
    if (closingConnection) {
        disconnect(closingConnection);
        closingConnection = QMetaObject::Connection();
    }
    paintLabel(redStyle());
    EventLog::instance()->write(tr("%1 : Connection closed... \n").arg(QLatin1String(linkName)));
    connected = false;
}

void Client::SocketError()
{
    EventLog::instance()->write(tr("%1 : ").arg(QLatin1String(linkName)));
    paintLabel(redStyle());
    const int code = socket ? int(socket->error()) : int(QAbstractSocket::UnknownSocketError);
    if (code == QAbstractSocket::ConnectionRefusedError)
        EventLog::instance()->write(tr("Server not found... \n"));
    else
        EventLog::instance()->write(tr("Error number %d occurred... \n").replace(QLatin1String("%d"), QString::number(code)));
}

void Client::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != reconnectTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // connectToHost on a socket that is still connecting or closing does not
    // start an attempt; it only raises an "operation" error, which would be
    // logged and painted as a failure every tick.
    if (!connected && socket->state() == QAbstractSocket::UnconnectedState)
        socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}
