// A data server that accepts and never answers, while the flight goes on
// preparing uploads: the uploader keeps a few requests open per address, a
// newer upload takes the place of the one waiting, the newest always goes
// out, and the station's sockets stay few (the archive never runs short of
// file descriptors because of the uploads).
#include "http_receiver.h"
#include "test_station.h"
#include "uploader_in_thread.h"

#include "flight/request_manager.h"
#include "flight/upload_form.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstring>
#include <unistd.h>

namespace {

// Sockets this process holds now (both ends of a loopback connection count).
int openSockets()
{
    int sockets = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &fd : fds) {
        char target[64] = {};
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + fd.toLatin1();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    return sockets;
}

QMap<QString, QString> form(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("%1.00\t250.00\t1.57\t0.02\n").arg(i);
    return {{QStringLiteral("content"), text}};
}

} // namespace

class TestFlightUploadBounded : public QObject
{
    Q_OBJECT
private slots:
    void silentServerHoldsFewSockets()
    {
        constexpr int kUploads = 60;
        constexpr int kDeadlineMs = 1500;
        HttpReceiver server;
        server.setMode(HttpReceiver::Silent);
        UploaderInThread up;
        int replaced = 0;
        connect(up.uploader, &RequestManager::uploadReplaced, this, [&replaced] { ++replaced; });
        up.uploader->setReplyTimeout(kDeadlineMs);
        const QUrl url = server.url(kCoordUploadPath);
        const int socketsBefore = openSockets();
        int mostSockets = 0;
        int mostOpen = 0;
        QElapsedTimer lastPrepared;
        for (int i = 1; i <= kUploads; ++i) {
            up.uploader->postForm(url, form(i));
            lastPrepared.start();
            QTest::qWait(5);
            mostSockets = qMax(mostSockets, openSockets() - socketsBefore);
            mostOpen = qMax(mostOpen, up.uploader->openCount());
        }
        // The newest upload goes out at the latest when the first place
        // frees, within the deadline of the requests it waited behind.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty()
                                     && HttpReceiver::content(server.requests.last().body) == form(kUploads).first(),
                                 kDeadlineMs + 3000);
        const qint64 waitedMs = lastPrepared.elapsed();
        mostSockets = qMax(mostSockets, openSockets() - socketsBefore);
        qInfo("%d uploads prepared: %d sent, %d replaced, at most %d open, at most %d sockets more, newest out after %lld ms",
              kUploads, int(server.requests.size()), replaced, mostOpen, mostSockets, waitedMs);
        QVERIFY2(mostOpen <= RequestManager::kOpenPerAddress, qPrintable(QString::number(mostOpen)));
        // Each open request is two sockets here: the uploader's and the server's.
        QVERIFY2(mostSockets <= 2 * RequestManager::kOpenPerAddress + 2, qPrintable(QString::number(mostSockets)));
        QVERIFY2(waitedMs < kDeadlineMs + 2000, qPrintable(QString::number(waitedMs)));
        QCOMPARE(int(server.requests.size()), RequestManager::kOpenPerAddress + 1);
        // Every prepared upload is told once.
        QTRY_COMPARE_WITH_TIMEOUT(up.failures.size() + up.successes + replaced, kUploads, 3 * kDeadlineMs);
        QCOMPARE(up.successes, 0);
        QTRY_COMPARE_WITH_TIMEOUT(up.uploader->openCount(), 0, 3000);

        // The server answers again: the next upload gets through at once.
        server.setMode(HttpReceiver::Answer);
        up.uploader->postForm(url, form(kUploads + 1));
        QTRY_COMPARE_WITH_TIMEOUT(up.successes, 1, 5000);
    }

    // Addresses do not share their places: a held coordinate upload does not
    // keep the meteo upload waiting.
    void addressesHaveTheirOwnPlaces()
    {
        HttpReceiver server;
        server.holdPath(kCoordUploadPath);
        UploaderInThread up;
        up.uploader->setReplyTimeout(5000);
        for (int i = 1; i <= 5; ++i)
            up.uploader->postForm(server.url(kCoordUploadPath), form(i));
        up.uploader->postForm(server.url(kMeteoUploadPath), form(1));
        QTRY_COMPARE_WITH_TIMEOUT(up.successes, 1, 3000);
        QCOMPARE(server.uploadsTo(kMeteoUploadPath).size(), 1);
        QCOMPARE(server.heldRequests, RequestManager::kOpenPerAddress);
    }
};

WEXA_TEST_MAIN(TestFlightUploadBounded)
#include "tst_flight_upload_bounded.moc"
