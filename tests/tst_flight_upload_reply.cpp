// What the data server (or anything on the way to it) can make the uploader
// hold or wait for: the reply is read within fixed limits and every request
// ends at its deadline, while the outcome still reaches the window's thread
// as a queued signal.
#include "test_station.h"
#include "uploader_in_thread.h"

#include "flight/http_reply.h"
#include "flight/request_manager.h"
#include "flight/upload_form.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// A data server that answers every request with `head`, then keeps sending
// `repeat` every `intervalMs` (forever) or closes after `tail`.
class HostileServer : public QObject
{
public:
    QByteArray head;
    QByteArray repeat;
    int intervalMs = 1;
    bool closeAfterHead = false;
    int requests = 0;
    qint64 sent = 0;

    HostileServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    QByteArray &buffer = m_buffers[socket];
                    buffer += socket->readAll();
                    const int end = buffer.indexOf("\r\n\r\n");
                    if (end < 0 || m_answered.contains(socket))
                        return;
                    m_answered.insert(socket);
                    ++requests;
                    socket->write(head);
                    if (closeAfterHead) {
                        socket->disconnectFromHost();
                        return;
                    }
                    if (repeat.isEmpty())
                        return;
                    auto *timer = new QTimer(socket);
                    connect(timer, &QTimer::timeout, socket, [this, socket] {
                        // Keeps the kernel's buffer topped up, no further.
                        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
                            const qint64 written = socket->write(repeat);
                            if (written > 0)
                                sent += written;
                        }
                    });
                    timer->start(intervalMs);
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return dataServerUrl(QStringLiteral("127.0.0.1"), m_server.serverPort(), kCoordUploadPath); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_answered;
};

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class TestFlightUploadReply : public QObject
{
    Q_OBJECT
private slots:
    void readerOutcome_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("state"); // HttpReplyReader::State
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errorPart");
        using S = HttpReplyReader::State;
        QTest::newRow("content length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false << int(S::Complete) << 200 << QByteArray();
        QTest::newRow("chunked with trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=1\r\nok\r\n0\r\nX: y\r\n\r\n")
            << false << int(S::Complete) << 200 << QByteArray();
        QTest::newRow("body to the close")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nsome text") << true << int(S::Complete) << 200 << QByteArray();
        QTest::newRow("bare line feeds")
            << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 0\n\n") << false << int(S::Complete) << 404 << QByteArray();
        QTest::newRow("continue, then the reply")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n") << false
            << int(S::Complete) << 201 << QByteArray();
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << int(S::Complete) << 204
                                    << QByteArray();
        QTest::newRow("body just at the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n") + QByteArray(65536, 'x') << false
            << int(S::Complete) << 200 << QByteArray();
        QTest::newRow("body one byte over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n") + QByteArray(65537, 'x') << false
            << int(S::Failed) << 200 << QByteArray("reply larger than 65536 bytes");
        QTest::newRow("endless body to the close")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(70000, 'x') << false << int(S::Failed) << 200
            << QByteArray("reply larger than");
        QTest::newRow("endless chunks")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + repeated("400\r\n" + QByteArray(1024, 'x') + "\r\n", 70)
            << false << int(S::Failed) << 200 << QByteArray("reply larger than");
        QTest::newRow("endless header") << QByteArray("HTTP/1.1 200 OK\r\n") + repeated("X-Pad: aaaaaaaaaaaaaaaa\r\n", 1000)
                                        << false << int(S::Failed) << 0 << QByteArray("header larger than 16384");
        QTest::newRow("endless header line") << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(20000, 'a') << false
                                             << int(S::Failed) << 0 << QByteArray("header larger than");
        QTest::newRow("endless informational replies")
            << repeated("HTTP/1.1 100 Continue\r\n\r\n", 1000) << false << int(S::Failed) << 0 << QByteArray("header larger than");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << int(S::Failed) << 0
                                  << QByteArray("malformed");
        QTest::newRow("two different lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok") << false << int(S::Failed)
            << 0 << QByteArray("malformed");
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
                                        << int(S::Failed) << 200 << QByteArray("malformed chunked");
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nok") << true << int(S::Failed)
                                   << 200 << QByteArray("cut short");
        QTest::newRow("closed before a byte") << QByteArray() << true << int(S::Failed) << 0 << QByteArray("without a reply");
    }

    // Whole and byte by byte: the reader gives the same outcome however the
    // reply is cut into deliveries.
    void readerOutcome()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closeAfter);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, errorPart);
        for (const int piece : {1 << 30, 1, 7}) {
            HttpReplyReader reader;
            for (int i = 0; i < reply.size() && reader.state() == HttpReplyReader::State::Reading; i += piece)
                reader.feed(reply.constData() + i, qMin(piece, reply.size() - i));
            if (closeAfter)
                reader.closed();
            QCOMPARE(int(reader.state()), state);
            if (status)
                QCOMPARE(reader.status(), status);
            QVERIFY2(reader.error().contains(errorPart), reader.error().constData());
            QVERIFY(reader.bodyBytes() <= HttpReplyReader::kDefaultBodyLimit);
        }
    }

    // Replies as a server may send them, through the uploader's socket: what
    // counts as an answer, and that everything else ends as a failure within the
    // deadline. "ends" only asks for an end in time, whatever its verdict.
    void replyOutcome_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QString>("expect"); // "ok", "fail" plus a part of the reason, or "ends"
        QTest::newRow("content length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false
                                        << "ok";
        QTest::newRow("chunked with trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=1\r\nok\r\n0\r\nX: y\r\n\r\n")
            << false << "ok";
        QTest::newRow("body to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nsome text") << true << "ok";
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 0\n\n") << false
                                         << "fail HTTP status 404";
        QTest::newRow("continue, then the reply")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n") << false
            << "ok";
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << "ok";
        QTest::newRow("body just at the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n") + QByteArray(65536, 'x') << false << "ok";
        QTest::newRow("body one byte over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n") + QByteArray(65537, 'x') << false
            << "fail reply larger than 65536 bytes";
        QTest::newRow("long body to the close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(70000, 'x') << true
                                                << "fail reply larger than 65536 bytes";
        QTest::newRow("long chunked body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + repeated("400\r\n" + QByteArray(1024, 'x') + "\r\n", 70)
            << false << "fail reply larger than 65536 bytes";
        QTest::newRow("header cut by the close") << QByteArray("HTTP/1.1 200 OK\r\n") + repeated("X-Pad: aaaaaaaaaaaaaaaa\r\n", 1000)
                                                 << true << "fail header larger than";
        QTest::newRow("many informational replies") << repeated("HTTP/1.1 100 Continue\r\n\r\n", 1000) << false << "fail header larger than";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << "fail malformed";
        QTest::newRow("two different lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok") << false << "fail malformed";
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
                                        << "fail malformed chunked";
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nok") << true << "fail cut short";
        QTest::newRow("closed before a byte") << QByteArray() << true << "fail without a reply";
        QTest::newRow("compressed, too long")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 70000\r\n\r\n") + QByteArray(70000, 'x')
            << false << "fail reply larger than 65536 bytes";
    }

    void replyOutcome()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closeAfter);
        QFETCH(QString, expect);
        constexpr int kDeadlineMs = 3000;
        HostileServer server;
        server.head = reply;
        server.closeAfterHead = closeAfter;
        UploaderInThread up;
        up.uploader->setReplyTimeout(kDeadlineMs);
        QElapsedTimer clock;
        clock.start();
        up.uploader->postForm(server.url(), {{QStringLiteral("content"), QStringLiteral("0.00\t1.00\n")}});
        QTRY_VERIFY2_WITH_TIMEOUT(up.failures.size() + up.successes == 1, "the upload never ended", kDeadlineMs + 5000);
        QVERIFY2(clock.elapsed() < kDeadlineMs + 3000, qPrintable(QString::number(clock.elapsed())));
        const QString reason = up.failures.value(0);
        if (expect == QLatin1String("ok")) {
            QVERIFY2(up.successes == 1, qPrintable(reason));
        } else if (expect.startsWith(QLatin1String("fail"))) {
            QCOMPARE(up.successes, 0);
            QVERIFY2(reason.contains(expect.mid(5)), qPrintable(reason));
        }
        QVERIFY(up.outcomeOnMyThread);
        QCOMPARE(up.uploader->openCount(), 0);
    }

    void hostileServerEndsTheUpload_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("repeat");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("endless chunked body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("4000\r\n" + QByteArray(0x4000, 'x') + "\r\n") << 1 << 20000 << "reply larger than 65536 bytes";
        QTest::newRow("endless header") << QByteArray("HTTP/1.1 200 OK\r\n") << repeated("X-Pad: 0123456789abcdef\r\n", 400)
                                        << 1 << 20000 << "header larger than 16384 bytes";
        // A byte now and then: nothing ever exceeds a limit, only the deadline
        // from the request's start can end it.
        QTest::newRow("header trickle") << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X") << 20 << 1500 << "no answer";
        QTest::newRow("body trickle") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << QByteArray("x")
                                      << 20 << 1500 << "no answer";
    }

    void hostileServerEndsTheUpload()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, repeat);
        QFETCH(int, intervalMs);
        QFETCH(int, deadlineMs);
        QFETCH(QString, reasonPart);
        HostileServer server;
        server.head = head;
        server.repeat = repeat;
        server.intervalMs = intervalMs;
        UploaderInThread up;
        up.uploader->setReplyTimeout(deadlineMs);
        QElapsedTimer clock;
        clock.start();
        up.uploader->postForm(server.url(), {{QStringLiteral("content"), QStringLiteral("0.00\t1.00\n")}});
        QTRY_VERIFY2_WITH_TIMEOUT(!up.failures.isEmpty(), "the upload never ended", 25000);
        QVERIFY2(up.failures.first().contains(reasonPart), qPrintable(up.failures.first()));
        QCOMPARE(up.successes, 0);
        QVERIFY2(up.outcomeOnMyThread, "the outcome was not delivered on the window's thread");
        if (reasonPart == QLatin1String("no answer")) {
            // Ended at its deadline although bytes kept arriving.
            QVERIFY2(clock.elapsed() < deadlineMs + 3000, qPrintable(QString::number(clock.elapsed())));
            const qint64 sentAtEnd = server.sent;
            QTest::qWait(200);
            // Open, it would take a write every interval (ten in 200 ms).
            QVERIFY2(server.sent - sentAtEnd < 5 * repeat.size(), "the connection stayed open after the deadline");
        }
        QCOMPARE(server.requests, 1);
    }

    // The request on the wire, as the data server's script parses it.
    void requestOnTheWire()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        UploaderInThread up;
        up.uploader->postForm(dataServerUrl(QStringLiteral("127.0.0.1"), server.serverPort(), kCoordUploadPath),
                              {{QStringLiteral("content"), QStringLiteral("+59.97 a")}});
        QVERIFY2(server.waitForNewConnection(10000), "no connection from the uploader");
        QTcpSocket *socket = server.nextPendingConnection();
        QByteArray request;
        QTRY_VERIFY2_WITH_TIMEOUT((request += socket->readAll()).endsWith("content=%2B59.97%20a"),
                                  request.constData(), 10000);
        const QString port = QString::number(server.serverPort());
        QCOMPARE(request, ("POST /sonde/upc2.php HTTP/1.1\r\nHost: 127.0.0.1:" + port.toLatin1()
                           + "\r\nUser-Agent: RequestManager 1.0\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 20\r\n"
                             "Connection: close\r\n\r\ncontent=%2B59.97%20a"));
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(up.successes, 1, 10000);
        QVERIFY(up.outcomeOnMyThread);
    }
};

WEXA_TEST_MAIN(TestFlightUploadReply)
#include "tst_flight_upload_reply.moc"
