// Archive lines that cannot be written: lines the disk refuses wait in a
// bounded backlog and are written in order once it takes them; the journal
// tells the first refusal of a streak and the recovery with the number of
// lines written late and lost, each file on its own, nothing per line. A write the disk takes only in part leaves the file
// ending with whole lines; a symbolic link planted as a flight file is never
// written through.
#include "app/event_log.h"
#include "flight/archive_loss.h"
#include "file_bytes.h"
#include "file_size_limit.h"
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
        // Outcomes of successive writes, each a file letter and '+' (written)
        // or '-' (lost), and the lines the streaks give for them: 'F' and the
        // letter for a first loss, the number lost and the letter for a
        // recovery.
        QTest::addColumn<QByteArrayList>("outcomes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all written") << QByteArrayList{"c+", "c+", "c+", "c+"} << QStringList();
        QTest::newRow("one lost") << QByteArrayList{"c+", "c-", "c+"} << QStringList{"F c", "1 c"};
        QTest::newRow("long streak told once")
            << QByteArrayList{"c+", "c-", "c-", "c-", "c-", "c-", "c+", "c+"} << QStringList{"F c", "5 c"};
        QTest::newRow("two streaks") << QByteArrayList{"c-", "c-", "c+", "c-", "c-", "c-", "c+"}
                                     << QStringList{"F c", "2 c", "F c", "3 c"};
        QTest::newRow("lost from the start, never back") << QByteArrayList{"c-", "c-", "c-"} << QStringList{"F c"};
        // Another file written says nothing about the one that still fails.
        QTest::newRow("one file fails, another is written")
            << QByteArrayList{"t-", "c+", "t-", "c+", "c+"} << QStringList{"F t"};
        QTest::newRow("each file its own streak and count")
            << QByteArrayList{"c-", "t-", "c-", "t-", "t-", "c+", "t-", "t+"}
            << QStringList{"F c", "F t", "2 c", "4 t"};
        QTest::newRow("a file back while the other stays lost")
            << QByteArrayList{"m-", "c-", "m+", "c-"} << QStringList{"F m", "F c", "1 m"};
    }
    void streakLines()
    {
        QFETCH(QByteArrayList, outcomes);
        QFETCH(QStringList, expected);
        const auto path = [](char letter) { return QStringLiteral("/a/1.1.2022-9.5.") + QLatin1Char(letter); };
        ArchiveLossStreak streak;
        QStringList lines;
        for (const QByteArray &o : outcomes) {
            const QString p = path(o[0]);
            const QByteArray line = o[1] == '+' ? streak.succeeded(p) : streak.failed(p);
            if (line.isEmpty())
                continue;
            const QByteArray lost = "Archive lines written again; lines lost: ";
            if (line == "Archive line could not be written: " + p.toUtf8())
                lines << QStringLiteral("F ") + QLatin1Char(o[0]);
            else if (line.startsWith(lost) && line.endsWith(" in " + p.toUtf8()))
                lines << QString::fromLatin1(line.mid(lost.size(), line.indexOf(' ', lost.size()) - lost.size()))
                             + QLatin1Char(' ') + QLatin1Char(o[0]);
            else
                lines << QString::fromUtf8(line);
        }
        QCOMPARE(lines, expected);
        for (const QByteArray &o : outcomes) {
            bool lastLost = false;
            for (const QByteArray &later : outcomes)
                if (later[0] == o[0])
                    lastLost = later[1] == '-';
            QCOMPARE(streak.failing(path(o[0])), lastLost);
        }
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

        // The lines of the outage waited and went first, in order.
        QCOMPARE(readAll(crd), QByteArray("0.00\t150.00\t2.09\t0.03\n1\t151\t2.090\t0.030\n2\t152\t2.090\t0.030\n"
                                          "3\t152\t2.090\t0.030\n4\t152\t2.090\t0.030\n5\t155\t2.090\t0.030\n"));
        const QByteArray log = eventLogText();
        QCOMPARE(log.count("Archive line could not be written: " + crd.toUtf8()), 1);
        QCOMPARE(log.count("Archive lines written again; lines lost: 0; lines held and written late: 3 in " + crd.toUtf8()
                           + "\n"),
                 1);
        QCOMPARE(streak.heldLines(), 0);
        QVERIFY(!streak.failing());
    }

    // A full disk cuts a write where the space ends. The part of the line
    // that got through is taken back, so the file ends with its last whole
    // line, and the next line after space came back starts on a line of its
    // own instead of being glued to a broken one.
    void aLineTheDiskTakesInPartIsTakenBack_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("space"); // bytes left beyond what the file holds
        QTest::newRow("appended line, a few bytes fit")
            << int(ArchiveWrite::Append) << QByteArray("0.00\t150.00\t2.09\t0.03\n1\t151\t2.090\t0.030\n") << 7;
        QTest::newRow("appended line, nothing fits")
            << int(ArchiveWrite::Append) << QByteArray("0.00\t150.00\t2.09\t0.03\n") << 0;
        QTest::newRow("appended line, all but its line feed fit")
            << int(ArchiveWrite::Append) << QByteArray("0.00\t150.00\t2.09\t0.03\n") << 17;
        QTest::newRow("new file, its first line cut") << int(ArchiveWrite::Create) << QByteArray() << 10;
    }
    void aLineTheDiskTakesInPartIsTakenBack()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, before);
        QFETCH(int, space);
        QTemporaryDir journal, dir;
        startEventLogIn(journal.path());
        const QString path = dir.filePath(QStringLiteral("1.1.2022-9.5.crd"));
        if (mode == int(ArchiveWrite::Append))
            writeAll(path, before);
        const QByteArray line = "2\t152\t2.090\t0.030\n";
        const QByteArray next = "3\t153\t2.090\t0.030\n";
        QVERIFY(space < line.size());

        ArchiveLossStreak streak;
        {
            FileSizeLimit full(rlim_t(before.size() + space));
            QVERIFY(full.ok());
            QVERIFY(!writeArchiveLine(streak, path, line, ArchiveWrite(mode)));
            QCOMPARE(readAll(path), before);
        }
        QVERIFY(writeArchiveLine(streak, path, next, ArchiveWrite::Append));
        QCOMPARE(readAll(path), before + line + next);
        QCOMPARE(eventLogText().count("Archive lines written again; lines lost: 0; lines held and written late: 1 in "
                                      + path.toUtf8()),
                 1);
    }

    // A full disk from the launch on: every line the disk refuses waits in
    // the backlog, the launch line first, each with its own time, and all
    // are written in order once the disk takes them, by the next line or by
    // a retry alone; the journal tells how many came late. Only lines beyond
    // the backlog's bound are lost, and counted.
    void aFullDiskLosesNoLineOnceRoomReturns_data()
    {
        QTest::addColumn<int>("refused");  // lines written while the disk is full
        QTest::addColumn<bool>("retryAlone");
        QTest::newRow("the launch line alone") << 1 << false;
        QTest::newRow("the first minutes") << 300 << false;
        QTest::newRow("three hours of coordinate lines") << 9820 << false;
        QTest::newRow("written by the retry") << 40 << true;
        QTest::newRow("beyond the backlog") << ArchiveLossStreak::kBacklogLines + 25 << false;
    }
    void aFullDiskLosesNoLineOnceRoomReturns()
    {
        QFETCH(int, refused);
        QFETCH(bool, retryAlone);
        QTemporaryDir journal, dir;
        startEventLogIn(journal.path());
        const QString path = dir.filePath(QStringLiteral("1.1.2022-9.5.crd"));
        const auto lineAt = [](int i) {
            return i == 0 ? QByteArray("0.00\t150.00\t2.09\t0.03\n")
                          : QByteArray::number(i * 1.1, 'f', 1) + "\t" + QByteArray::number(150 + i) + "\t2.090\t0.030\n";
        };
        ArchiveLossStreak streak;
        QString text;
        {
            FileSizeLimit full(0);
            QVERIFY(full.ok());
            for (int i = 0; i < refused; ++i)
                QVERIFY(!writeArchiveLine(streak, path, lineAt(i), i == 0 ? ArchiveWrite::Create : ArchiveWrite::Append,
                                          &text));
            QCOMPARE(streak.retry(), 0);
        }
        const int held = std::min(refused, int(ArchiveLossStreak::kBacklogLines));
        const int lost = refused - held;
        QCOMPARE(streak.heldLines(), held);
        QCOMPARE(streak.lostInRun(), qint64(lost));
        if (retryAlone)
            QCOMPARE(streak.retry(), held);
        else
            QVERIFY(writeArchiveLine(streak, path, lineAt(refused), ArchiveWrite::Append, &text));

        QByteArray expected;
        for (int i = 0; i < held; ++i)
            expected += lineAt(i);
        if (!retryAlone)
            expected += lineAt(refused);
        const QByteArray file = readAll(path);
        QCOMPARE(file.size(), expected.size());
        QVERIFY(file == expected);
        QVERIFY(text.toLatin1() == file);
        QCOMPARE(streak.heldLines(), 0);
        QVERIFY(!streak.failing());
        const QByteArray log = eventLogText();
        QCOMPARE(log.count("Archive line could not be written: " + path.toUtf8() + "\n"), 1);
        QCOMPARE(log.count("Archive lines written again; lines lost: " + QByteArray::number(lost)
                           + "; lines held and written late: " + QByteArray::number(held) + " in "
                           + path.toUtf8() + "\n"),
                 1);
    }

    // A symbolic link planted in place of a flight file is refused and
    // journalled, and its target stays as it was; the archive directory
    // itself may be a link.
    void symbolicLinksInPlaceOfAFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("planted"); // "file", "dangling", "directory" or "" (none)
        QTest::addColumn<bool>("written");
        for (const int mode : {int(ArchiveWrite::Create), int(ArchiveWrite::Append)}) {
            const QByteArray m = mode == int(ArchiveWrite::Create) ? "create: " : "append: ";
            QTest::newRow(m + "link to a file") << mode << "file" << false;
            QTest::newRow(m + "dangling link") << mode << "dangling" << false;
            QTest::newRow(m + "archive directory is a link") << mode << "directory" << true;
        }
    }
    void symbolicLinksInPlaceOfAFile()
    {
        QFETCH(int, mode);
        QFETCH(QString, planted);
        QFETCH(bool, written);
        QTemporaryDir journal, root;
        startEventLogIn(journal.path());
        const QString realDir = root.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(realDir));
        const QString victim = root.filePath(QStringLiteral("victim"));
        QString dir = realDir;
        if (planted == QLatin1String("directory")) {
            dir = root.filePath(QStringLiteral("archive"));
            QVERIFY(QFile::link(realDir, dir));
        }
        const QString path = dir + QStringLiteral("/1.1.2022-9.5.crd.autosearch");
        if (planted == QLatin1String("file")) {
            writeAll(victim, "precious\n");
            QVERIFY(QFile::link(victim, path));
        } else if (planted == QLatin1String("dangling")) {
            QVERIFY(QFile::link(victim, path));
        }

        ArchiveLossStreak streak;
        const QByteArray line = "0   12.50 at (90.0-10.0)\n";
        QCOMPARE(writeArchiveLine(streak, path, line, ArchiveWrite(mode)), written);
        if (written) {
            QCOMPARE(readAll(realDir + QStringLiteral("/1.1.2022-9.5.crd.autosearch")), line);
            QVERIFY(!eventLogText().contains("could not be written"));
            return;
        }
        QCOMPARE(readAll(victim), planted == QLatin1String("file") ? QByteArray("precious\n") : QByteArray());
        QCOMPARE(QFile::exists(victim), planted == QLatin1String("file"));
        QVERIFY(QFileInfo(path).isSymLink());
        const QByteArray log = eventLogText();
        QCOMPARE(log.count("Archive line could not be written: " + path.toUtf8()
                           + " (a symbolic link stands in its place and is not followed)"),
                 1);
    }

    // A flight's file is created new, never over an existing one.
    void creatingNeverReplacesAFile()
    {
        QTemporaryDir journal, dir;
        startEventLogIn(journal.path());
        const QString path = dir.filePath(QStringLiteral("1.1.2022-9.5.tu"));
        writeAll(path, "0.00\t-5.20\t81.00\n12\t-5.31\t80.9\n");
        ArchiveLossStreak streak;
        QVERIFY(!writeArchiveLine(streak, path, "0.00\t-1.00\t50.00\n", ArchiveWrite::Create));
        QCOMPARE(readAll(path), QByteArray("0.00\t-5.20\t81.00\n12\t-5.31\t80.9\n"));
        QVERIFY(eventLogText().contains("Archive line could not be written: " + path.toUtf8()
                                        + " (the file exists already and is not replaced)"));
    }
};

WEXA_TEST_MAIN(TestFlightArchiveLoss)
#include "tst_flight_archive_loss.moc"
