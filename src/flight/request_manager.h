#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>

class QThread;
class UploadExchange;

// Sends the flight's texts to the data server. Lives in its own thread:
// postForm() is called on the GUI thread, takes the form as it is and returns
// at once; the queued POST() encodes the form and sends it from the
// uploader's thread. Nothing is retried (every upload carries the whole text
// again) and nothing is logged here: the outcome of each upload is told by
// uploadSucceeded()/uploadFailed(), which the GUI thread receives queued.
//
// The HTTP exchange is our own small client: whatever the server sends, the
// station holds at most HttpReplyReader's header and body limits of it, and
// every request ends at its deadline, counted from its start, even while
// bytes keep arriving. (Qt's QNetworkAccessManager was tried in its place:
// Qt 5.15 keeps a reply's header until it is whole, reads it a byte at a
// time in its own thread and, under a header that never ends, does not take
// the abort; the header would grow for as long as the server sends.)
//
// At most kOpenPerAddress requests to one address (scheme, host, port and
// path) are open at once; a newer upload prepared while they are all open
// waits for the first to end, in place of an older one that waited, which
// is told by uploadReplaced(): each upload carries the whole text of the
// run, so the newest is all that matters, and it is never dropped.
class RequestManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultReplyTimeoutMs = 10000;
    // Bytes the socket may hold unread; the reply is consumed as it comes.
    static constexpr int kSocketBufferBytes = 16 * 1024;
    // Requests open at once to one address. A server that accepts and never
    // answers holds at most this many sockets per address, each until its
    // deadline, however fast the uploads are prepared.
    static constexpr int kOpenPerAddress = 2;

    explicit RequestManager(QObject *parent = nullptr);
    ~RequestManager() override;

    // GUI thread. Keeps the address, the headers and the form (shared, not
    // copied) and queues one POST() that encodes and sends exactly these.
    void postForm(const QUrl &url, const QMap<QString, QString> &form);

    // GUI thread. The coordinate text to "/sonde/upc2.php" and the meteo text
    // to "/sonde/upc2_tu.php" on the data server of the settings
    // (nettelemetryServer, nettelemetryPort), with the station's identity.
    void uploadCoordinates(const QString &crdText);
    void uploadMeteo(const QString &tuText);

    // A request that has not been answered completely this long after its
    // start is aborted and reported as failed, so a slow server never piles
    // up requests and a server that never stops sending cannot hold one.
    void setReplyTimeout(int ms);
    int replyTimeout() const;

    // Any thread. Uploads prepared so far; each one is told once, by
    // uploadSucceeded(), uploadFailed() or uploadReplaced().
    quint64 preparedCount() const;
    // Any thread. Requests open now (sent, not yet ended), all addresses.
    int openCount() const;

    // Raw headers put on every request ("User-Agent" → "RequestManager 1.0").
    QMap<QString, QString> headers() const { return m_headers; }

signals:
    void uploadSucceeded();
    void uploadFailed(const QString &reason);
    // A prepared upload whose place a newer one to the same address took
    // before it was sent: not a failure, its text went with the newer one.
    void uploadReplaced();

public slots:
    // Uploader's thread: sends the oldest prepared request, or lets it wait
    // for a free place of its address.
    void POST();

private:
    struct PreparedPost
    {
        QUrl url;
        QMap<QString, QString> headers;
        QMap<QString, QString> form;
        quint64 sequence = 0; // order of preparation, from 1
    };
    // Uploader's thread: the requests open to one address and the one
    // waiting for a place.
    struct AddressPlaces
    {
        int open = 0;
        bool hasWaiting = false;
        PreparedPost waiting;
    };
    void upload(const char *path, const QString &content);
    void send(const QString &address, PreparedPost post);
    void finishExchange(UploadExchange *exchange);

    QMap<QString, QString> m_headers;
    mutable QMutex m_mutex; // guards the four members below
    QQueue<PreparedPost> m_prepared;
    int m_replyTimeoutMs = kDefaultReplyTimeoutMs;
    quint64 m_preparedCount = 0;
    int m_openCount = 0;
    QMap<QString, AddressPlaces> m_places; // uploader's thread
    // Uploader's thread: the newest request that reached the server. An
    // older one that fails after it (a slow server's late time-out) is not
    // news: the newer upload already carried its text.
    quint64 m_newestSucceeded = 0;
};

// Deletes the uploader in its own thread and stops that thread; both pointers
// are null afterwards. Safe with null pointers.
void stopUploader(RequestManager *&uploader, QThread *&uploadThread);

// Tells the first failure of a streak and the recovery, so that a dead server
// puts one line into the log instead of one per upload.
class UploadFailureStreak
{
public:
    // The line to log for this failure, or an empty text while the streak lasts.
    QByteArray failed(const QString &reason);
    // The line to log when uploads work again, or an empty text.
    QByteArray succeeded();
    bool failing() const { return m_failing; }
    // For the health panel: failures since the last success, milliseconds
    // since the first of them and since the last success (-1: none yet).
    int failuresInRow() const { return m_failuresInRow; }
    qint64 msFailing() const { return m_failing && m_streakStart.isValid() ? m_streakStart.elapsed() : -1; }
    qint64 msSinceSuccess() const { return m_lastSuccess.isValid() ? m_lastSuccess.elapsed() : -1; }

private:
    bool m_failing = false;
    int m_failuresInRow = 0;
    QElapsedTimer m_streakStart;
    QElapsedTimer m_lastSuccess;
};
