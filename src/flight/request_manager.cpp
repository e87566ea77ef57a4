#include "flight/request_manager.h"

#include "config/station_settings.h"
#include "flight/http_reply.h"
#include "flight/upload_form.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>

// One POST and its reply, in the uploader's thread. A child of the uploader,
// so stopping the uploader ends every exchange still open.
class UploadExchange : public QObject
{
public:
    explicit UploadExchange(QObject *parent) : QObject(parent) {}

    QTcpSocket *socket = nullptr;
    QTimer deadline;
    HttpReplyReader reply;
    QByteArray request;
    QString host;
    QString address; // the whole URL, for the journal
    QString place;   // the address whose place it holds
    quint64 sequence = 0;
    bool timedOut = false;
    bool done = false;
    QString failure; // empty: answered with a status below 300
};

namespace {

constexpr quint16 kHttpPort = 80;

// The request as it goes on the wire: HTTP/1.1, one request per connection.
QByteArray composeRequest(const QUrl &url, const QMap<QString, QString> &headers, const QByteArray &body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0 && url.port() != kHttpPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray request;
    request.reserve(body.size() + 256);
    request += "POST " + target + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request += it.key().toUtf8() + ": " + it.value().toUtf8() + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    return request;
}

} // namespace

RequestManager::RequestManager(QObject *parent) : QObject(parent)
{
    m_headers.insert(QStringLiteral("User-Agent"), QStringLiteral("RequestManager 1.0"));
}

RequestManager::~RequestManager() = default;

void RequestManager::setReplyTimeout(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_replyTimeoutMs = ms;
}

int RequestManager::replyTimeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_replyTimeoutMs;
}

quint64 RequestManager::preparedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_preparedCount;
}

int RequestManager::openCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_openCount;
}

void RequestManager::postForm(const QUrl &url, const QMap<QString, QString> &form)
{
    std::fputs("test1\n", stdout);
    PreparedPost post;
    post.url = url;
    post.headers = m_headers;
    std::fputs("test2\n", stdout);
    // Implicitly shared: the window's thread copies nothing here, and the
    // encoding of the whole text is left to the uploader's thread.
    post.form = form;
    std::fputs("test3\n", stdout);
    {
        QMutexLocker lock(&m_mutex);
        post.sequence = ++m_preparedCount;
        m_prepared.enqueue(post);
    }
    // One queued POST() per prepared request: each sends its own data even
    // when several are prepared before the uploader's thread gets to them.
    QMetaObject::invokeMethod(this, "POST", Qt::QueuedConnection);
}

void RequestManager::upload(const char *path, const QString &content)
{
    const StationSettings *settings = StationSettings::instance();
    postForm(dataServerUrl(settings->nettelemetryServer, settings->nettelemetryPort, QString::fromLatin1(path)),
             uploadForm(content, *settings->station));
}

void RequestManager::uploadCoordinates(const QString &crdText)
{
    upload(kCoordUploadPath, crdText);
}

void RequestManager::uploadMeteo(const QString &tuText)
{
    upload(kMeteoUploadPath, tuText);
}

void RequestManager::POST()
{
    PreparedPost post;
    {
        QMutexLocker lock(&m_mutex);
        if (m_prepared.isEmpty())
            return;
        post = m_prepared.dequeue();
    }
    const QString place = post.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    AddressPlaces &places = m_places[place];
    if (places.open < kOpenPerAddress) {
        send(place, std::move(post));
    } else {
        // Every place is taken: this one waits for the first to end (at the
        // latest at its deadline), in place of an older one that waited.
        const bool replaces = places.hasWaiting;
        places.waiting = std::move(post);
        places.hasWaiting = true;
        if (replaces)
            emit uploadReplaced();
    }
    std::fputs("test4\n", stdout);
}

