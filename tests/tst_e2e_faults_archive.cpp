// WEXA_E2E WEXA_USES_SERVICE_PORTS
// A flight whose archive directory is replaced for a while by a regular file
// of the same name (which makes every open inside it fail, for root too, as
// a lost or remounted disk does) and then put back: the lines of that time
// are missing and nothing else is, the upload text holds exactly what the
// file holds, the journal tells the loss once and the recovery with the
// number of lines lost, and the flight goes on.
#include "app/event_log.h"
#include "fault_flight.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int kOutageMs = 3000;
// A coordinate line every 11 main cycles of 100 ms.
constexpr double kCoordinatePeriodS = 1.1;
const QByteArray kLost = "Archive line could not be written: ";
const QByteArray kWrittenAgain = "Archive lines written again; lines lost: ";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int lostCount(const QByteArray &log)
{
    for (const QByteArray &line : log.split('\n'))
        if (line.contains(kWrittenAgain))
            return line.mid(line.indexOf(kWrittenAgain) + kWrittenAgain.size()).toInt();
    return -1;
}
} // namespace

class TestE2EFaultsArchive : public QObject
{
    Q_OBJECT

private slots:
    void archiveUnwritableAndBack_data()
    {
        // At a station the journal lives in the archive directory and loses
        // its lines of the outage too: only the recovery line tells.
        QTest::addColumn<bool>("journalElsewhere");
        QTest::addColumn<int>("lossLines");
        QTest::newRow("journal in the archive directory") << false << 0;
        QTest::newRow("journal elsewhere") << true << 1;
    }

    void archiveUnwritableAndBack()
    {
        QFETCH(bool, journalElsewhere);
        QFETCH(int, lossLines);

        QTemporaryDir journal;
        FaultFlight f;
        QVERIFY2(f.build({}, journalElsewhere ? journal.path() : QString()), qPrintable(f.failure));
        f.startFeeding();
        FaultFlight::run(500);
        QVERIFY(f.launch());
        FaultFlight::run(2500);

        const QString dir = f.w->archiveDir;
        const QString away = dir + QStringLiteral(".away");
        const QString crdPath = f.w->crdFilePath;
        const QString tuPath = f.w->meteoFilePath;
        QVERIFY(QFile::exists(crdPath) && QFile::exists(tuPath));
        const QByteArray crdBefore = readFile(crdPath);
        const QByteArray tuBefore = readFile(tuPath);
        const double outageFrom = f.w->flightTime.elapsedMs() / 1000.0;
        QVERIFY(QDir().rename(dir, away));
        {
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const int cyclesBefore = f.cycles();
        FaultFlight::run(kOutageMs);
        QVERIFY(f.cycles() - cyclesBefore >= kOutageMs / 100 / 2);
        QVERIFY(f.w->inFlight);
        const QByteArray crdDuring = readFile(away + crdPath.mid(dir.size()));
        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().rename(away, dir));
        const double outageTo = f.w->flightTime.elapsedMs() / 1000.0;
        FaultFlight::run(2500);

        // Nothing was written while the directory was away, everything from
        // before is still there, and writing resumed.
        QCOMPARE(crdDuring, crdBefore);
        const QByteArray crd = readFile(crdPath);
        QVERIFY(crd.startsWith(crdBefore));
        QVERIFY(readFile(tuPath).startsWith(tuBefore));
        QVERIFY(crd.endsWith('\n'));
        QCOMPARE(f.w->crdText.toLatin1(), crd);
        const QList<double> times = f.coordinateTimes();
        int gaps = 0;
        int after = 0;
        for (int i = 2; i < times.size(); ++i) {
            QVERIFY2(times[i] <= outageFrom + 0.2 || times[i] >= outageTo - 0.2, qPrintable(QString::number(times[i])));
            if (times[i] - times[i - 1] > 2 * kCoordinatePeriodS)
                ++gaps;
            if (times[i] > outageTo)
                ++after;
        }
        QCOMPARE(gaps, 1);
        QVERIFY(after >= 2);

        const QByteArray log = eventLogText();
        QCOMPARE(FaultFlight::countLines(log, kLost), lossLines);
        QCOMPARE(FaultFlight::countLines(log, kWrittenAgain), 1);
        // At least the coordinate lines of the outage.
        const int missingCoordinateLines = int(kOutageMs / 1000.0 / kCoordinatePeriodS);
        QVERIFY2(lostCount(log) >= missingCoordinateLines, qPrintable(QString::number(lostCount(log))));
    }
};

WEXA_TEST_MAIN(TestE2EFaultsArchive)
#include "tst_e2e_faults_archive.moc"
