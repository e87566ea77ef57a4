// The telemetry channel of the main window: messages from a FakeService on
// the telemetry port become labels, meteo points and telemetry log lines; the
// main cycle's time-out and pressure step.
#include "app/event_log.h"
#include "net/services.h"
#include "fake_service.h"
#include "net/client.h"
#include "tst_flight_form1_fixture.h"
#include "ui_form1.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

namespace {
constexpr quint16 kTelemetryPort = services::port(services::Link::Telemetry);

// A frequency-format message: kind and two eight-character frequencies.
QByteArray frequencyMessage(char kind, const char *f1 = "01000.00", const char *f2 = "00700.00")
{
    return QByteArray(1, kind) + f1 + f2;
}

int countOf(const QByteArray &text, const QByteArray &what)
{
    return text.count(what);
}
} // namespace

class TestFlightForm1Telemetry : public QObject
{
    Q_OBJECT

    QTemporaryDir logDir;
    HttpReceiver dataServer;

    // Sends each delivery on its own and waits until the window has read it.
    static bool deliver(FakeService &service, Form1 *w, const QList<QByteArray> &deliveries)
    {
        QSignalSpy spy(w->telemetryClient, SIGNAL(receiveData()));
        for (int i = 0; i < deliveries.size(); ++i) {
            if (!service.send(deliveries.at(i)))
                return false;
            if (!QTest::qWaitFor([&] { return spy.count() > i; }, 5000))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase() { startEventLogIn(logDir.path()); }

    // Frequency format in flight: a kind-'1' message re-arms the meteo point,
    // the first kind-'2' after it stores one, a kind 'H' between pairs its
    // humidity; every accepted message leaves a telemetry log line.
    void meteoPointsPerMeasurementCycle_data()
    {
        QTest::addColumn<QByteArray>("kinds");
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("lastHasHumidity");
        QTest::newRow("1 2 2: one point, no humidity") << QByteArray("122") << true << 1 << false;
        QTest::newRow("1 H 2: humidity paired") << QByteArray("1H2") << true << 1 << true;
        QTest::newRow("1 2 H 2: humidity comes too late") << QByteArray("12H2") << true << 1 << false;
        QTest::newRow("two cycles") << QByteArray("12H12") << true << 2 << false;
        QTest::newRow("before launch: none") << QByteArray("1H2") << false << 0 << false;
    }
    void meteoPointsPerMeasurementCycle()
    {
        QFETCH(QByteArray, kinds);
        QFETCH(bool, inFlight);
        QFETCH(int, points);
        QFETCH(bool, lastHasHumidity);

        FakeService telemetry(kTelemetryPort);
        QVERIFY(telemetry.start());
        TestStation station;
        std::unique_ptr<Form1> w = makeFlightWindow(station, flightSettings(dataServer.port()),
                                                    QStringLiteral("MRZ-3AK"), this);
        QVERIFY(telemetry.waitForConnection(5000));
        w->inFlight = inFlight;

        QList<QByteArray> messages;
        for (char kind : kinds)
            messages.append(frequencyMessage(kind));
        QVERIFY(deliver(telemetry, w.get(), messages));

        QCOMPARE(w->flightRecord->meteoList.size(), points);
        if (points > 0) {
            const _meteo_item last = w->flightRecord->meteoList.last();
            QCOMPARE(last.temperature, 0.0f); // these frequencies give a failed conversion
            QCOMPARE(last.humidity == kMissingMeteoValue, !lastHasHumidity);
        }
        // R = 4.5 / 700 * 1000 - 5.6; U = 6.7 + 7.8 R + 8.9 R².
        if (kinds.contains('H')) {
            const double r = static_cast<double>(4.5f / 700.0f * 1000.0f - 5.6f);
            QCOMPARE(w->ui->calcHumLabel->text(), QString::number(6.7 + 7.8 * r + 8.9 * r * r, 'f', 1));
            QCOMPARE(w->ui->humFreqLabel->text(), QStringLiteral("00700.00"));
        }
        QCOMPARE(w->ui->baseFreqLabel->text(), QStringLiteral("01000"));
        QCOMPARE(w->ui->calcTempLabel->text(), QStringLiteral("0.0"));

        // One .tlm line per message: time, reference, kind 1, humidity, kind 2.
        const QList<QByteArray> lines = readAll(w->tlmFilePath).split('\n');
        QCOMPARE(lines.size() - 1, kinds.size());
        const QList<QByteArray> columns = lines.at(lines.size() - 2).split('\t');
        QCOMPARE(columns.size(), 5);
        QCOMPARE(columns.at(1), QByteArray("1000.000"));
        QCOMPARE(columns.at(2), QByteArray("700.000"));
        QCOMPARE(columns.at(3), QByteArray(kinds.contains('H') ? "700.000" : "0.000"));
    }

    // The other two formats through the window, including a token split
    // across two deliveries (the parser state lives in the window).
    void formatsThroughTheWindow_data()
    {
        QTest::addColumn<QString>("sonde");
        QTest::addColumn<QList<QByteArray>>("deliveries");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("humidity");
        QTest::newRow("tagged text")
            << QStringLiteral("AK2-02") << QList<QByteArray>{QByteArray("T1 -12.5x\0H1 45.0x\0", 20)}
            << QStringLiteral("-12.5") << QStringLiteral("45.0");
        QTest::newRow("token stream") << QStringLiteral("I-2012") << QList<QByteArray>{"T1 -12.5 H1 45.0 "}
                                      << QStringLiteral("-12.5") << QStringLiteral("45.0");
        QTest::newRow("token split across deliveries")
            << QStringLiteral("I-2012") << QList<QByteArray>{"T1 -1", "2.5 H1 4", "5.0 "} << QStringLiteral("-12.5")
            << QStringLiteral("45.0");
    }
    void formatsThroughTheWindow()
    {
        QFETCH(QString, sonde);
        QFETCH(QList<QByteArray>, deliveries);
        QFETCH(QString, temperature);
        QFETCH(QString, humidity);

        FakeService telemetry(kTelemetryPort);
        QVERIFY(telemetry.start());
        TestStation station;
        std::unique_ptr<Form1> w = makeFlightWindow(station, flightSettings(dataServer.port()), sonde, this);
        QVERIFY(telemetry.waitForConnection(5000));
        w->inFlight = true;
        QVERIFY(deliver(telemetry, w.get(), deliveries));
        QCOMPARE(w->ui->calcTempLabel->text(), temperature);
        QCOMPARE(w->ui->calcHumLabel->text(), humidity);
        QVERIFY(w->tlm.telemetryAlive);
        QCOMPARE(w->tlm.telemetryAge, 0);
        QCOMPARE(w->flightRecord->meteoList.last().temperature, temperature.toFloat());
        // Only the frequency format writes the telemetry log.
        QVERIFY(readAll(w->tlmFilePath).isEmpty());
    }

    // With no telemetry ever, the labels go to "/////" at the 102nd cycle and
    // nothing is logged; a lost telemetry is logged once per loss.
    void telemetryTimeout_data()
    {
        QTest::addColumn<bool>("aliveFirst");
        QTest::addColumn<int>("quietCycles"); // cycles that leave the labels alone
        QTest::addColumn<int>("logged");
        QTest::newRow("never alive") << false << 101 << 0;
        QTest::newRow("alive, then lost") << true << 200 << 1;
    }
    void telemetryTimeout()
    {
        QFETCH(bool, aliveFirst);
        QFETCH(int, quietCycles);
        QFETCH(int, logged);

        FakeService telemetry(kTelemetryPort);
        TestStation station;
        if (aliveFirst)
            QVERIFY(telemetry.start());
        std::unique_ptr<Form1> w = makeFlightWindow(station, flightSettings(dataServer.port()),
                                                    QStringLiteral("MRZ-3AK"), this);
        if (aliveFirst) {
            QVERIFY(telemetry.waitForConnection(5000));
            QVERIFY(deliver(telemetry, w.get(), {frequencyMessage('H')}));
            telemetry.refuse();
        }
        const QString shown = w->ui->calcHumLabel->text();
        const int logBefore = eventLogText().size();

        for (int cycle = 1; cycle <= quietCycles; ++cycle)
            w->telemetryTimeoutStep();
        QCOMPARE(w->ui->calcHumLabel->text(), shown);
        w->telemetryTimeoutStep();
        for (QLabel *label : {w->ui->calcTempLabel, w->ui->calcHumLabel, w->ui->tempFreqLabel,
                              w->ui->humFreqLabel, w->ui->baseFreqLabel})
            QCOMPARE(label->text(), QStringLiteral("/////"));
        // Still lost 100 cycles later: no second line; the age stays capped.
        for (int cycle = 0; cycle < 100; ++cycle)
            w->telemetryTimeoutStep();
        QCOMPARE(w->tlm.telemetryAge, 290);
        QCOMPARE(countOf(eventLogText().mid(logBefore), "Telemetry timeout"), logged);
        QVERIFY(!w->tlm.telemetryAlive);
    }

    // The pressure step: only valid pressures are shown and kept; the first
    // number below 80 in flight sets pressureBelow80.
    void pressureStep_data()
    {
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("humidity");
        QTest::addColumn<float>("pressurePrev");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("below80");
        QTest::addColumn<float>("pressurePrevAfter");
        // The height equals heightPrev, so the pressure is pressurePrev again.
        QTest::newRow("80 is not below") << true << "1000" << "50.0" << 80.3f << "80" << false << 80.3f;
        QTest::newRow("79 in flight") << true << "1000" << "50.0" << 79.4f << "79" << true << 79.4f;
        QTest::newRow("79 before launch") << false << "1000" << "50.0" << 79.4f << "79" << false << 79.4f;
        QTest::newRow("no humidity label: last humidity") << true << "1000" << "/////" << 500.0f << "500" << false
                                                          << 500.0f;
        QTest::newRow("out of range") << true << "1000" << "50.0" << 2500.0f << "//////" << false << 2500.0f;
        QTest::newRow("height not a number") << true << "//////" << "50.0" << 79.4f << "unchanged" << false
                                             << 79.4f;
    }
    void pressureStep()
    {
        QFETCH(bool, inFlight);
        QFETCH(QString, height);
        QFETCH(QString, humidity);
        QFETCH(float, pressurePrev);
        QFETCH(QString, label);
        QFETCH(bool, below80);
        QFETCH(float, pressurePrevAfter);

        TestStation station;
        std::unique_ptr<Form1> w = makeFlightWindow(station, flightSettings(dataServer.port()),
                                                    QStringLiteral("MRZ-3AK"), this);
        Ui::Form1 *ui = w->ui;
        w->inFlight = inFlight;
        w->pressureBelow80 = false;
        w->tlm.lastHumidity = 40.0f;
        ui->textLabel4_4_4->setText(QStringLiteral("unchanged"));
        ui->textLabel4_4->setText(height);
        ui->calcTempLabel->setText(QStringLiteral("-10.0"));
        ui->calcHumLabel->setText(humidity);
        w->pressurePrev = pressurePrev;
        w->heightPrev = 1000.0f;

        w->pressureStep();
        QCOMPARE(ui->textLabel4_4_4->text(), label);
        QCOMPARE(w->pressureBelow80, below80);
        QVERIFY(std::fabs(w->pressurePrev - pressurePrevAfter) < 0.01f);
        QCOMPARE(w->heightPrev, 1000.0f);
        // Set once: a later step keeps it, whatever it shows.
        if (below80) {
            w->pressurePrev = 500.0f;
            w->pressureStep();
            QCOMPARE(ui->textLabel4_4_4->text(), QStringLiteral("500"));
            QVERIFY(w->pressureBelow80);
        }
    }
};

WEXA_TEST_MAIN(TestFlightForm1Telemetry)
#include "tst_flight_form1_telemetry.moc"
