// WEXA_E2E WEXA_USES_SERVICE_PORTS
// A flight whose archive directory is replaced for a while by a regular file
// of the same name (which makes every open inside it fail, for root too, as
// a lost or remounted disk does) and then put back: the lines of that time
// wait and are written late, in order, nothing is lost, the upload text holds
// exactly what the file holds, the journal tells the refusal once and the
// recovery with the number of lines written late, and the flight goes on.
// A launch onto a full disk: the launch lines wait as well, so the files
// start at 0 s once the disk takes lines again. And a launch onto a disk too
// full for the info file: the launch does not wait for the warning, the
// flight clock starts at the click, no line is lost, and the info file is
// written as composed at the launch once the disk takes it.
#include "app/event_log.h"
#include "fault_flight.h"
#include "file_bytes.h"
#include "file_size_limit.h"
#include "modal_answer.h"
#include "ui_form1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractButton>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {
constexpr int kOutageMs = 3000;
// A coordinate line every 11 main cycles of 100 ms.
constexpr double kCoordinatePeriodS = 1.1;
const QByteArray kLost = "Archive line could not be written: ";
const QByteArray kWrittenAgain = "Archive lines written again; lines lost: ";

// Lines of the journal that end with `tail` (a path named last, so that the
// coordinate file is not taken for its companion, whose name goes on).
int countLinesEndingWith(const QByteArray &log, const QByteArray &tail)
{
    int n = 0;
    for (const QByteArray &line : log.split('\n'))
        if (line.endsWith(tail))
            ++n;
    return n;
}

// The number after `label` in the first recovery line of `path`.
int recoveryCount(const QByteArray &log, const QString &path, const QByteArray &label)
{
    for (const QByteArray &line : log.split('\n'))
        if (line.contains(label) && line.contains(kWrittenAgain) && line.endsWith(" in " + path.toUtf8())) {
            const QByteArray rest = line.mid(line.indexOf(label) + label.size());
            int end = 0;
            while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
                ++end;
            return rest.left(end).toInt();
        }
    return -1;
}
int lostCount(const QByteArray &log, const QString &path)
{
    return recoveryCount(log, path, kWrittenAgain);
}
int lateCount(const QByteArray &log, const QString &path)
{
    return recoveryCount(log, path, "lines held and written late: ");
}
} // namespace

class TestE2EFaultsArchive : public QObject
{
    Q_OBJECT

private slots:
    void archiveUnwritableAndBack_data()
    {
        // At a station the journal lives in the archive directory: its lines
        // of the outage wait too and are written late with the others.
        QTest::addColumn<bool>("journalElsewhere");
        QTest::addColumn<int>("lossLines");
        QTest::newRow("journal in the archive directory") << false << 1;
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
        const QByteArray crdBefore = readAll(crdPath);
        const QByteArray tuBefore = readAll(tuPath);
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
        const QByteArray crdDuring = readAll(away + crdPath.mid(dir.size()));
        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().rename(away, dir));
        const double outageTo = f.w->flightTime.elapsedMs() / 1000.0;
        FaultFlight::run(2500);

        // Nothing was written while the directory was away, everything from
        // before is still there, and writing resumed.
        QCOMPARE(crdDuring, crdBefore);
        const QByteArray crd = readAll(crdPath);
        QVERIFY(crd.startsWith(crdBefore));
        QVERIFY(readAll(tuPath).startsWith(tuBefore));
        QVERIFY(crd.endsWith('\n'));
        QCOMPARE(f.w->crdText.toLatin1(), crd);
        // The lines of the outage waited and were written in order, with
        // their own times, once the directory was back: no gap.
        const QList<double> times = f.coordinateTimes();
        int gaps = 0;
        int after = 0;
        int during = 0;
        for (int i = 2; i < times.size(); ++i) {
            QVERIFY2(times[i] > times[i - 1], qPrintable(QString::number(times[i])));
            if (times[i] - times[i - 1] > 2 * kCoordinatePeriodS)
                ++gaps;
            if (times[i] > outageTo)
                ++after;
            if (times[i] > outageFrom + 0.2 && times[i] < outageTo - 0.2)
                ++during;
        }
        QCOMPARE(gaps, 0);
        QVERIFY(after >= 2);
        QVERIFY2(during >= int(kOutageMs / 1000.0 / kCoordinatePeriodS) - 1, qPrintable(QString::number(during)));

