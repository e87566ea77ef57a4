// The stand-ins for the programs the station starts: the report program
// records its command lines, the telemetry decoder waits to be stopped.

#include <csignal>

#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

class TestSimStandins : public QObject {
    Q_OBJECT
private slots:
    void telegrammRecordsArguments_data();
    void telegrammRecordsArguments();
    void telegrammReportsUnwritableRecord();
    void decoderWaitsUntilStopped_data();
    void decoderWaitsUntilStopped();
};

void TestSimStandins::telegrammRecordsArguments_data()
{
    QTest::addColumn<QList<QStringList>>("runs");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("one run") << QList<QStringList>{{"D:/ARCH/5.3.2021-14.7.crd", "26063"}}
                             << QByteArray("D:/ARCH/5.3.2021-14.7.crd 26063\n");
    QTest::newRow("runs append, no arguments gives an empty line")
        << QList<QStringList>{{"a"}, {}, {"b", "c d"}} << QByteArray("a\n\nb c d\n");
    QTest::newRow("a line end inside an argument stays on its line")
        << QList<QStringList>{{"x\ny"}} << QByteArray("x y\n");
}

void TestSimStandins::telegrammRecordsArguments()
{
    QFETCH(QList<QStringList>, runs);
    QFETCH(QByteArray, record);
    QTemporaryDir dir;
    // Installed beside the station, as services/telegramm.
    QString program = dir.filePath("telegramm");
    QVERIFY(QFile::copy(qEnvironmentVariable("WEXA_SIM_TELEGRAMM"), program));
    for (const QStringList &args : runs) {
        QProcess p;
        p.setWorkingDirectory(QDir::tempPath()); // the record goes beside the program, not here
        p.start(program, args);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
    QFile file(dir.filePath("telegramm-args.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), record);
}

void TestSimStandins::telegrammReportsUnwritableRecord()
{
    QTemporaryDir dir;
    QString program = dir.filePath("telegramm");
    QVERIFY(QFile::copy(qEnvironmentVariable("WEXA_SIM_TELEGRAMM"), program));
    // A directory where the record file should be: it cannot be appended to.
    QVERIFY(QDir(dir.path()).mkdir("telegramm-args.txt"));
    QProcess p;
    p.start(program, {"a"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 1);
}

void TestSimStandins::decoderWaitsUntilStopped_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<int>("signal");
    QTest::newRow("plain wait, SIGTERM") << QStringList{"--no-window"} << QByteArray() << int(SIGTERM);
    QTest::newRow("plain wait, SIGINT") << QStringList{"--no-window"} << QByteArray() << int(SIGINT);
    QTest::newRow("no display to open: plain wait") << QStringList{} << QByteArray(":97531") << int(SIGTERM);
}

void TestSimStandins::decoderWaitsUntilStopped()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, display);
    QFETCH(int, signal);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty())
        env.remove("DISPLAY");
    else
        env.insert("DISPLAY", QString::fromLatin1(display));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("WEXA_SIM_TLMDECODER"), args);
    QVERIFY(p.waitForStarted(5000));
    // Still running a while later: it only waits.
    QVERIFY(!p.waitForFinished(300));
    ::kill(static_cast<pid_t>(p.processId()), signal);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimStandins)
#include "tst_sim_standins.moc"
