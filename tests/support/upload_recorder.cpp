#include "upload_recorder.h"

#include <QTcpSocket>

UploadRecorder::UploadRecorder()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QList<UploadRecorder::Upload> UploadRecorder::uploadsTo(const QByteArray &path) const
{
    QList<Upload> list;
    for (const Upload &u : uploads)
        if (u.path == path)
            list.append(u);
    return list;
}

QByteArray UploadRecorder::latestContent(const QByteArray &path) const
{
    QByteArray latest;
    for (const Upload &u : uploadsTo(path)) {
        const QByteArray c = formValue(u.body, "content");
        if (c.size() >= latest.size())
            latest = c;
    }
    return latest;
}

QByteArray UploadRecorder::formValue(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &pair : body.split('&'))
        if (pair.startsWith(name + '='))
            return QByteArray::fromPercentEncoding(pair.mid(name.size() + 1));
    return QByteArray();
}

void UploadRecorder::read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        int length = 0;
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        if (length < 0 || buffer.size() < end + 4 + length)
            return;
        Upload u;
        const int lineEnd = head.indexOf('\r');
        u.path = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ').value(1);
        u.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        uploads.append(u);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    }
}
