// WEXA_E2E WEXA_USES_SERVICE_PORTS
// A flight whose data server is unreachable for a while: a name that does
// not resolve, a port that refuses, or a server that accepts and never
// answers. The window never waits for it (every range message still runs
// the main cycle and the event loop is never held up), the journal tells the
// failure once and the recovery once, and when the server is back the next
// upload carries the whole coordinate file, lines of the outage included.
#include "app/event_log.h"
#include "config/station_settings.h"
#include "fault_flight.h"
#include "flight/request_manager.h"

#include <QtTest>

namespace {
constexpr int kOutageMs = 5000;
// Shorter than the station's own 10 s so that a silent server's failure is
// told within the outage.
constexpr int kReplyTimeoutMs = 1500;
constexpr qint64 kLongestLoopGapMs = 400;
const QByteArray kFailed = "Data server upload failed";
const QByteArray kWorksAgain = "Data server upload works again";

QByteArray contentOf(const QByteArray &body)
{
    for (const QByteArray &pair : body.split('&'))
        if (pair.startsWith("content="))
            return QByteArray::fromPercentEncoding(pair.mid(8));
    return QByteArray();
}
} // namespace

class TestE2EFaultsUpload : public QObject
{
    Q_OBJECT

private slots:
    void dataServerAway_data()
    {
        QTest::addColumn<QString>("awayHost");
        QTest::addColumn<int>("awayMode");
        QTest::newRow("absent (name does not resolve)")
            << QStringLiteral("wexa-data-server.invalid") << int(HttpReceiver::Answer);
        QTest::newRow("refusing (port closed)") << QString() << int(HttpReceiver::Refuse);
        QTest::newRow("accepting, never answering") << QString() << int(HttpReceiver::Silent);
    }

    void dataServerAway()
    {
        QFETCH(QString, awayHost);
        QFETCH(int, awayMode);

        FaultFlight f;
        QVERIFY2(f.build(), qPrintable(f.failure));
        QVERIFY(f.w->uploader);
        f.w->uploader->setReplyTimeout(kReplyTimeoutMs);
        StationSettings *settings = StationSettings::instance();
        const QString host = settings->nettelemetryServer;
        f.startFeeding();
        FaultFlight::run(500);
        QVERIFY(f.launch());
        QTRY_VERIFY_WITH_TIMEOUT(f.dataServer.answeredBodies().size() >= 2, 3000);
        FaultFlight::run(1000);

        // The outage.
        if (!awayHost.isEmpty())
            settings->nettelemetryServer = awayHost;
        f.dataServer.setMode(HttpReceiver::Mode(awayMode));
        const int answeredBefore = f.dataServer.answeredBodies().size();
        const int cyclesBefore = f.cycles();
        const int rangesBefore = f.rangeSent();
        LoopWatch watch;
        // However long the server holds its requests, the uploader keeps
        // only a few open (coordinate and meteo addresses alike).
        int mostOpen = 0;
        QElapsedTimer outage;
        outage.start();
        while (outage.elapsed() < kOutageMs) {
            FaultFlight::run(100);
            mostOpen = qMax(mostOpen, f.w->uploader->openCount());
        }
        const qint64 longestGap = watch.longestGapMs();
        const int cycles = f.cycles() - cyclesBefore;
        const int ranges = f.rangeSent() - rangesBefore;
        qInfo("outage: %d range messages, %d main cycles, longest loop gap %lld ms, %d requests left unanswered",
              ranges, cycles, longestGap, f.dataServer.unansweredRequests);
        QVERIFY2(longestGap < kLongestLoopGapMs, qPrintable(QString::number(longestGap)));
        QVERIFY2(mostOpen <= 2 * RequestManager::kOpenPerAddress, qPrintable(QString::number(mostOpen)));
        QVERIFY(ranges >= kOutageMs / 100 / 2);
        QVERIFY2(qAbs(cycles - ranges) <= 1, qPrintable(QString("%1 of %2").arg(cycles).arg(ranges)));
        QCOMPARE(f.dataServer.answeredBodies().size(), answeredBefore);
        if (awayMode == HttpReceiver::Silent)
            QVERIFY(f.dataServer.unansweredRequests >= 2);
        const QByteArray logAway = eventLogText();
        QCOMPARE(FaultFlight::countLines(logAway, kFailed), 1);
        QCOMPARE(FaultFlight::countLines(logAway, kWorksAgain), 0);

        // The server is back: an upload carries the whole coordinate file.
        settings->nettelemetryServer = host;
        f.dataServer.setMode(HttpReceiver::Answer);
        QTRY_VERIFY_WITH_TIMEOUT(f.dataServer.answeredBodies().size() > answeredBefore + 2, 5000);
        QByteArray crd;
        {
            QFile file(f.w->crdFilePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            crd = file.readAll();
        }
        QByteArray latest;
        for (const QByteArray &body : f.dataServer.answeredBodies()) {
            const QByteArray content = contentOf(body);
            if (content.startsWith("0.00\t") && content.size() > latest.size())
                latest = content;
        }
        // Lines written since the file was read may have been uploaded too.
        QVERIFY2(latest.startsWith(crd) || crd.startsWith(latest), latest.constData());
        QVERIFY(latest.count('\n') >= 2 + kOutageMs / 1100);
        QTRY_COMPARE_WITH_TIMEOUT(FaultFlight::countLines(eventLogText(), kWorksAgain), 1, 3000);
        QCOMPARE(FaultFlight::countLines(eventLogText(), kFailed), 1);
    }
};

WEXA_TEST_MAIN(TestE2EFaultsUpload)
#include "tst_e2e_faults_upload.moc"
