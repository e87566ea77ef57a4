// The local data server: loopback only, silent towards its clients, and the
// one error box when its port is taken. The station's own port is left alone:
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

        // The connection is left pending: nobody takes it, writes to it or closes it.
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        peer.write("anything\n");
        QVERIFY(peer.waitForBytesWritten(5000));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(peer.bytesAvailable(), qint64(0));
        QCOMPARE(peer.state(), QAbstractSocket::ConnectedState);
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
