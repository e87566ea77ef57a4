// Archive lines that cannot be written: the journal tells the first loss of a
// streak and the recovery with the number of lines lost, nothing per line.
#include "app/event_log.h"
#include "flight/archive_loss.h"
#include "test_station.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFlightArchiveLoss : public QObject
{
    Q_OBJECT

private slots:
    void streakLines_data()
    {
        // Outcomes of successive writes ('+' written, '-' lost) and the lines
        // the streak gives for them ('F' the loss, a number the recovery).
        QTest::addColumn<QByteArray>("outcomes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all written") << QByteArray("++++") << QStringList();
        QTest::newRow("one lost") << QByteArray("+-+") << QStringList{"F", "1"};
        QTest::newRow("long streak told once") << QByteArray("+-----++") << QStringList{"F", "5"};
        QTest::newRow("two streaks") << QByteArray("--+---+") << QStringList{"F", "2", "F", "3"};
        QTest::newRow("lost from the start, never back") << QByteArray("---") << QStringList{"F"};
    }
    void streakLines()
    {
        QFETCH(QByteArray, outcomes);
        QFETCH(QStringList, expected);
        ArchiveLossStreak streak;
        QStringList lines;
        for (const char c : outcomes) {
            const QByteArray line = c == '+' ? streak.succeeded() : streak.failed(QStringLiteral("/a/1.1.2022-9.5.crd"));
            if (line.isEmpty())
                continue;
            if (line.startsWith("Archive line could not be written: /a/1.1.2022-9.5.crd"))
                lines << QStringLiteral("F");
            else if (line.startsWith("Archive lines written again; lines lost: "))
                lines << QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1));
            else
                lines << QString::fromUtf8(line);
        }
        QCOMPARE(lines, expected);
        QCOMPARE(streak.failing(), outcomes.endsWith('-'));
    }

    // The archive directory replaced by a regular file fails for root too;
    // putting the directory back lets the next line through, and the journal
    // (kept elsewhere here) has exactly one loss line and one recovery line.
    void directoryReplacedByFileAndBack()
    {
        QTemporaryDir journal, root;
        startEventLogIn(journal.path());
        const QString dir = root.filePath(QStringLiteral("2022/01"));
        QVERIFY(QDir().mkpath(dir));
        const QString crd = dir + QStringLiteral("/1.1.2022-9.5.crd");
        ArchiveLossStreak streak;
        QVERIFY(writeArchiveLine(streak, crd, "0.00\t150.00\t2.09\t0.03\n", ArchiveWrite::Create));
        QVERIFY(writeArchiveLine(streak, crd, "1\t151\t2.090\t0.030\n", ArchiveWrite::Append));

        QVERIFY(QDir().rename(dir, dir + QStringLiteral(".away")));
        {
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        for (int i = 2; i < 5; ++i)
            QVERIFY(!writeArchiveLine(streak, crd, QByteArray::number(i) + "\t152\t2.090\t0.030\n", ArchiveWrite::Append));
        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().rename(dir + QStringLiteral(".away"), dir));
        QVERIFY(writeArchiveLine(streak, crd, "5\t155\t2.090\t0.030\n", ArchiveWrite::Append));

        QFile file(crd);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("0.00\t150.00\t2.09\t0.03\n1\t151\t2.090\t0.030\n5\t155\t2.090\t0.030\n"));
        const QByteArray log = eventLogText();
        QCOMPARE(log.count("Archive line could not be written: " + crd.toUtf8()), 1);
        QCOMPARE(log.count("Archive lines written again; lines lost: 3\n"), 1);
    }
};

WEXA_TEST_MAIN(TestFlightArchiveLoss)
#include "tst_flight_archive_loss.moc"
