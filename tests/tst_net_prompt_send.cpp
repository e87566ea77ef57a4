// A line sent on a service link reaches the service at once, before the
// event loop comes round again: a drive letter must not wait behind the
// repaints its angle report asked for.
#include "net/client.h"
#include "test_station.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

class TestNetPromptSend : public QObject
{
    Q_OBJECT

private slots:
    void lineIsOnTheWireWhenSendReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("drive letter") << "w" << QByteArray("w\n");
        QTest::newRow("angle reply") << "  -60 1234148000YNNNn" << QByteArray("  -60 1234148000YNNNn\n");
        QTest::newRow("range window") << "0 1400  123" << QByteArray("0 1400  123\n");
    }
    void lineIsOnTheWireWhenSendReturns()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);

        QTcpServer service;
        QVERIFY(service.listen(QHostAddress::LocalHost, 0));
        Client client(QStringLiteral("127.0.0.1"), service.serverPort(), "Motor");
        QTRY_VERIFY_WITH_TIMEOUT(client.connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(service.hasPendingConnections(), 5000);
        std::unique_ptr<QTcpSocket> peer(service.nextPendingConnection());

        client.sendMessage(text);
        // Waits on the service's socket alone: the link's own event handling
        // does not run here, so only bytes already written can arrive.
        QByteArray got;
        while (got.size() < wire.size() && peer->waitForReadyRead(2000))
            got += peer->readAll();
        QCOMPARE(got, wire);
    }
};

WEXA_TEST_MAIN(TestNetPromptSend)
#include "tst_net_prompt_send.moc"
