#pragma once
// One service port of the simulator: listens on the loopback addresses,
// keeps a single station connection (a new one replaces the old) and splits
// what the station sends into lines.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class ServiceRecording;

class ServicePort : public QObject {
    Q_OBJECT
public:
    ServicePort(const char *name, quint16 port, QObject *parent = nullptr);

    // False when the port cannot be bound on 127.0.0.1.
    bool listen(QString *error);
    bool isConnected() const;
    void send(const QByteArray &message);
    void send(const char *data, qint64 size);
    // Hands what is still queued for the station to the system, waiting at
    // most `timeoutMs` (at a stop: a socket deleted with bytes queued drops
    // them, and the station would miss the last messages sent).
    void finishSending(int timeoutMs);
    // Hand over every byte as it arrives instead of whole lines (the drive
    // letters act at once).
    void setByteMode(bool on) { byteMode_ = on; }
    // Everything sent to the station is also noted there (may be null).
    void setRecording(ServiceRecording *recording) { recording_ = recording; }
    const char *name() const { return name_; }
    quint16 port() const { return port_; }
    int rejected() const { return rejected_; }
    // Called by the owner for each line it could not use; reports the first
    // few and then every hundredth, so a broken peer does not flood stderr.
    void reportRejected(const QByteArray &line);

signals:
    void stationConnected();
    void lineReceived(const QByteArray &line);
    void bytesReceived(const QByteArray &bytes);

private slots:
    void acceptConnection();
    void readStation();
    void dropStation();

private:
    // A line longer than this without a line end is not something the
    // station sends; it is discarded.
    static constexpr int kMaxLine = 4096;

    const char *name_;
    quint16 port_;
    QTcpServer server4_;
    QTcpServer server6_;
    QPointer<QTcpSocket> station_;
    QByteArray pending_;
    int rejected_ = 0;
    bool byteMode_ = false;
    ServiceRecording *recording_ = nullptr;
};
