#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A local HTTP data server on a free loopback port: answers every request
// with 200 and records its path and body.
class UploadRecorder : public QObject
{
public:
    struct Upload
    {
        QByteArray path;
        QByteArray body;
    };

    UploadRecorder();
    quint16 port() const { return m_server.serverPort(); }

    QList<Upload> uploads;
    QList<Upload> uploadsTo(const QByteArray &path) const;
    // The longest "content" sent to `path`: every upload carries the whole
    // text, and requests may arrive out of order.
    QByteArray latestContent(const QByteArray &path) const;
    // The value of `name` in a URL-encoded form body.
    static QByteArray formValue(const QByteArray &body, const QByteArray &name);

private:
    void read(QTcpSocket *socket);
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