void RequestManager::send(const QString &place, PreparedPost post)
{
    int timeoutMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        timeoutMs = m_replyTimeoutMs;
        ++m_openCount;
    }
    ++m_places[place].open;
    auto *exchange = new UploadExchange(this);
    exchange->place = place;
    exchange->sequence = post.sequence;
    exchange->host = post.url.host();
    exchange->address = post.url.toString();
    exchange->request = composeRequest(post.url, post.headers, encodeUploadForm(post.form));
    post.form.clear();

    exchange->socket = new QTcpSocket(exchange);
    QTcpSocket *socket = exchange->socket;
    socket->setReadBufferSize(kSocketBufferBytes);
    connect(socket, &QTcpSocket::connected, exchange, [exchange] {
        exchange->socket->write(exchange->request);
        exchange->request.clear();
    });
    connect(socket, &QIODevice::readyRead, exchange, [this, exchange] {
        // Consumed as it comes: the reader keeps only what it needs.
        char buffer[4096];
        while (!exchange->done && exchange->socket->bytesAvailable() > 0) {
            const qint64 n = exchange->socket->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (exchange->reply.feed(buffer, int(n)) != HttpReplyReader::State::Reading)
                finishExchange(exchange);
        }
    });
    connect(socket, &QAbstractSocket::disconnected, exchange, [this, exchange] {
        if (exchange->done)
            return;
        // Bytes that came with the close are read first.
        if (exchange->socket->bytesAvailable() > 0)
            exchange->reply.feed(exchange->socket->readAll());
        exchange->reply.closed();
        finishExchange(exchange);
    });
    connect(socket, &QAbstractSocket::errorOccurred, exchange, [this, exchange](QAbstractSocket::SocketError error) {
        if (exchange->done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // told by disconnected(), with the bytes that came before it
        if (exchange->reply.state() == HttpReplyReader::State::Reading)
            exchange->failure = exchange->socket->errorString();
        finishExchange(exchange);
    });
    if (timeoutMs > 0) {
        exchange->deadline.setSingleShot(true);
        connect(&exchange->deadline, &QTimer::timeout, exchange, [this, exchange, timeoutMs] {
            if (exchange->done)
                return;
            exchange->timedOut = true;
            exchange->failure = QStringLiteral("no answer from %1 within %2 ms").arg(exchange->host).arg(timeoutMs);
            finishExchange(exchange);
        });
        exchange->deadline.start(timeoutMs);
    }
    socket->connectToHost(post.url.host(), quint16(post.url.port(kHttpPort)));
}

void RequestManager::finishExchange(UploadExchange *exchange)
{
    if (exchange->done)
        return;
    exchange->done = true;
    exchange->deadline.stop();
    const HttpReplyReader &reply = exchange->reply;
    if (exchange->failure.isEmpty()) {
        if (reply.state() == HttpReplyReader::State::Failed)
            exchange->failure = QStringLiteral("%1 from %2").arg(QString::fromLatin1(reply.error()), exchange->host);
        else if (reply.state() != HttpReplyReader::State::Complete)
            exchange->failure = QStringLiteral("no answer from %1").arg(exchange->host);
        else if (reply.status() >= 300)
            // Redirections are not followed: the data did not reach the script either.
            exchange->failure = QStringLiteral("HTTP status %1 from %2").arg(reply.status()).arg(exchange->address);
    }
    // The connection ends here whatever the server still sends.
    exchange->socket->disconnect(exchange);
    exchange->socket->abort();
    exchange->deleteLater();
    {
        QMutexLocker lock(&m_mutex);
        --m_openCount;
    }
    AddressPlaces &places = m_places[exchange->place];
    --places.open;
    if (places.hasWaiting && places.open < kOpenPerAddress) {
        PreparedPost next = std::move(places.waiting);
        places.waiting = PreparedPost();
        places.hasWaiting = false;
        send(exchange->place, std::move(next));
    }

    const quint64 sequence = exchange->sequence;
    const bool failed = !exchange->failure.isEmpty();
    if (failed && sequence < m_newestSucceeded)
        return; // outdated: a newer upload got through, so no new failure streak
    if (!failed) {
        m_newestSucceeded = qMax(m_newestSucceeded, sequence);
        emit uploadSucceeded();
    } else {
        emit uploadFailed(exchange->failure);
    }
}

void stopUploader(RequestManager *&uploader, QThread *&uploadThread)
{
    if (uploader) {
        if (uploadThread && uploadThread->isRunning())
            uploader->deleteLater(); // runs in its own thread, at the latest when it finishes
        else
            delete uploader;
        uploader = nullptr;
    }
    if (uploadThread) {
        uploadThread->quit();
        uploadThread->wait();
        delete uploadThread;
        uploadThread = nullptr;
    }
}

QByteArray UploadFailureStreak::failed(const QString &reason)
{
    ++m_failuresInRow;
    if (m_failing)
        return QByteArray();
    m_failing = true;
    m_streakStart.start();
    return "Data server upload failed: " + reason.toUtf8();
}

QByteArray UploadFailureStreak::succeeded()
{
    m_failuresInRow = 0;
    m_lastSuccess.start();
    if (!m_failing)
        return QByteArray();
    m_failing = false;
    return QByteArrayLiteral("Data server upload works again");
}
