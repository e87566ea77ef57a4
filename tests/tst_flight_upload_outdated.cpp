// Outcomes of uploads that finish out of order: a request that fails after a
// newer one reached the server (a slow server's late time-out) is outdated
// and starts no failure streak; a failure of the newest request is told.
#include "flight/request_manager.h"
#include "test_station.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace {
constexpr int kReplyTimeoutMs = 400;

// Answers every request with 200, except those to "/hold", which it reads
// and leaves waiting.
class HoldingServer : public QObject
{
public:
    HoldingServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    if (m_held.remove(socket))
                        ++releasedHolds;
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path)));
    }
    int heldRequests = 0;
    int releasedHolds = 0; // held connections the client gave up

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray requestLine = buffer.left(buffer.indexOf('\r'));
        int length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        if (buffer.size() < end + 4 + length)
            return;
        buffer.clear();
        if (requestLine.contains(" /hold ")) {
            ++heldRequests;
            m_held.insert(socket);
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_held;
};
} // namespace

class TestFlightUploadOutdated : public QObject
{
    Q_OBJECT

private slots:
    void outOfOrderOutcomes_data()
    {
        // Two uploads, the second prepared `gapMs` after the first.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("successes");
        QTest::newRow("older fails after newer got through") << QByteArray("/hold") << QByteArray("/ok") << 0 << 0 << 1;
        QTest::newRow("failure before the next success") << QByteArray("/hold") << QByteArray("/ok")
                                                         << kReplyTimeoutMs * 3 << 1 << 1;
        QTest::newRow("newest fails after older got through") << QByteArray("/ok") << QByteArray("/hold") << 0 << 1
                                                              << 1;
        QTest::newRow("both fail") << QByteArray("/hold") << QByteArray("/hold") << 0 << 2 << 0;
    }

    void outOfOrderOutcomes()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, gapMs);
        QFETCH(int, failures);
        QFETCH(int, successes);

        HoldingServer server;
        RequestManager *uploader = new RequestManager;
        QThread *thread = new QThread;
        uploader->setReplyTimeout(kReplyTimeoutMs);
        uploader->moveToThread(thread);
        int failed = 0, succeeded = 0;
        connect(uploader, &RequestManager::uploadFailed, this, [&failed] { ++failed; });
        connect(uploader, &RequestManager::uploadSucceeded, this, [&succeeded] { ++succeeded; });
        thread->start();
        const QMap<QString, QString> form{{QStringLiteral("content"), QStringLiteral("0.00\t1.00\t2.00\t3.00\n")}};

        uploader->postForm(server.url(first.constData()), form);
        if (gapMs > 0)
            QTest::qWait(gapMs);
        uploader->postForm(server.url(second.constData()), form);
        const int holds = int(first == "/hold") + int(second == "/hold");
        QTRY_COMPARE_WITH_TIMEOUT(server.releasedHolds, holds, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(failed + succeeded, failures + successes, 2000);
        // Nothing else arrives later.
        QTest::qWait(100);
        QCOMPARE(failed, failures);
        QCOMPARE(succeeded, successes);
        stopUploader(uploader, thread);
    }
};

WEXA_TEST_MAIN(TestFlightUploadOutdated)
#include "tst_flight_upload_outdated.moc"
