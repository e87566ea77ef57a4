// The local data server: loopback only, silent towards its clients, deaf to
// what they send, a bounded number of them, and the one error box when its
// port is taken. The station's own port is left alone:
// a station run by another test on this machine may hold it.
#include "net/simple_server.h"
#include "test_station.h"

#include <QAbstractButton>
#include <QHostAddress>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace {
constexpr quint16 kTestPort = 24245;
}

class TestNetSimpleServer : public QObject
{
    Q_OBJECT

    static QHostAddress externalAddress()
    {
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
                return address;
        }
        return QHostAddress();
    }

private slots:
    void acceptsOnlyOnTheLoopbackAndSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << false;
        QTest::newRow("this host's network address") << QStringLiteral("external") << false;
    }
    void acceptsOnlyOnTheLoopbackAndSendsNothing()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);

        QHostAddress target(address);
        if (address == QLatin1String("external")) {
            target = externalAddress();
            if (target.isNull())
                QSKIP("this host has no network address besides the loopback");
        }

        QList<_coord_item> coords{{0.0f, 150.0f, 2.09f, 0.03f}};
        SimpleServer server(&coords, kTestPort, nullptr);
        QVERIFY(server.isListening());
        QCOMPARE(server.serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
        QCOMPARE(server.serverPort(), kTestPort);
        QCOMPARE(server.coordinates(), &coords);

        QTcpSocket peer;
        peer.connectToHost(target, kTestPort);
        QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QAbstractSocket::ConnectedState
                                     || peer.state() == QAbstractSocket::UnconnectedState,
                                 5000);
        QCOMPARE(peer.state() == QAbstractSocket::ConnectedState, accepted);
        if (!accepted)
            return;

        // The connection is held open: nobody writes to it or closes it.
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == 1, 5000);
        peer.write("anything\n");
        QVERIFY(peer.waitForBytesWritten(5000));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(peer.bytesAvailable(), qint64(0));
        QCOMPARE(peer.state(), QAbstractSocket::ConnectedState);
    }

    // What a client sends is read and dropped as it arrives: the station holds
    // no more than a small buffer per connection, however much comes, and a
    // client that leaves takes its socket with it.
    void whatAClientSendsIsDropped()
    {
        QList<_coord_item> coords;
        SimpleServer server(&coords, 0, nullptr);
        QVERIFY(server.isListening());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY2(peer.waitForConnected(5000), "no connection to the local server");
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == 1, 5000);

        const QByteArray chunk(1 << 20, 'x');
        constexpr int kChunks = 64;
        qint64 largestHeld = 0;
        const auto held = [&server] {
            qint64 bytes = 0;
            for (const QTcpSocket *socket : server.findChildren<QTcpSocket *>())
                bytes += socket->bytesAvailable();
            return bytes;
        };
        for (int i = 0; i < kChunks; ++i) {
            peer.write(chunk);
            // Both ends in this thread: let the server read while the peer writes.
            QDeadlineTimer deadline(10000);
            while (peer.bytesToWrite() > 4 * chunk.size() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                largestHeld = qMax(largestHeld, held());
            }
            QVERIFY2(!deadline.hasExpired(), "the local server stopped reading");
        }
        QTRY_VERIFY2_WITH_TIMEOUT(peer.bytesToWrite() == 0, "the 64 MiB were not all taken", 10000);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            largestHeld = qMax(largestHeld, held());
        }
        QVERIFY2(largestHeld <= SimpleServer::kReadBufferBytes, QByteArray::number(largestHeld).constData());
        QCOMPARE(peer.bytesAvailable(), qint64(0));
        QCOMPARE(peer.state(), QAbstractSocket::ConnectedState);

        peer.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(server.findChildren<QTcpSocket *>().isEmpty(), 5000);
    }

    // Up to the limit connections stay open and get nothing; one beyond it
    // is closed at once; a slot that frees up takes the next client.
    void connectionsBeyondTheLimitAreClosed()
    {
        QList<_coord_item> coords;
        SimpleServer server(&coords, 0, nullptr);
        QVERIFY(server.isListening());
        const int limit = SimpleServer::kMaxConnections;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        const auto connectOne = [&] {
            peers.emplace_back(new QTcpSocket);
            peers.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
            return peers.back().get();
        };
        for (int i = 0; i < limit; ++i)
            QVERIFY2(connectOne()->waitForConnected(5000), "no connection within the limit");
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == limit, 5000);

        QTcpSocket *extra = connectOne();
        QTRY_VERIFY2_WITH_TIMEOUT(extra->state() == QAbstractSocket::UnconnectedState,
                                  "the connection beyond the limit stayed open", 5000);
        QCOMPARE(server.openConnections(), limit);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        for (int i = 0; i < limit; ++i) {
            QCOMPARE(peers[i]->state(), QAbstractSocket::ConnectedState);
            QCOMPARE(peers[i]->bytesAvailable(), qint64(0));
        }

        peers.front()->disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == limit - 1, 5000);
        QTcpSocket *next = connectOne();
        QVERIFY2(next->waitForConnected(5000), "no connection after a slot freed up");
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() == limit, 5000);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(next->state(), QAbstractSocket::ConnectedState);
    }

    void aTakenPortShowsTheErrorBoxOnce()
    {
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        const quint16 port = occupant.serverPort();

        int boxes = 0;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start();

        QList<_coord_item> coords;
        SimpleServer server(&coords, port, nullptr);
        answer.stop();

        QVERIFY(!server.isListening());
        QCOMPARE(boxes, 1);
        QCOMPARE(title, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("Failed to bind to port %1").arg(port));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(server.coordinates(), &coords);
    }
};

WEXA_TEST_MAIN(TestNetSimpleServer)
#include "tst_net_simple_server.moc"
