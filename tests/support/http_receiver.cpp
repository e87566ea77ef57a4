#include "http_receiver.h"

#include <QTcpSocket>

HttpReceiver::HttpReceiver()
{
    // A port of our own, kept for every later listen.
    m_server.listen(QHostAddress::LocalHost, 0);
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                if (m_heldSockets.remove(socket))
                    ++releasedHolds;
                m_buffers.remove(socket);
                for (int i = m_waiting.size() - 1; i >= 0; --i) {
                    if (m_waiting.at(i).first == socket)
                        m_waiting.removeAt(i);
                }
                socket->deleteLater();
            });
        }
    });
}

QUrl HttpReceiver::url(const char *path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path)));
}

void HttpReceiver::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Refuse) {
        m_server.close();
        // Connections held open meanwhile go too: a refusing server has none.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        return;
    }
    if (!m_server.isListening())
        m_server.listen(QHostAddress::LocalHost, m_port);
    if (mode == Answer) {
        const auto waiting = m_waiting;
        m_waiting.clear();
        for (const auto &w : waiting)
            answer(w.first, w.second);
    }
}

QList<HttpRequest> HttpReceiver::uploadsTo(const QByteArray &path) const
{
    QList<HttpRequest> list;
    for (const HttpRequest &u : uploads) {
        if (u.path == path)
            list.append(u);
    }
    return list;
}

QList<QByteArray> HttpReceiver::answeredBodies() const
{
    QList<QByteArray> bodies;
    for (const HttpRequest &u : uploads)
        bodies.append(u.body);
    return bodies;
}

QByteArray HttpReceiver::latestContent(const QByteArray &path) const
{
    QByteArray latest;
    for (const HttpRequest &u : uploadsTo(path)) {
        const QByteArray c = formValue(u.body, "content");
        if (c.size() >= latest.size())
            latest = c;
    }
    return latest;
}

QByteArray HttpReceiver::formValue(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &pair : body.split('&')) {
        if (pair.startsWith(name + '='))
            return QByteArray::fromPercentEncoding(pair.mid(name.size() + 1));
    }
    return QByteArray();
}

void HttpReceiver::read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest request;
        request.head = buffer.left(end);
        const QList<QByteArray> lines = request.head.split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (length < 0 || buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests.append(request);

        if (m_heldPaths.contains(request.path)) {
            ++heldRequests;
            m_heldSockets.insert(socket);
        } else if (m_mode == Silent) {
            // Read and forgotten: the client waits for an answer that never comes.
            ++unansweredRequests;
        } else if (m_mode == Hold) {
            m_waiting.append({socket, request});
        } else {
            answer(socket, request);
        }
    }
}

void HttpReceiver::answer(QTcpSocket *socket, const HttpRequest &request)
{
    uploads.append(request);
    socket->write("HTTP/1.1 " + m_status + "\r\nContent-Length: 0\r\nConnection: "
                  + (m_closeAfterAnswer ? "close" : "keep-alive") + "\r\n\r\n");
    if (m_closeAfterAnswer)
        socket->disconnectFromHost();
}
