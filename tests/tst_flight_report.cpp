#include "test_station.h"

#include "flight/report_program.h"

#include <QElapsedTimer>
#include <QProcess>

#include <sys/resource.h>

namespace {
// CPU time of this process so far, in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
} // namespace

class TestFlightReport : public QObject
{
    Q_OBJECT
private slots:
    void argumentsAndBatchLine_data();
    void argumentsAndBatchLine();
    void offer_data();
    void offer();
    void onlyOkStarts_data();
    void onlyOkStarts();
    void startingReplacesARunningProgram();
    void missingProgramIsReported();
    void endlessWriterIsCutOff();
};

void TestFlightReport::argumentsAndBatchLine_data()
{
    QTest::addColumn<QString>("crd");
    QTest::addColumn<bool>("firstPart");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("batch");
    QTest::newRow("end of flight") << "D:/ARCH/2021/03/5.3.2021-14.7.crd" << false
                                   << QStringList{"D:/ARCH/2021/03/5.3.2021-14.7.", "*"}
                                   << QByteArray("@.\\services\\telegramm.exe D:/ARCH/2021/03/5.3.2021-14.7.*");
    QTest::newRow("first part") << "D:/ARCH/2021/03/5.3.2021-14.7.crd" << true
                                << QStringList{"D:/ARCH/2021/03/5.3.2021-14.7.", "* 100"}
                                << QByteArray("@.\\services\\telegramm.exe D:/ARCH/2021/03/5.3.2021-14.7.* 100");
    const QString longDir = "/" + QString(300, 'a');
    QTest::newRow("archive path longer than 255 bytes") << longDir + "/1.1.2022-9.5.crd" << false
                                                         << QStringList{longDir + "/1.1.2022-9.5.", "*"}
                                                         << "@.\\services\\telegramm.exe " + longDir.toUtf8() + "/1.1.2022-9.5.*";
    QTest::newRow("Cyrillic path as UTF-8") << QString::fromUtf8("/архив/1.1.2022-9.5.crd") << false
                                            << QStringList{QString::fromUtf8("/архив/1.1.2022-9.5."), "*"}
                                            << QByteArray("@.\\services\\telegramm.exe /\xD0\xB0\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2/1.1.2022-9.5.*");
    QTest::newRow("no flight yet") << "" << false << QStringList{"", "*"}
                                   << QByteArray("@.\\services\\telegramm.exe *");
}

void TestFlightReport::argumentsAndBatchLine()
{
    QFETCH(QString, crd);
    QFETCH(bool, firstPart);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, batch);
    QCOMPARE(telegramArguments(crd, firstPart), arguments);
    QCOMPARE(telegramBatchLine(crd, firstPart), batch);
}

void TestFlightReport::offer_data()
{
    QTest::addColumn<bool>("firstPart");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("end of flight") << false << QString::fromUtf8("Окончание пуска")
                                   << QString::fromUtf8("Пуск окончен - вы хотите создать телеграмму ?");
    QTest::newRow("first part") << true << QString::fromUtf8("Первая часть телеграммы")
                                << QString::fromUtf8("100 мб пройдено, создать телеграмму ?");
}

void TestFlightReport::offer()
{
    QFETCH(bool, firstPart);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const TelegramOffer o = telegramOffer(firstPart);
    QCOMPARE(o.title, title);
    QCOMPARE(o.text, text);
}

void TestFlightReport::onlyOkStarts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("starts");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("HET") << "HET" << false;
    QTest::newRow("Escape or closed box") << "" << false;
    QTest::newRow("lower-case ok") << "ok" << false;
}

void TestFlightReport::onlyOkStarts()
{
    QFETCH(QString, button);
    QFETCH(bool, starts);
    QCOMPARE(telegramOfferAccepted(button), starts);
}

void TestFlightReport::startingReplacesARunningProgram()
{
    QProcess process;
    QVERIFY(startReportProgram(process, "/bin/sh", {"-c", "sleep 60"}));
    const qint64 first = process.processId();
    QVERIFY(startReportProgram(process, "/bin/sh", {"-c", "sleep 60"}));
    QVERIFY(process.processId() != first);
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished(5000);
}

void TestFlightReport::missingProgramIsReported()
{
    QTemporaryDir dir;
    QProcess process;
    QVERIFY(!startReportProgram(process, dir.filePath("services/telegramm"), {"x.", "*"}));
    QVERIFY(!startReportProgram(process, dir.filePath("services/telegramm"), {}));
}

// A report program that writes without end on both channels: the station
// reads up to the cap, then closes its ends of the pipes and says so once;
// the program is not killed by it (it gets write errors and ends by itself,
// or writes on), and the next start is read again from nothing.
void TestFlightReport::endlessWriterIsCutOff()
{
    ReportProcess process;
    int capped = 0;
    discardOutputOf(process, [&capped](qint64 bytes) {
        QVERIFY(bytes > kReportOutputCap);
        ++capped;
    });
    const QStringList endless{"-c", "yes 'report line' & yes 'error line' >&2; wait"};
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(startReportProgram(process, "/bin/sh", endless));
        QTRY_COMPARE_WITH_TIMEOUT(capped, run, 10000);
        // Nothing is read any more: the station spends nothing on it.
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(500);
        qInfo("run %d: %.1f %% of a core while the program writes on", run, 100.0 * (cpuMs() - cpuBefore) / wall.elapsed());
        QCOMPARE(capped, run);
        QCOMPARE(process.bytesAvailable(), qint64(0));
        // Its writes fail instead of killing it: "yes" ends with an error of its own.
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 10000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    }
}

WEXA_TEST_MAIN(TestFlightReport)
#include "tst_flight_report.moc"
