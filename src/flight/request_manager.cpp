#include "flight/request_manager.h"

#include "config/station_settings.h"
#include "flight/upload_form.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {
const char kTimedOutProperty[] = "wexaTimedOut";
const char kSequenceProperty[] = "wexaSequence";
}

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

void RequestManager::postForm(const QUrl &url, const QMap<QString, QString> &form)
{
    std::fputs("test1\n", stdout);
    PreparedPost post;
    post.request.setUrl(url);
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        post.request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    std::fputs("test2\n", stdout);
    post.body = encodeUploadForm(form);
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
    int timeoutMs = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_prepared.isEmpty())
            return;
        post = m_prepared.dequeue();
        timeoutMs = m_replyTimeoutMs;
    }
    if (!m_http)
        m_http = new QNetworkAccessManager(this);
    // The form media type is what the server expects; set it so Qt does not warn.
    post.request.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_http->post(post.request, post.body);
    reply->setProperty(kSequenceProperty, post.sequence);
    std::fputs("test4\n", stdout);
    // The answer is not used: drop it as it comes so a large one costs no memory.
    connect(reply, &QIODevice::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishReply(reply); });
    if (timeoutMs > 0) {
        QTimer::singleShot(timeoutMs, reply, [reply] {
            if (reply->isRunning()) {
                reply->setProperty(kTimedOutProperty, true);
                reply->abort();
            }
        });
    }
}

void RequestManager::finishReply(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const quint64 sequence = reply->property(kSequenceProperty).toULongLong();
    const bool failed = reply->property(kTimedOutProperty).toBool() || status >= 300
                        || reply->error() != QNetworkReply::NoError;
    if (failed && sequence < m_newestSucceeded) {
        // Outdated: a newer upload got through, so this one starts no new
        // failure streak.
        reply->deleteLater();
        return;
    }
    if (!failed)
        m_newestSucceeded = qMax(m_newestSucceeded, sequence);
    if (reply->property(kTimedOutProperty).toBool()) {
        emit uploadFailed(QStringLiteral("no answer from %1 within %2 ms")
                              .arg(reply->url().host())
                              .arg(replyTimeout()));
    } else if (status >= 300) {
        // Redirections are not followed: the data did not reach the script either.
        emit uploadFailed(QStringLiteral("HTTP status %1 from %2").arg(status).arg(reply->url().toString()));
    } else if (reply->error() != QNetworkReply::NoError) {
        emit uploadFailed(reply->errorString());
    } else {
        emit uploadSucceeded();
    }
    reply->deleteLater();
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
