// The service link against a FakeService: connecting and reconnecting on the
// 2 s tick, the integrity gate, label colours, the journal lines and the exact
// bytes sent and delivered.
#include "app/app_paths.h"
#include "app/event_log.h"
#include "app/platform.h"
#include "fake_service.h"
#include "net/client.h"
#include "test_station.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// Enough for the first tick (2 s, coarse) plus the connection itself.
constexpr int kTickWaitMs = 3000;

// Not the station's own ports: a station run by another test on this machine
// keeps connecting to those and would take the fake service's connection.
// Below the ephemeral range, so that a refused attempt cannot end connected
// to itself.
constexpr quint16 kAnglePort = 24243;
constexpr quint16 kDrivePort = 24244;
constexpr quint16 kRangePort = 24300;
constexpr quint16 kTelemetryPort = 25050;

QString styleOf(const QLabel &label)
{
    return label.styleSheet();
}

} // namespace

class TestNetClient : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;

    // Texts of the journal lines written after `offset` bytes, without their time stamps.
    static QList<QByteArray> logTextsSince(int offset)
    {
        QList<QByteArray> texts;
        const QList<QByteArray> lines = eventLogText().mid(offset).split('\n');
        for (const QByteArray &line : lines) {
            const int sep = line.indexOf(":\t");
            if (sep >= 0)
                texts << line.mid(sep + 2);
        }
        return texts;
    }
    static int logSize() { return eventLogText().size(); }

    static QString servicePath(const char *name)
    {
        return servicesDirectory() + platform::executableFileName(QString::fromLatin1(name));
    }

    // Waits for the link's first tick to connect it to `service`.
    static bool connectLink(Client &client, FakeService &service)
    {
        return QTest::qWaitFor([&] { return client.connected && service.hasConnection(); }, kTickWaitMs);
    }

    // The link's socket is its Qt child; once it has signalled readyRead the
    // link's own slot, connected first, has already consumed the bytes.
    static bool waitUntilConsumed(Client &client, QSignalSpy &readySpy)
    {
        auto *socket = client.findChild<QTcpSocket *>();
        return socket && QTest::qWaitFor([&] { return readySpy.count() > 0 && socket->bytesAvailable() == 0; }, 5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(archive.isValid());
        startEventLogIn(archive.path());
    }

    void connectsAtTheFirstTickAfterTheServiceAppears_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("serviceFirst");
        QTest::newRow("angle link, service already up") << QByteArray("MPC") << int(kAnglePort) << true;
        QTest::newRow("range link, service appears after a refused attempt") << QByteArray("Distance") << int(kRangePort) << false;
        QTest::newRow("drive link, service appears after a refused attempt") << QByteArray("Motor") << int(kDrivePort) << false;
        QTest::newRow("telemetry link, service already up") << QByteArray("Telemetry") << int(kTelemetryPort) << true;
    }
    void connectsAtTheFirstTickAfterTheServiceAppears()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, port);
        QFETCH(bool, serviceFirst);

        FakeService service{quint16(port)};
        if (serviceFirst)
            QVERIFY(service.start());
        const int offset = logSize();
        Client client(QStringLiteral("localhost"), quint16(port), name.constData());
        QCOMPARE(client.name(), name.constData());
        QLabel label;
        client.setStatusLabel(&label);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::redStyle()));
        QSignalSpy connectedSpy(&client, &Client::clientConnected);

        // Nothing is attempted before the first tick.
        QCOMPARE(client.findChild<QTcpSocket *>()->state(), QAbstractSocket::UnconnectedState);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(service.acceptedCount(), 0);
        QVERIFY(!client.connected);

        if (!serviceFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(logTextsSince(offset).contains("Server not found... "), kTickWaitMs);
            QVERIFY(!client.connected);
            QCOMPARE(styleOf(label), QString::fromLatin1(Client::redStyle()));
            QVERIFY(service.start());
        }
        QTRY_VERIFY_WITH_TIMEOUT(client.connected, kTickWaitMs);
        QVERIFY(client.isConnected());
        QCOMPARE(connectedSpy.count(), 1);
        QCOMPARE(service.acceptedCount(), 1);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::greenStyle()));
        QVERIFY(logTextsSince(offset).contains(name + " : Connected to server... "));
    }

    void reconnectsAfterTheServiceGoesAway_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("connection dropped, service still listening") << false;
        QTest::newRow("service stopped, then started again") << true;
    }
    void reconnectsAfterTheServiceGoesAway()
    {
        QFETCH(bool, restart);

        FakeService service(kAnglePort);
        QVERIFY(service.start());
        Client client(QStringLiteral("localhost"), kAnglePort, "MPC");
        QLabel label;
        client.setStatusLabel(&label);
        QSignalSpy connectedSpy(&client, &Client::clientConnected);
        QVERIFY(connectLink(client, service));

        const int offset = logSize();
        if (restart)
            service.refuse();
        else
            service.dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!client.connected, 5000);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::redStyle()));
        QVERIFY(logTextsSince(offset).contains("MPC : Connection closed by the server... "));

        if (restart) {
            QTRY_VERIFY_WITH_TIMEOUT(logTextsSince(offset).contains("Server not found... "), kTickWaitMs);
            QVERIFY(service.start());
        }
        QTRY_VERIFY_WITH_TIMEOUT(client.connected && service.hasConnection(), kTickWaitMs);
        QCOMPARE(connectedSpy.count(), 2);
        QCOMPARE(service.acceptedCount(), 2);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::greenStyle()));
    }

    void journalLinesOfFailures_data()
    {
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QList<QByteArray>>("expected");
        // Each refused attempt writes the same pair, tick after tick.
        QTest::newRow("nothing listens on the port")
            << false
            << QList<QByteArray>{"Motor : ", "Server not found... ", "Motor : ", "Server not found... "};
        // The socket reports the peer's close as error 1 before disconnecting.
        QTest::newRow("service drops the connection")
            << true
            << QList<QByteArray>{"Motor : ", "Error number 1 occurred... ", "Motor : Connection closed by the server... "};
    }
    void journalLinesOfFailures()
    {
        QFETCH(bool, serviceUp);
        QFETCH(QList<QByteArray>, expected);

        FakeService service(kDrivePort);
        Client client(QStringLiteral("localhost"), kDrivePort, "Motor");
        if (serviceUp) {
            QVERIFY(service.start());
            QVERIFY(connectLink(client, service));
        }
        const int offset = logSize();
        if (serviceUp)
            service.dropConnection();
        // Two refused attempts need two ticks.
        QTRY_VERIFY_WITH_TIMEOUT(logTextsSince(offset).size() >= expected.size(), 2 * kTickWaitMs);
        QCOMPARE(logTextsSince(offset).mid(0, expected.size()), expected);
        QVERIFY(!client.connected);
    }

    void localCloseReportsAndReconnects_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::newRow("nothing left to send") << QString();
        // The socket stays closing until the bytes are out; the close must
        // still complete and the bytes must arrive.
        QTest::newRow("a reply still being written") << QStringLiteral("0123456789ABCDEFGHIJ");
    }
    void localCloseReportsAndReconnects()
    {
        QFETCH(QString, pending);

        FakeService service(kAnglePort);
        QVERIFY(service.start());
        Client client(QStringLiteral("localhost"), kAnglePort, "MPC");
        QLabel label;
        client.setStatusLabel(&label);
        QVERIFY(connectLink(client, service));

        const int offset = logSize();
        if (!pending.isEmpty())
            client.sendMessage(pending);
        client.CloseConnection();
        QTRY_VERIFY_WITH_TIMEOUT(logTextsSince(offset).contains("MPC : Connection closed... "), 5000);
        QVERIFY(!client.connected);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::redStyle()));
        if (!pending.isEmpty())
            QVERIFY(service.waitForReceived(pending.size() + 1));
        QCOMPARE(service.received(), pending.isEmpty() ? QByteArray() : pending.toLatin1() + '\n');

        QTRY_VERIFY2_WITH_TIMEOUT(client.connected && service.acceptedCount() == 2,
                                  logTextsSince(offset).join('|').constData(), kTickWaitMs);
    }

    void integrityGate_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("never checked") << QString() << true;
        QTest::newRow("executable missing") << QStringLiteral("missing") << true;
        QTest::newRow("executable altered after installation") << QStringLiteral("altered") << true;
        QTest::newRow("executable intact") << QStringLiteral("intact") << false;
        QTest::newRow("intact, then a failing check") << QStringLiteral("intact,missing") << true;
        QTest::newRow("failing, then a passing check") << QStringLiteral("altered,intact") << false;
    }
    void integrityGate()
    {
        QFETCH(QString, check);
        QFETCH(bool, blocked);

        TestStation station;
        station.writeDefaultStation();
        station.activate();
        station.addService(QStringLiteral("distance.exe"), "#!/bin/sh\nexit 1\n"); // not what the manifest says

        FakeService service(kRangePort);
        QVERIFY(service.start());
        Client client(QStringLiteral("localhost"), kRangePort, "Distance");
        QVERIFY(client.blocked);
        QLabel label;
        client.setStatusLabel(&label);
        QSignalSpy connectedSpy(&client, &Client::clientConnected);
        QList<QByteArray> deliveries;
        connect(&client, &Client::receiveData, this, [&] {
            int length = -1;
            const char *data = client.receivedData(length);
            deliveries << QByteArray(data, length);
        });

        const QHash<QString, QString> paths{{QStringLiteral("missing"), servicePath("absent.exe")},
                                            {QStringLiteral("altered"), servicePath("distance.exe")},
                                            {QStringLiteral("intact"), servicePath("anglesvc.exe")}};
        QString lastCheck;
        for (const QString &step : check.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            client.checkServiceFile(paths.value(step));
            lastCheck = step;
        }
        QCOMPARE(client.blocked, blocked);
        if (!lastCheck.isEmpty())
            QCOMPARE(styleOf(label), QString::fromLatin1(blocked ? Client::redStyle() : Client::greenStyle()));

        // Blocked or not, the link connects, turns green and says so.
        QVERIFY(connectLink(client, service));
        QCOMPARE(connectedSpy.count(), 1);
        QCOMPARE(styleOf(label), QString::fromLatin1(Client::greenStyle()));

        QSignalSpy readySpy(client.findChild<QTcpSocket *>(), &QIODevice::readyRead);
        QVERIFY(service.send("FIRST"));
        QVERIFY(waitUntilConsumed(client, readySpy));
        if (!blocked) {
            QCOMPARE(deliveries, QList<QByteArray>{"FIRST"});
            return;
        }
        QVERIFY(deliveries.isEmpty());

        // What was dropped stays dropped: after a passing check only new bytes arrive.
        client.checkServiceFile(paths.value(QStringLiteral("intact")));
        QVERIFY(!client.blocked);
        QVERIFY(service.send("SECOND"));
        QTRY_VERIFY_WITH_TIMEOUT(!deliveries.isEmpty(), 5000);
        QCOMPARE(deliveries, QList<QByteArray>{"SECOND"});
    }

    void staleColours_data()
    {
        QTest::addColumn<bool>("passCheck");
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<QList<bool>>("calls");
        QTest::addColumn<QString>("expected");
        const QString red = QString::fromLatin1(Client::redStyle());
        const QString green = QString::fromLatin1(Client::greenStyle());
        const QString yellow = QString::fromLatin1(Client::yellowStyle());
        QTest::newRow("connected, service quiet") << true << true << QList<bool>{true} << yellow;
        QTest::newRow("connected, quiet then alive again") << true << true << QList<bool>{true, false} << green;
        QTest::newRow("blocked link keeps its colour") << false << true << QList<bool>{true} << green;
        // Yellow would hide that the link is down.
        QTest::newRow("link down stays red when quiet") << true << false << QList<bool>{true} << red;
        QTest::newRow("blocked link down stays red") << false << false << QList<bool>{true} << red;
    }
    void staleColours()
    {
        QFETCH(bool, passCheck);
        QFETCH(bool, connectFirst);
        QFETCH(QList<bool>, calls);
        QFETCH(QString, expected);

        TestStation station;
        station.writeDefaultStation();
        station.activate();
        FakeService service(kAnglePort);
        Client client(QStringLiteral("localhost"), kAnglePort, "MPC");
        QLabel label;
        client.setStatusLabel(&label);
        if (passCheck)
            client.checkServiceFile(servicePath("anglesvc.exe"));
        if (connectFirst) {
            QVERIFY(service.start());
            QVERIFY(connectLink(client, service));
        } else {
            // An unchecked-yet-passing link is painted green by the check; let
            // the refused attempt paint it red as the link really is.
            QTRY_VERIFY_WITH_TIMEOUT(styleOf(label) == QString::fromLatin1(Client::redStyle()), kTickWaitMs);
        }
        for (bool value : calls)
            client.setStale(value);
        QCOMPARE(client.stale, calls.last());
        QCOMPARE(styleOf(label), expected);
    }

    void sendMessageWritesTheTextAndALineFeed_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one angle-service reply") << QStringList{QStringLiteral("0004+0012014800000D1")}
                                                 << QByteArray("0004+0012014800000D1\n");
        QTest::newRow("empty text") << QStringList{QString()} << QByteArray("\n");
        QTest::newRow("text with its own line feed") << QStringList{QStringLiteral("R\n")} << QByteArray("R\n\n");
        QTest::newRow("several in a row, no framing added")
            << QStringList{QStringLiteral("S"), QStringLiteral("L"), QStringLiteral("W 60 0")}
            << QByteArray("S\nL\nW 60 0\n");
    }
    void sendMessageWritesTheTextAndALineFeed()
    {
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, expected);

        FakeService service(kDrivePort);
        QVERIFY(service.start());
        Client client(QStringLiteral("localhost"), kDrivePort, "Motor");
        QVERIFY(connectLink(client, service));
        for (const QString &text : texts)
            client.sendMessage(text);
        QVERIFY(service.waitForReceived(expected.size()));
        QCOMPARE(service.received(), expected);
    }

    void sendMessageWithoutServiceIsDroppedSilently()
    {
        FakeService service(kDrivePort);
        Client client(QStringLiteral("localhost"), kDrivePort, "Motor");
        const int offset = logSize();
        client.sendMessage(QStringLiteral("LOST"));
        QCOMPARE(logSize(), offset);

        QVERIFY(service.start());
        QVERIFY(connectLink(client, service));
        client.sendMessage(QStringLiteral("KEPT"));
        QVERIFY(service.waitForReceived(5));
        QCOMPARE(service.received(), QByteArray("KEPT\n"));
    }

    void deliveriesCarryTheBytesAsTheyCame_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("oneDelivery");
        // No framing: two messages that arrive together are one delivery.
        QTest::newRow("two messages arriving together") << QByteArray("AAAA\nBBBB\n") << true;
        QTest::newRow("binary with zero bytes") << FakeService::garbage(1606, 7) << false;
    }
    void deliveriesCarryTheBytesAsTheyCame()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, oneDelivery);

        TestStation station;
        station.writeDefaultStation();
        station.activate();
        FakeService service(kTelemetryPort);
        QVERIFY(service.start());
        Client client(QStringLiteral("localhost"), kTelemetryPort, "Telemetry");
        client.checkServiceFile(servicePath("tlmdecoder.exe"));
        QVERIFY(!client.blocked);
        QList<QByteArray> deliveries;
        bool terminated = true;
        connect(&client, &Client::receiveData, this, [&] {
            int length = -1;
            const char *data = client.receivedData(length);
            terminated = terminated && data && data[length] == '\0';
            deliveries << QByteArray(data, length);
        });

        // A readyRead on a socket that is not open, or with nothing to read, is no delivery.
        client.SocketReadyRead();
        QVERIFY(connectLink(client, service));
        client.SocketReadyRead();
        QVERIFY(deliveries.isEmpty());

        QVERIFY(service.send(payload));
        QTRY_VERIFY_WITH_TIMEOUT(deliveries.join().size() == payload.size(), 5000);
        QCOMPARE(deliveries.join(), payload);
        if (oneDelivery)
            QCOMPARE(deliveries.size(), 1);
        QVERIFY(terminated);
        // Outside the emission there is no delivery in progress.
        int length = -1;
        client.receivedData(length);
        QCOMPARE(length, 0);
    }
};

WEXA_TEST_MAIN(TestNetClient)
#include "tst_net_client.moc"
