#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTextStream>
#include <QWidget>

class QTcpSocket;
class QTimerEvent;

// The TCP link to one local service program. Never shown: it is a widget only
// for its signals, slots and timer. It keeps reconnecting every 2 s while not
// connected, hands every batch of received bytes to its owner through
// receiveData(), and shows its state on a status label (red, green, yellow).
// Until the service's executable has passed the installation integrity check
// everything received is dropped.
class Client : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kReconnectIntervalMs = 2000;

    Client(const QString &host, quint16 port, const char *name);
    ~Client() override;

    // Attaches the label coloured with the link state (may be null); paints it red.
    void setStatusLabel(QLabel *label);
    // Runs the integrity check on the service executable: a pass lets data
    // through and paints the label green, a failure blocks it and paints red.
    void checkServiceFile(const QString &path);
    // Writes `text` + "\n" if the socket is open; otherwise drops it silently.
    void sendMessage(const QString &text);
    // The delivery in progress: start of its bytes (zero-terminated) and its
    // length. Only meaningful inside a slot connected to receiveData().
    const char *receivedData(int &length) const;
    // The owner marks the service quiet (yellow) or alive again (green).
    void setStale(bool value);

    const char *name() const { return linkName; }
    // Lets an owner that connects its slots after the link came up give the
    // connection its handling once.
    bool isConnected() const { return connected; }
    QString hostName() const { return host; }
    quint16 portNumber() const { return port; }

    // Deliveries handed to the owner, and the milliseconds since the last
    // one (-1 before the first): the health panel's message rate and age.
    quint64 deliveryCount() const { return deliveries; }
    qint64 msSinceLastDelivery() const { return lastDelivery.isValid() ? lastDelivery.elapsed() : -1; }

    static const char *redStyle() { return "QLabel { background-color : red; }"; }
    static const char *greenStyle() { return "QLabel { background-color : green; }"; }
    static const char *yellowStyle() { return "QLabel { background-color : yellow; }"; }

    // Read directly by the owner.
    bool connected = false;
    bool blocked = true;
    bool stale = false;

signals:
    void receiveData();
    void clientConnected();

public slots:
    void CloseConnection();
    void SocketReadyRead();
    void SocketConnected();
    void SocketConnectionClosed();
    void SocketClosed();
    void SocketError();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void paintLabel(const char *style);
    int reconnectTimerId = 0;

    const char *linkName = "";
    int dataLength = 0;
    QPointer<QLabel> statusLabel; // not owned; may die before the link at shutdown
    const char *dataPointer = nullptr;
    QString host;
    quint16 port = 0;
    QTcpSocket *socket = nullptr;

    // Reused for every delivery so that the ~20 reports a second do not
    // allocate; resizing keeps the capacity and the terminating zero.
    QByteArray receiveBuffer;
    QTextStream sendStream;
    QMetaObject::Connection closingConnection;
    quint64 deliveries = 0;
    QElapsedTimer lastDelivery;
};
