// WEXA_E2E WEXA_USES_SERVICE_PORTS
// A flight during which one service at a time goes away (its stand-in stops
// listening and drops the link, as a killed service program does) or falls
// quiet, and comes back: the link is back within one reconnect period, the
// angle service's silence is warned about once and shown as the rules say,
// and the coordinate lines of the archive go on. A range service that sends
// no numbers, or nothing, is told in the journal.
#include "app/event_log.h"
#include "fault_flight.h"
#include "flight/range_message.h"
#include "net/client.h"
#include "ui_form1.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {
const QByteArray kSilenceWarning = " Micro PC connection timeout!";
// The links retry every 2 s on a coarse timer (up to 5 % late); the event
// loop adds a little more.
constexpr int kReconnectLimitMs = Client::kReconnectIntervalMs + 250;
// Long enough for the silence rule (more than 10 main cycles without an
// angle report) and short of its repetition (111 more cycles).
constexpr int kOutageMs = 2500;
constexpr int kFlightBeforeMs = 2200;
constexpr int kFlightAfterMs = 2500;

QLabel *statusLabelOf(Ui::Form1 *ui, FaultFlight::Service s)
{
    switch (s) {
    case FaultFlight::Angle: return ui->upperSystemLabel;
    case FaultFlight::Range: return ui->distanceSystemLabel;
    case FaultFlight::Drive: return ui->motorSystemLabel;
    case FaultFlight::Telemetry: break;
    }
    return ui->telemetrySystemLabel;
}
} // namespace

class TestE2EFaultsServices : public QObject
{
    Q_OBJECT

private slots:
    void serviceLostAndBack_data()
    {
        QTest::addColumn<int>("service");
        // true: the service program is gone; false: it keeps the link and
        // sends nothing.
        QTest::addColumn<bool>("killed");
        // Label colour during the outage.
        QTest::addColumn<QString>("outageStyle");
        QTest::addColumn<int>("silenceWarnings");
        // Main cycles go on during the outage (only range messages run them).
        QTest::addColumn<bool>("cyclesDuringOutage");

        const QString red = QString::fromLatin1(Client::redStyle());
        const QString yellow = QString::fromLatin1(Client::yellowStyle());
        // A link that is down stays red even when the silence rule fires.
        QTest::newRow("angle service killed") << int(FaultFlight::Angle) << true << red << 1 << true;
        QTest::newRow("angle service quiet") << int(FaultFlight::Angle) << false << yellow << 1 << true;
        QTest::newRow("range service killed") << int(FaultFlight::Range) << true << red << 0 << false;
        QTest::newRow("drive service killed") << int(FaultFlight::Drive) << true << red << 0 << true;
        QTest::newRow("telemetry service killed") << int(FaultFlight::Telemetry) << true << red << 0 << true;
    }

    void serviceLostAndBack()
    {
        QFETCH(int, service);
        QFETCH(bool, killed);
        QFETCH(QString, outageStyle);
        QFETCH(int, silenceWarnings);
        QFETCH(bool, cyclesDuringOutage);
        const auto s = FaultFlight::Service(service);

        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        Ui::Form1 *ui = f.w->ui;
        Client *link = f.client(s);
        QLabel *label = statusLabelOf(ui, s);
        f.startFeeding();
        FaultFlight::run(1000);
        QVERIFY(f.launch());
        FaultFlight::run(kFlightBeforeMs);
        QCOMPARE(label->styleSheet(), QString::fromLatin1(Client::greenStyle()));
        const QByteArray logBefore = eventLogText();
        QCOMPARE(FaultFlight::countLines(logBefore, kSilenceWarning), 0);

        // The outage.
        const int linesBefore = fileLines(f.w->crdFilePath).size();
        QVERIFY(linesBefore >= 2);
        f.pauseFeeding(s, true);
        if (killed) {
            f.service(s).refuse();
            QTRY_VERIFY_WITH_TIMEOUT(!link->connected, 2000);
        }
        const int cyclesAtOutage = f.cycles();
        FaultFlight::run(kOutageMs);
        QCOMPARE(link->connected, !killed);
        QCOMPARE(label->styleSheet(), outageStyle);
        if (cyclesDuringOutage)
            QVERIFY2(f.cycles() - cyclesAtOutage >= 15, qPrintable(QString::number(f.cycles() - cyclesAtOutage)));
        else
            QCOMPARE(f.cycles(), cyclesAtOutage);

        // The service returns.
        QElapsedTimer back;
        if (killed) {
            QVERIFY(f.service(s).start());
            back.start();
            QTRY_VERIFY_WITH_TIMEOUT(link->connected && f.service(s).hasConnection(), kReconnectLimitMs);
            qInfo("%s link back after %lld ms", FaultFlight::serviceName(s), back.elapsed());
        }
        f.pauseFeeding(s, false);
        const int linesAtReturn = fileLines(f.w->crdFilePath).size();
        QTRY_COMPARE_WITH_TIMEOUT(label->styleSheet(), QString::fromLatin1(Client::greenStyle()), 1000);
        // Two more coordinate lines (one per 1.1 s) after the return.
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(f.w->crdFilePath).size() >= linesAtReturn + 2,
                                 kFlightAfterMs + 1500);
        QVERIFY(f.w->inFlight);

        // The archive went on: whole lines in time order, also through the
        // outage when the main cycle kept running.
        bool whole = false;
        const QList<QByteArray> lines = fileLines(f.w->crdFilePath, &whole);
        QVERIFY(whole);
        const QList<double> times = f.coordinateTimes();
        for (int i = 1; i < times.size(); ++i) {
            QVERIFY2(times[i] >= times[i - 1], lines[i].constData());
            QCOMPARE(lines[i].split('\t').size(), 4);
        }
        if (cyclesDuringOutage)
            QVERIFY2(linesAtReturn >= linesBefore + 2, qPrintable(QString("%1 %2").arg(linesBefore).arg(linesAtReturn)));
        else
            QCOMPARE(linesAtReturn, linesBefore);