        const QByteArray log = eventLogText();
        // The coordinate file tells its own loss and recovery (the meteo
        // files tell theirs apart, when a meteo line fell into the outage).
        QCOMPARE(countLinesEndingWith(log, kLost + crdPath.toUtf8()), lossLines);
        QCOMPARE(countLinesEndingWith(log, " in " + crdPath.toUtf8()), 1);
        // Nothing lost; at least the coordinate lines of the outage late.
        const int missingCoordinateLines = int(kOutageMs / 1000.0 / kCoordinatePeriodS);
        QCOMPARE(lostCount(log, crdPath), 0);
        QVERIFY2(lateCount(log, crdPath) >= missingCoordinateLines, qPrintable(QString::number(lateCount(log, crdPath))));
        QCOMPARE(f.w->archiveLoss.lostInRun(), qint64(0));
    }

    void launchOntoAFullDisk()
    {
        QTemporaryDir journal;
        FaultFlight f;
        QVERIFY2(f.build({}, journal.path()), qPrintable(f.failure));
        f.startFeeding();
        FaultFlight::run(500);
        f.w->findChild<QAbstractButton *>(QStringLiteral("LockButton"))->setChecked(true);
        bool launched = false;
        {
            FileSizeLimit full(0);
            QVERIFY(full.ok());
            launched = f.launch();
            FaultFlight::run(3000);
            QVERIFY(f.w->archiveLoss.heldLines() > 0);
        }
        QVERIFY(launched);
        QVERIFY(f.w->inFlight);
        FaultFlight::run(3000);
        QCOMPARE(f.w->archiveLoss.heldLines(), 0);
        QCOMPARE(f.w->archiveLoss.lostInRun(), qint64(0));

        const QList<QByteArray> crd = fileLines(f.w->crdFilePath);
        QVERIFY(!crd.isEmpty());
        QVERIFY2(crd.first().startsWith("0.00\t"), crd.first().constData());
        const QList<double> times = f.coordinateTimes();
        const double flightSeconds = f.w->flightTime.elapsedMs() / 1000.0;
        QVERIFY2(times.size() - 1 >= int(flightSeconds / kCoordinatePeriodS) - 1,
                 qPrintable(QStringLiteral("%1 lines in %2 s").arg(times.size() - 1).arg(flightSeconds)));
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times[i] > times[i - 1] && times[i] - times[i - 1] < 2 * kCoordinatePeriodS,
                     qPrintable(QStringLiteral("line %1 at %2 s").arg(i).arg(times[i])));
        QCOMPARE(f.w->crdText.toLatin1(), readAll(f.w->crdFilePath));
        QVERIFY(fileLines(f.w->meteoFilePath).value(0).startsWith("0.00\t"));
        QCOMPARE(f.w->tuText.toLatin1(), readAll(f.w->meteoFilePath));
        const QByteArray log = eventLogText();
        QVERIFY2(lateCount(log, f.w->crdFilePath) >= 3, log.right(3000).constData());
        if (QMessageBox *box = visibleMessageBox())
            box->close();
    }

    void infoFileTheDiskRefusesAtTheLaunch()
    {
        QTemporaryDir journal;
        FaultFlight f;
        QVERIFY2(f.build({}, journal.path()), qPrintable(f.failure));
        f.startFeeding();
        FaultFlight::run(500);
        f.w->findChild<QAbstractButton *>(QStringLiteral("LockButton"))->setChecked(true);
        // A journal file of its own that starts empty, so that the lines of
        // the launch fit under the limit below.
        QTemporaryDir launchJournal;
        startEventLogIn(launchJournal.path());
        {
            QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
            store.setValue(QStringLiteral("ARCHIVE_PATH"), f.station.archiveDir());
        }

        // A station that waits for the box loses its clock meanwhile; the
        // box is answered after a while, as an operator would.
        QElapsedTimer sinceClick;
        ModalAnswerer late(
            [&sinceClick](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box || sinceClick.elapsed() < 3000)
                    return false;
                box->button(QMessageBox::Ok)->click();
                return true;
            },
            1);

        // Room for the short first lines and the journal's, not for the info file.
        constexpr rlim_t kSpace = 600;
        FileSizeLimit full(kSpace);
        QVERIFY(full.ok());
        sinceClick.start();
        const bool launched = f.launch();
        full.lift();
        QVERIFY(launched);
        QVERIFY2(late.given() == 0, "the launch waited for a modal box");
        const qint64 clockAtLaunch = f.w->flightTime.elapsedMs();
        QVERIFY2(clockAtLaunch <= sinceClick.elapsed() + 50 && clockAtLaunch + 1000 >= sinceClick.elapsed(),
                 qPrintable(QStringLiteral("flight clock %1 ms, %2 ms since the click")
                                .arg(clockAtLaunch)
                                .arg(sinceClick.elapsed())));

        QMessageBox *box = visibleMessageBox();
        QVERIFY2(box, "no warning box");
        QCOMPARE(box->text(), QStringLiteral("Ошибка! Файл Info не был создан"));
        QVERIFY(!box->isModal() && !box->parentWidget() && box->windowTitle().isEmpty());

        // What the info file says is what was true at the launch: a label
        // changed afterwards does not reach it.
        const QString index = f.w->ui->indexLabel->text();
        f.w->ui->indexLabel->setText(QStringLiteral("99999"));
        QVERIFY(QFile::exists(f.w->infoFilePath));
        QCOMPARE(readAll(f.w->infoFilePath), QByteArray());

        FaultFlight::run(4000);
        QVERIFY(f.w->inFlight);
        const double flightSeconds = f.w->flightTime.elapsedMs() / 1000.0;
        QVERIFY2(std::fabs(flightSeconds - sinceClick.elapsed() / 1000.0) < 1.0,
                 qPrintable(QStringLiteral("flight time %1 s, %2 s since the click")
                                .arg(flightSeconds)
                                .arg(sinceClick.elapsed() / 1000.0)));

        const QByteArray info = readAll(f.w->infoFilePath);
        QVERIFY2(info.size() > int(kSpace), QByteArray::number(info.size()).constData());
        QVERIFY(info.startsWith("StationSynopticIndex:\t" + index.toUtf8() + "\n"));
        QVERIFY(info.contains("StartHour:\t" + QByteArray::number(f.w->flightRecord->hour) + "\nStartMinute:\t"
                              + QByteArray::number(f.w->flightRecord->minute) + "\n"));
        QVERIFY(info.endsWith("CoeffM:\t0\n"));

        // Every coordinate line since the launch, timed from the click: the
        // launch line, then one every 1.1 s.
        const QList<QByteArray> crd = fileLines(f.w->crdFilePath);
        QVERIFY(!crd.isEmpty());
        QVERIFY(crd.first().startsWith("0.00\t"));
        const QList<double> times = f.coordinateTimes();
        const int expectedLines = int(flightSeconds / kCoordinatePeriodS);
        QVERIFY2(times.size() - 1 >= expectedLines - 1 && times.size() - 1 <= expectedLines + 1,
                 qPrintable(QStringLiteral("%1 lines in %2 s").arg(times.size() - 1).arg(flightSeconds)));
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(std::fabs(times[i] - i * kCoordinatePeriodS) <= 1.0,
                     qPrintable(QStringLiteral("line %1 at %2 s").arg(i).arg(times[i])));
        QCOMPARE(f.w->crdText.toLatin1(), readAll(f.w->crdFilePath));
        QVERIFY(fileLines(f.w->meteoFilePath).value(0).startsWith("0.00\t"));

        const QByteArray log = eventLogText();
        const QByteArray infoPath = f.w->infoFilePath.toUtf8();
        QCOMPARE(FaultFlight::countLines(log, "Info file could not be written: " + infoPath), 1);
        QCOMPARE(FaultFlight::countLines(log, "Info file written: " + infoPath), 1);
        QVERIFY(log.indexOf("Info file could not be written: ") < log.indexOf("Info file written: "));
        box->close();
    }
};

WEXA_TEST_MAIN(TestE2EFaultsArchive)
#include "tst_e2e_faults_archive.moc"
