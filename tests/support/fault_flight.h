#pragma once

#include "app/form1.h"
#include "net/services.h"
#include "fake_service.h"
#include "http_receiver.h"
#include "test_station.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class QTcpSocket;

// The station in this process against stand-ins of its four services on the
// fixed ports, fed at the nominal rates from timers of this event loop: an
// angle report every 50 ms, a range message every 100 ms (each runs the main
// cycle), a telemetry message every 333 ms (kinds 1, H, 2: one measurement
// per second). Every message is valid; a test breaks one service at a time.
class FaultFlight : public QObject
{
public:
    enum Service { Angle, Range, Drive, Telemetry };
    static constexpr int kServiceCount = 4;

    FaultFlight();
    ~FaultFlight() override;

    TestStation station;
    HttpReceiver dataServer;
    FakeService angle{services::port(services::Link::Angle)}, range{services::port(services::Link::Range)},
        drive{services::port(services::Link::Drive)}, telemetry{services::port(services::Link::Telemetry)};
    std::unique_ptr<Form1> w;
    QString failure;

    FakeService &service(Service s);
    // The station's link to `s`.
    Client *client(Service s) const;
    static const char *serviceName(Service s);

    // The test station's settings with the data server at `dataServerPort`,
    // an invertible calibration, coordinate lines without lock, and `edits`.
    static QByteArray settingsXml(quint16 dataServerPort, const QList<QPair<QByteArray, QByteArray>> &edits = {});

    // Lays out the station (with `edits` applied to the test settings: the
    // data server's port, an invertible calibration and coordinate lines
    // without lock are already set), starts the stand-ins, the journal in
    // `journalDir` (the archive directory when empty, as at a real station),
    // builds the window and waits until all four links are up.
    bool build(const QList<QPair<QByteArray, QByteArray>> &edits = {}, const QString &journalDir = QString());

    // Only the stand-ins and their feeding, for a station that runs as a
    // separate process; true when all four listen.
    bool startServicesOnly();

    // Starts and stops the feeding timers.
    void startFeeding();
    void stopFeeding();
    // Stops feeding one service (the others go on), and resumes it.
    void pauseFeeding(Service s, bool paused);

    // Where the visible, enabled button `objectName` sits in the window (its
    // centre, in window coordinates): found on a window built here with
    // these settings, size and fonts, as the station program shows it.
    // False, with `failure` said, when there is no such button.
    static bool buttonCentre(const QString &objectName, QPoint &centre, QString &failure);

    // Presses the start button; true when the flight runs.
    bool launch();

    // Main cycles (range messages accepted) since the window was built.
    int cycles() const { return m_cycles; }
    // Range values sent so far; the latest is rangeSent().
    int rangeSent() const { return m_rangeValue; }

    bool linksUp() const;

    // Flight times (first column) of the coordinate file's lines.
    QList<double> coordinateTimes() const;

    // Spins the event loop until `condition` holds or `timeoutMs` passed.
    template <typename Condition>
    static bool waitFor(Condition condition, int timeoutMs)
    {
        return waitUntil(condition, timeoutMs);
    }
    // Spins the event loop for `ms`.
    static void run(int ms);

    // Lines of `text` that contain `needle`.
    static int countLines(const QByteArray &text, const QByteArray &needle);

private:
    void sendAngle();
    void sendRange();
    void sendTelemetry();

    QTimer m_angleTimer, m_rangeTimer, m_telemetryTimer;
    bool m_paused[kServiceCount] = {false, false, false, false};
    int m_cycles = 0;
    int m_rangeValue = 1000;
    int m_telemetryIndex = 0;
};

// Resident memory of this process in bytes (0 when unknown).
qint64 residentBytes();

// Watches this thread's event loop: a timer every `periodMs` records the
// longest gap between two of its ticks, which is how long the loop was
// held up at worst.
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(int periodMs = 20);
    void reset();
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
