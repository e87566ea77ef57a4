// WEXA_E2E WEXA_USES_SERVICE_PORTS
// A flight during which one link at a time is flooded, at ten times its
// normal message rate, with binary garbage and over-long messages mixed
// into its valid traffic: the station reads everything as it comes (no
// backlog between what the service wrote and what the link delivered), its
// event loop is never held up, memory stays flat, the main cycle goes on and
// the window still answers afterwards.
#include "app/event_log.h"
#include "app/journal_runs.h"
#include "fault_flight.h"
#include "net/client.h"
#include "ui_form1.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {
constexpr int kFloodMs = 4000;
// The event loop ticks every 20 ms; a parser or a slot that chokes on the
// flood shows as a longer gap.
constexpr qint64 kLongestLoopGapMs = 400;
// Bytes written by the service but not yet delivered to the station.
constexpr qint64 kBacklogLimit = 2 * 1024 * 1024;
constexpr qint64 kMemoryGrowthLimit = 48 * 1024 * 1024;

// The flood's payload number `i`: short binary garbage, long binary garbage,
// a valid message repeated far beyond its length, a block of zero bytes.
QByteArray floodPayload(int i, const QByteArray &validMessage)
{
    switch (i % 4) {
    case 0: return FakeService::garbage(1 + i % 61, quint32(i + 1));
    case 1: return FakeService::garbage(3000 + (i * 977) % 6000, quint32(i + 7));
    case 2: return validMessage.repeated(4096 / validMessage.size() + 1);
    default: break;
    }
    return QByteArray(2000, '\0');
}
} // namespace

class TestE2EFaultsFlood : public QObject
{
    Q_OBJECT

private slots:
    // A decoder that sends humidity alone, as fast as it can: each message
    // journals "zero temperature 1" and "zero temperature 2" in turn. The
    // journal folds both by their text, so it grows by a few lines and
    // their counts, not by a line per message.
    void humidityOnlyTelemetryDoesNotFloodTheJournal()
    {
        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        f.pauseFeeding(FaultFlight::Telemetry, true);
        f.startFeeding();
        FaultFlight::run(500);
        const int logStart = eventLogText().size();
        int sent = 0;
        QTimer flood;
        connect(&flood, &QTimer::timeout, this, [&] {
            for (int i = 0; i < 4; ++i)
                if (f.telemetry.send("H05966.0000010.00"))
                    ++sent;
        });
        flood.start(1);
        FaultFlight::run(3000);
        flood.stop();
        FaultFlight::run(200);
        const QByteArray added = eventLogText().mid(logStart);
        QVERIFY2(sent > 1000, qPrintable(QString::number(sent)));
        QVERIFY2(FaultFlight::countLines(added, "zero temperature 1") <= JournalRuns::kRunLinesPerSecond + 1,
                 added.constData());
        QVERIFY2(FaultFlight::countLines(added, "zero temperature 2") <= JournalRuns::kRunLinesPerSecond + 1,
                 added.constData());
        QVERIFY2(added.size() < 4096, qPrintable(QString::number(added.size())));
        EventLog::instance()->finishRuns();
        const QByteArray counted = eventLogText().mid(logStart);
        QCOMPARE(FaultFlight::countLines(counted, "Line repeated "), 2);
    }

