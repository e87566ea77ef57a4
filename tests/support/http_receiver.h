#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// One HTTP request as the receiver read it.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray head;                      // the raw header block
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// The data server of the tests: a small HTTP receiver on a free loopback
// port, kept across its modes so that the station's address stays the same
// when the server "returns".
//   Answer  every request is answered with the status line set (200 OK)
//   Refuse  nothing listens: connections are refused, open ones dropped
//   Hold    requests are read and wait; the return to Answer answers them
//   Silent  requests are read and never answered
// Requests to a held path (holdPath) wait for ever whatever the mode.
class HttpReceiver : public QObject
{
public:
    enum Mode { Answer, Refuse, Hold, Silent };

    HttpReceiver();
    quint16 port() const { return m_port; }
    QUrl url(const char *path) const;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setStatus(const QByteArray &statusLine) { m_status = statusLine; }
    // Closes each connection after its answer instead of keeping it alive.
    void setCloseAfterAnswer(bool close) { m_closeAfterAnswer = close; }
    void holdPath(const QByteArray &path) { m_heldPaths.insert(path); }

    // Every complete request read, in order.
    QList<HttpRequest> requests;
    // The requests answered, in order of their answers.
    QList<HttpRequest> uploads;
    QList<HttpRequest> uploadsTo(const QByteArray &path) const;
    QList<QByteArray> answeredBodies() const;
    // Requests read while silent (never answered).
    int unansweredRequests = 0;
    // Requests to a held path, and held connections the client gave up.
    int heldRequests = 0;
    int releasedHolds = 0;

    // The longest "content" sent to `path`: every upload carries the whole
    // text, and requests may arrive out of order.
    QByteArray latestContent(const QByteArray &path) const;
    // The value of `name` in a URL-encoded form body.
    static QByteArray formValue(const QByteArray &body, const QByteArray &name);
    static QString content(const QByteArray &body) { return QString::fromUtf8(formValue(body, "content")); }

private:
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);

    QTcpServer m_server;
    quint16 m_port = 0;
    Mode m_mode = Answer;
    QByteArray m_status = "200 OK";
    bool m_closeAfterAnswer = false;
    QSet<QByteArray> m_heldPaths;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_heldSockets;
    QList<QPair<QTcpSocket *, HttpRequest>> m_waiting;
};