        const QByteArray log = eventLogText();
        QCOMPARE(FaultFlight::countLines(log, kSilenceWarning), silenceWarnings);
        const QByteArray connectedLine = QByteArray(link->name()) + " : Connected to server...";
        QCOMPARE(FaultFlight::countLines(log, connectedLine), killed ? 2 : 1);
        if (killed)
            QVERIFY(FaultFlight::countLines(log, QByteArray(link->name()) + " : Connection closed") >= 1);
    }

    // A range service that sends messages without a number in the range
    // field still runs the main cycle, but the journal tells the streak's
    // first message and its end with the count; one that stays connected and
    // sends nothing (no main cycle, no archive lines, no flight time) is told
    // once, and when it sends again.
    // Two whole messages in each write, ten writes a second: the link has no
    // framing, so no delivery is used, and that is journalled at the start
    // and the end of the streak and shown on the window's health state.
    void rangeDeliveriesOfTwoMessages()
    {
        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        f.startFeeding();
        FaultFlight::run(1000);
        QVERIFY(f.launch());
        FaultFlight::run(1000);
        const int logStart = eventLogText().size();

        f.pauseFeeding(FaultFlight::Range, true);
        FaultFlight::run(150);
        const QByteArray message = QByteArray("  2000") + QByteArray(kRangeMessageMaxLength - 6, '\1');
        int sent = 0;
        QTimer glued;
        connect(&glued, &QTimer::timeout, this, [&] {
            if (f.range.send(message + message))
                ++sent;
        });
        glued.start(100);
        QVERIFY(FaultFlight::waitFor([&] { return f.w->rangeWatch.notHandledStreak() > 0; }, 3000));
        FaultFlight::run(1500);
        glued.stop();
        FaultFlight::run(150);
        QVERIFY(f.w->rangeWatch.notHandledStreak() > 0);
        f.pauseFeeding(FaultFlight::Range, false);
        FaultFlight::run(500);
        QCOMPARE(f.w->rangeWatch.notHandledStreak(), 0);

        const QByteArray log = eventLogText().mid(logStart);
        QCOMPARE(FaultFlight::countLines(log, " bytes not handled (a message is 1 to 1606 bytes)"), 1);
        const QByteArray again = "Range deliveries handled again; deliveries not handled: ";
        QCOMPARE(FaultFlight::countLines(log, again), 1);
        const int told = log.mid(log.indexOf(again) + again.size()).split('\n').first().toInt();
        QVERIFY2(told > 0 && told <= sent, qPrintable(QStringLiteral("%1 of %2").arg(told).arg(sent)));
        QVERIFY(f.w->rangeWatch.notHandledInRun() >= told);
    }

    void rangeServiceWithoutNumbersAndSilent()
    {
        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        f.startFeeding();
        FaultFlight::run(1000);
        QVERIFY(f.launch());
        FaultFlight::run(1500);
        const int logStart = eventLogText().size();

        // Messages whose range field is not a number, ten a second.
        f.pauseFeeding(FaultFlight::Range, true);
        FaultFlight::run(150);
        const int cyclesBefore = f.cycles();
        int sent = 0;
        QTimer garbage;
        connect(&garbage, &QTimer::timeout, this, [&] {
            if (f.range.send(QByteArray("abcdef")))
                ++sent;
        });
        garbage.start(100);
        FaultFlight::run(2000);
        garbage.stop();
        FaultFlight::run(150);
        QVERIFY2(f.cycles() - cyclesBefore >= sent / 2, "the main cycle did not run on those messages");
        f.pauseFeeding(FaultFlight::Range, false);
        FaultFlight::run(500);
        QByteArray log = eventLogText().mid(logStart);
        QCOMPARE(FaultFlight::countLines(log, "Range message whose range is not a number"), 1);
        const QByteArray again = "Range messages with a number again; messages without one: ";
        QCOMPARE(FaultFlight::countLines(log, again), 1);
        const int told = log.mid(log.indexOf(again) + again.size()).split('\n').first().toInt();
        QVERIFY2(told > 0 && told <= sent, qPrintable(QStringLiteral("%1 of %2").arg(told).arg(sent)));

        // Connected and silent.
        f.pauseFeeding(FaultFlight::Range, true);
        const int cyclesAtSilence = f.cycles();
        const QByteArray silent = "Range service connected but silent for ";
        QVERIFY2(FaultFlight::waitFor([&] { return eventLogText().mid(logStart).contains(silent); },
                                      int(RangeLinkWatch::kSilenceMs) + 3000),
                 "the silence was not journalled");
        FaultFlight::run(2500);
        QCOMPARE(f.cycles(), cyclesAtSilence);
        QVERIFY(f.client(FaultFlight::Range)->connected);
        f.pauseFeeding(FaultFlight::Range, false);
        FaultFlight::run(500);
        log = eventLogText().mid(logStart);
        QCOMPARE(FaultFlight::countLines(log, silent), 1);
        QCOMPARE(FaultFlight::countLines(log, "Range service sends again after "), 1);
        QVERIFY(log.indexOf(silent) < log.indexOf("Range service sends again after "));
        QVERIFY(f.cycles() > cyclesAtSilence);
    }
};

WEXA_TEST_MAIN(TestE2EFaultsServices)
#include "tst_e2e_faults_services.moc"