    void floodedLink_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("intervalMs"); // a tenth of the normal period
        QTest::addColumn<QByteArray>("validMessage");
        // Angle reports come 20 per second, range messages 10, telemetry 3
        // messages per second; the drive service sends nothing at all, so
        // anything on it is flood (at the angle link's ten-fold rate).
        QTest::newRow("angle") << int(FaultFlight::Angle) << 5
                               << QByteArray("  -30  600 54001680.00 0.12-0.05 1.851");
        QTest::newRow("range") << int(FaultFlight::Range) << 10 << QByteArray("  1234");
        QTest::newRow("telemetry") << int(FaultFlight::Telemetry) << 33 << QByteArray("105966.0000010.00");
        QTest::newRow("drive") << int(FaultFlight::Drive) << 5 << QByteArray("r");
    }

    void floodedLink()
    {
        QFETCH(int, service);
        QFETCH(int, intervalMs);
        QFETCH(QByteArray, validMessage);
        const auto s = FaultFlight::Service(service);

        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        Client *link = f.client(s);
        qint64 delivered = 0;
        connect(link, &Client::receiveData, this, [link, &delivered] {
            int length = 0;
            link->receivedData(length);
            delivered += length;
        });
        f.startFeeding();
        FaultFlight::run(500);
        QVERIFY(f.launch());
        FaultFlight::run(1500);

        // The flood, beside the valid traffic of every link.
        qint64 sent = 0;
        qint64 largestBacklog = 0;
        int payloads = 0;
        QTimer flood;
        flood.setTimerType(Qt::PreciseTimer);
        connect(&flood, &QTimer::timeout, this, [&] {
            const QByteArray payload = floodPayload(payloads++, validMessage);
            if (f.service(s).send(payload))
                sent += payload.size();
        });
        // The flooded link carries only the flood meanwhile (over-long valid
        // messages are part of it), so both sides count the same bytes.
        f.pauseFeeding(s, true);
        FaultFlight::run(200);
        delivered = 0;
        const qint64 memoryBefore = residentBytes();
        const int cyclesBefore = f.cycles();
        LoopWatch watch;
        QTimer backlogProbe;
        connect(&backlogProbe, &QTimer::timeout, this,
                [&] { largestBacklog = qMax(largestBacklog, sent - delivered); });
        backlogProbe.start(50);
        flood.start(intervalMs);
        FaultFlight::run(kFloodMs);
        flood.stop();
        backlogProbe.stop();
        const qint64 longestGap = watch.longestGapMs();
        const int cyclesDuringFlood = f.cycles() - cyclesBefore;
        qInfo("%d payloads, %lld bytes, largest backlog %lld bytes, longest loop gap %lld ms, %d cycles, "
              "memory %+lld kB",
              payloads, sent, largestBacklog, longestGap, cyclesDuringFlood,
              (residentBytes() - memoryBefore) / 1024);

        QVERIFY(payloads >= kFloodMs / intervalMs / 2);
        QVERIFY(sent > 0);
        // Everything written reaches the station, and soon.
        QTRY_COMPARE_WITH_TIMEOUT(delivered, sent, 2000);
        f.pauseFeeding(s, false);
        QVERIFY2(largestBacklog < kBacklogLimit, qPrintable(QString::number(largestBacklog)));
        QVERIFY2(longestGap < kLongestLoopGapMs, qPrintable(QString::number(longestGap)));
        QVERIFY2(residentBytes() - memoryBefore < kMemoryGrowthLimit,
                 qPrintable(QString::number(residentBytes() - memoryBefore)));
        QVERIFY(link->connected);
        if (s != FaultFlight::Range)
            QVERIFY2(cyclesDuringFlood >= kFloodMs / 100 / 2, qPrintable(QString::number(cyclesDuringFlood)));

        // Afterwards the station works as before: the main cycle runs on
        // valid range messages, the range shows and a coordinate line is
        // written, and the window answers a click.
        const int cyclesAfter = f.cycles();
        QTRY_VERIFY_WITH_TIMEOUT(f.cycles() >= cyclesAfter + 10, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(f.w->ui->distLabel->text(), QString::number(f.rangeSent()), 1000);
        QVERIFY(f.w->inFlight);
        const double now = f.w->flightTime.elapsedMs() / 1000.0;
        QTRY_VERIFY_WITH_TIMEOUT(!f.coordinateTimes().isEmpty() && f.coordinateTimes().last() > now, 3000);
        f.w->ui->allowFinish->click();
        QVERIFY(f.w->ui->allowFinish->isChecked());
        QVERIFY(f.w->ui->startButton->isEnabled());
    }
};

WEXA_TEST_MAIN(TestE2EFaultsFlood)
#include "tst_e2e_faults_flood.moc"
