// Outcomes of uploads that finish out of order: a request that fails after a
// newer one reached the server (a slow server's late time-out) is outdated
// and starts no failure streak; a failure of the newest request is told.
#include "flight/request_manager.h"
#include "http_receiver.h"
#include "test_station.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace {
constexpr int kReplyTimeoutMs = 400;

} // namespace

class TestFlightUploadOutdated : public QObject
{
    Q_OBJECT

private slots:
    void outOfOrderOutcomes_data()
    {
        // Two uploads, the second prepared `gapMs` after the first.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("successes");
        QTest::newRow("older fails after newer got through") << QByteArray("/hold") << QByteArray("/ok") << 0 << 0 << 1;
        QTest::newRow("failure before the next success") << QByteArray("/hold") << QByteArray("/ok")
                                                         << kReplyTimeoutMs * 3 << 1 << 1;
        QTest::newRow("newest fails after older got through") << QByteArray("/ok") << QByteArray("/hold") << 0 << 1
                                                              << 1;
        QTest::newRow("both fail") << QByteArray("/hold") << QByteArray("/hold") << 0 << 2 << 0;
    }

    void outOfOrderOutcomes()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, gapMs);
        QFETCH(int, failures);
        QFETCH(int, successes);

        // Requests to "/hold" are read and left waiting; the others answered.
        HttpReceiver server;
        server.holdPath("/hold");
        server.setCloseAfterAnswer(true);
        RequestManager *uploader = new RequestManager;
        QThread *thread = new QThread;
        uploader->setReplyTimeout(kReplyTimeoutMs);
        uploader->moveToThread(thread);
        int failed = 0, succeeded = 0;
        connect(uploader, &RequestManager::uploadFailed, this, [&failed] { ++failed; });
        connect(uploader, &RequestManager::uploadSucceeded, this, [&succeeded] { ++succeeded; });
        thread->start();
        const QMap<QString, QString> form{{QStringLiteral("content"), QStringLiteral("0.00\t1.00\t2.00\t3.00\n")}};

        uploader->postForm(server.url(first.constData()), form);
        if (gapMs > 0)
            QTest::qWait(gapMs);
        uploader->postForm(server.url(second.constData()), form);
        const int holds = int(first == "/hold") + int(second == "/hold");
        QTRY_COMPARE_WITH_TIMEOUT(server.releasedHolds, holds, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(failed + succeeded, failures + successes, 2000);
        // Nothing else arrives later.
        QTest::qWait(100);
        QCOMPARE(failed, failures);
        QCOMPARE(succeeded, successes);
        stopUploader(uploader, thread);
    }
};

WEXA_TEST_MAIN(TestFlightUploadOutdated)
#include "tst_flight_upload_outdated.moc"
