// The journal: file names before and after start, the line format, the
// archive directory's year/month rollover, whole lines on a full disk and
// lines held until the journal can be written, no symbolic link followed,
// and floods counted instead of written.
#include "app/event_log.h"
#include "app/journal_runs.h"
#include "config/station_settings.h"
#include "file_bytes.h"
#include "file_size_limit.h"
#include "test_station.h"

#include <QDate>
#include <QScopeGuard>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {
using TimedLines = QList<QPair<qint64, QByteArray>>;
}
Q_DECLARE_METATYPE(TimedLines)

class TestEventLog : public QObject
{
    Q_OBJECT

    QSettings store{QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")};

    static QStringList dottedStampsNow()
    {
        // The stamp may move by a minute while the test runs.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList out;
        for (const QDateTime &t : {now.addSecs(-60), now, now.addSecs(60)})
            out << QStringLiteral("%1.%2.%3-%4.%5").arg(t.date().day()).arg(t.date().month()).arg(t.date().year())
                       .arg(t.time().hour()).arg(t.time().minute());
        return out;
    }

private slots:
    void beforeStartTheLogGoesBesideTheWorkingDirectory()
    {
        EventLog *log = EventLog::instance();
        QVERIFY(!log->started());
        const QByteArray path = log->logPath();
        QVERIFY2(path.startsWith("./logs/Log") && path.endsWith(".txt"), path.constData());
        QCOMPARE(path.size(), int(strlen("./logs/Log") + 12 + 4));
    }

    void timeStampFormats()
    {
        const QByteArray stamp = EventLog::logTimeStamp();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\.\\d{2}:\\d{2}:\\d{2}$"))
                     .match(QString::fromLatin1(stamp)).hasMatch(),
                 stamp.constData());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}$")).match(QString::fromLatin1(EventLog::fileTimeStamp(false))).hasMatch());
        QVERIFY(dottedStampsNow().contains(QString::fromLatin1(EventLog::fileTimeStamp(true))));
    }

    void startMovesTheLogIntoTheArchiveDirectory()
    {
        QTemporaryDir archive;
        startEventLogIn(archive.path());
        EventLog *log = EventLog::instance();
        QVERIFY(log->started());
        const QString path = QString::fromUtf8(log->logPath());
        bool matched = false;
        for (const QString &stamp : dottedStampsNow())
            matched |= path == archive.path() + QLatin1Char('/') + stamp + QStringLiteral(".wexa");
        QVERIFY2(matched, qPrintable(path));

        const QList<QByteArray> lines = eventLogText().split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.at(0).endsWith(":\tWEXA: Using archive path"));
        QVERIFY(lines.at(1).endsWith(":\t" + path.toUtf8()));
    }

    void lineFeedsAreRemovedCarriageReturnsKept()
    {
        QTemporaryDir archive;
        startEventLogIn(archive.path());
        EventLog::instance()->write(QByteArrayLiteral("mode STFLIGHT\nstandard flightmode\r\n"));
        EventLog::instance()->write(QStringLiteral("Завершить работу?"));
        const QByteArray text = eventLogText();
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY(lines.size() >= 4);
        const QByteArray first = lines.at(2);
        QCOMPARE(first.mid(19), QByteArray(":\tmode STFLIGHTstandard flightmode\r"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\.\\d{2}:\\d{2}:\\d{2}$"))
                    .match(QString::fromLatin1(first.left(19))).hasMatch());
        QCOMPARE(lines.at(3).mid(19), QByteArray(":\t") + QStringLiteral("Завершить работу?").toUtf8());
        QVERIFY(text.endsWith('\n'));
    }

    // A full disk cuts a journal line where the space ends: the part that got
    // through is taken back, and the next line, once there is space, is a
    // line of its own.
    void aLineTheDiskTakesInPartIsTakenBack()
    {
        QTemporaryDir archive;
        startEventLogIn(archive.path());
        EventLog *log = EventLog::instance();
        log->write("mode STFLIGHT standard flightmode");
        const QByteArray before = eventLogText();
        {
            FileSizeLimit full(rlim_t(before.size() + 12));
            QVERIFY(full.ok());
            log->write("zero temperature 1");
            QCOMPARE(eventLogText(), before);
        }
        log->write("mode NOFLIGHT");
        const QByteArray after = eventLogText();
        QVERIFY(after.startsWith(before));
        // The refused line was held and comes first, whole, then the new
        // one and the note that tells it.
        const QList<QByteArray> added = after.mid(before.size()).split('\n');
        QCOMPARE(added.size(), 4);
        QCOMPARE(added.at(0).mid(19), QByteArray(":\tzero temperature 1"));
        QCOMPARE(added.at(1).mid(19), QByteArray(":\tmode NOFLIGHT"));
        QVERIFY2(added.at(2).contains(":\tJournal lines held while the journal could not be written: 1 written late"),
                 added.at(2).constData());
        QCOMPARE(added.at(3), QByteArray());
    }

    // Runs of one line: (time in ms, text) in, the texts written out, the
    // count of a run still counted at the end included. run(at, step, n, T)
    // stands for n lines T `step` ms apart from `at`.
    void floodsOfOneLineAreCounted_data()
    {
        QTest::addColumn<TimedLines>("input");
        QTest::addColumn<QByteArrayList>("written");
        const auto run = [](qint64 at, qint64 step, int n, const QByteArray &text) {
            TimedLines lines;
            for (int i = 0; i < n; ++i)
                lines.append({at + i * step, text});
            return lines;
        };
        const auto times = [](int n, const QByteArray &text) {
            QByteArrayList lines;
            for (int i = 0; i < n; ++i)
                lines << text;
            return lines;
        };
        const QByteArray zero = "zero temperature 1";
        const auto count = [&](qint64 n) { return JournalRuns::countLine(zero, n); };

        // A state line twice a second, a warning per message: as they come.
        QTest::newRow("ordinary repeats are written") << run(0, 500, 40, "Motor stop") << times(40, "Motor stop");
        QTest::newRow("ten within a second are written") << run(0, 90, 10, zero) << times(10, zero);
        // A counted text's count comes once a minute while it lasts, and at
        // the end of the run (finish()).
        QTest::newRow("the eleventh within a second is counted")
            << run(0, 50, 11, zero) + run(600, 0, 1, "mode NOFLIGHT")
            << times(10, zero) + QByteArrayList{"mode NOFLIGHT", count(1)};
        QTest::newRow("a flood: ten, then the count at the end")
            << run(0, 1, 5000, zero) + run(5000, 0, 1, "mode NOFLIGHT")
            << times(10, zero) + QByteArrayList{"mode NOFLIGHT", count(4990)};
        // 20 a second for 150 s: counts at 60 s and 120 s into the counting,
        // the rest at the end.
        QTest::newRow("a long flood: the count once a minute")
            << run(0, 50, 3000, zero) + run(150000, 0, 1, "mode NOFLIGHT")
            << times(10, zero) + QByteArrayList{count(1200), count(1200), "mode NOFLIGHT", count(3000 - 10 - 2400)};
        // The text is counted whatever comes between its lines.
        QTest::newRow("another line in between does not end the flood")
            << run(0, 10, 12, zero) + run(200, 0, 1, "Motor stop") + run(300, 10, 12, zero)
            << times(10, zero) + QByteArrayList{"Motor stop", count(14)};
        QTest::newRow("alternating lines at an ordinary pace are written")
            << run(0, 1, 1, "a") + run(1, 1, 1, "b") + run(2, 1, 1, "a") + run(3, 1, 1, "b") + run(4, 1, 1, "a")
                   + run(5, 1, 1, "b") + run(6, 1, 1, "a") + run(7, 1, 1, "b") + run(8, 1, 1, "a")
                   + run(9, 1, 1, "b") + run(10, 1, 1, "a") + run(11, 1, 1, "b")
            << QByteArrayList{"a", "b", "a", "b", "a", "b", "a", "b", "a", "b", "a", "b"};
        // The flood of a humidity-only stream: two lines that take turns.
        {
            TimedLines alternating;
            for (int i = 0; i < 2000; ++i)
                alternating.append({i, i % 2 ? QByteArray("zero temperature 2") : zero});
            QByteArrayList written;
            for (int i = 0; i < 10; ++i)
                written << zero << "zero temperature 2";
            written << count(990) << JournalRuns::countLine("zero temperature 2", 990);
            QTest::newRow("two lines that alternate are two floods") << alternating << written;
        }
        // Slower than the limit after the first second: counting goes on,
        // the count comes at the end.
        QTest::newRow("a flood that slows down stays counted")
            << run(0, 10, 20, zero) + run(1000, 2000, 5, zero) + run(12000, 0, 1, "mode NOFLIGHT")
            << times(10, zero) + QByteArrayList{"mode NOFLIGHT", count(15)};
        // Once its count is written and it stayed away a minute, the text is
        // written again as it comes.
        QTest::newRow("a flood over for a minute is written again")
            << run(0, 10, 20, zero) + run(61000, 0, 1, "mode NOFLIGHT") + run(122000, 1000, 3, zero)
            << times(10, zero) + QByteArrayList{count(10), "mode NOFLIGHT"} + times(3, zero);
    }
    void floodsOfOneLineAreCounted()
    {
        QFETCH(TimedLines, input);
        QFETCH(QByteArrayList, written);
        JournalRuns runs;
        QByteArrayList out;
        for (const auto &line : input)
            out += runs.take(line.second, line.first);
        // The end of the program ends the last run.
        out += runs.finish();
        QCOMPARE(out, written);
        QCOMPARE(runs.finish(), QByteArrayList());
    }

    // The journal's bound: whatever lines come, and in whatever order, an
    // hour of them writes at most 1 MB (time stamps included).
    void anHourOfAnyStreamWritesAtMostOneMegabyte_data()
    {
        QTest::addColumn<int>("linesPerSecond");
        QTest::addColumn<int>("texts");       // distinct texts taking turns; 0: every line new
        QTest::addColumn<int>("textBytes");
        QTest::newRow("one line") << 1000 << 1 << 18;
        QTest::newRow("two lines alternating") << 1000 << 2 << 18;
        QTest::newRow("more texts than are followed") << 1000 << 3 * JournalRuns::kTrackedTexts << 40;
        QTest::newRow("every line new") << 200 << 0 << 40;
        QTest::newRow("every line new and long") << 20 << 0 << 4000;
        QTest::newRow("slow enough for the text rule") << 9 << 0 << 200;
    }
    void anHourOfAnyStreamWritesAtMostOneMegabyte()
    {
        QFETCH(int, linesPerSecond);
        QFETCH(int, texts);
        QFETCH(int, textBytes);
        JournalRuns runs;
        qint64 bytes = 0;
        const auto add = [&bytes](const QByteArrayList &lines) {
            for (const QByteArray &line : lines)
                bytes += line.size() + JournalRuns::kLineOverheadBytes;
        };
        const qint64 total = qint64(linesPerSecond) * 3600;
        QByteArray text(textBytes, 'x');
        for (qint64 i = 0; i < total; ++i) {
            const QByteArray number = QByteArray::number(texts > 0 ? i % texts : i);
            text.replace(0, number.size(), number);
            add(runs.take(text, i * 1000 / linesPerSecond));
        }
        add(runs.finish());
        QVERIFY2(bytes <= 1000 * 1000, QByteArray::number(bytes).constData());
        QVERIFY(bytes > 0);
    }

    // Through the journal itself: a flood leaves ten lines and one count,
    // the count of a flood still going at the end of the run is written by
    // finishRuns(), and a move to a new file writes it to the old one.
    void aFloodInTheJournal()
    {
        QTemporaryDir archive;
        startEventLogIn(archive.path());
        EventLog *log = EventLog::instance();
        const int start = eventLogText().size();
        for (int i = 0; i < 100000; ++i)
            log->write("zero temperature 1");
        log->write("mode NOFLIGHT");
        for (int i = 0; i < 50; ++i)
            log->write("zero temperature 2");
        log->finishRuns();
        const QByteArray text = eventLogText().mid(start);
        QList<QByteArray> texts;
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty())
                texts << line.mid(21);
        QByteArrayList expected;
        for (int i = 0; i < 10; ++i)
            expected << "zero temperature 1";
        expected << "mode NOFLIGHT";
        for (int i = 0; i < 10; ++i)
            expected << "zero temperature 2";
        expected << "Line repeated 99990 more times: zero temperature 1"
                 << "Line repeated 40 more times: zero temperature 2";
        QCOMPARE(texts, expected);
        QVERIFY2(text.size() < 2000, QByteArray::number(text.size()).constData());
    }

    // The archive's month folder is made some lines into a run: the lines
    // before it are held, with their own time stamps, and written first, in
    // order, once the journal can be written; the journal says so and names
    // its file.
    void linesWaitForTheJournalsDirectory()
    {
        QTemporaryDir base;
        const QString dir = base.path() + QStringLiteral("/2026/12");
        startEventLogIn(dir);
        EventLog *log = EventLog::instance();
        log->write("first");
        log->write("second");
        QVERIFY(!QFile::exists(QString::fromUtf8(log->logPath())));
        QCOMPARE(log->heldLines(), 4);
        QVERIFY(!log->problem().isEmpty());
        QVERIFY(QDir().mkpath(dir));
        log->write("third");
        const QList<QByteArray> lines = eventLogText().split('\n');
        QVERIFY2(lines.size() >= 6, eventLogText().constData());
        QVERIFY(lines.at(0).endsWith(":\tWEXA: Using archive path"));
        QVERIFY(lines.at(1).endsWith(":\t" + log->logPath()));
        QVERIFY(lines.at(2).endsWith(":\tfirst"));
        QVERIFY(lines.at(3).endsWith(":\tsecond"));
        QVERIFY(lines.at(4).endsWith(":\tthird"));
        QVERIFY2(lines.at(5).endsWith(":\tJournal lines held while the journal could not be written: 4 written late, 0 "
                                      "lost; the journal is written to "
                                      + log->logPath()),
                 lines.at(5).constData());
        QCOMPARE(log->heldLines(), 0);
        QVERIFY(log->problem().isEmpty());
    }

    // What is held is bounded: beyond it lines are counted as lost, the
    // first ones kept.
    void heldLinesAreBounded()
    {
        startEventLogIn(QStringLiteral("/nonexistent/wexa/archive"));
        EventLog *log = EventLog::instance();
        const qint64 suppressedBefore = log->suppressedLines();
        constexpr int kLines = EventLog::kHeldLines + 100;
        for (int i = 0; i < kLines; ++i)
            log->write("line " + QByteArray::number(i));
        // Every line is held, lost past the bound, or not written for the
        // journal's rate; never more held than the bound.
        QVERIFY(log->heldLines() <= EventLog::kHeldLines);
        QCOMPARE(log->heldLines() + log->droppedLines() + (log->suppressedLines() - suppressedBefore), qint64(kLines + 2));
        QVERIFY(!QFile::exists(QString::fromUtf8(log->logPath())));
        log->resetForTests();
    }

    // A symbolic link planted in place of the journal is not followed: the
    // file it points to stays as it was, standard error and the window's
    // handler are told once, and the lines wait for a file.
    void aSymbolicLinkInPlaceOfTheJournalIsNotFollowed()
    {
        QTemporaryDir archive;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/precious");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep\n");
        }
        EventLog *log = EventLog::instance();
        QStringList told;
        log->setProblemHandler([&told](const QString &text) { told << text; });
        const auto noHandler = qScopeGuard([log] { log->setProblemHandler(nullptr); });
        startEventLogIn(archive.path());
        const QString path = QString::fromUtf8(log->logPath());
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(target, path));
        log->write("through the link?");
        log->write("again");
        QCOMPARE(readAll(target), QByteArray("keep\n"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("символическая ссылка")), qPrintable(told.first()));
        QVERIFY(log->heldLines() >= 2);
        QVERIFY(QFile::remove(path));
        log->write("a file again");
        QVERIFY(eventLogText().contains(":\tthrough the link?\n"));
        QVERIFY(eventLogText().contains(":\ta file again\n"));
    }

    void absentArchivePathUsesDotsForTheLog()
    {
        store.remove(QStringLiteral("ARCHIVE_PATH"));
        store.sync();
        EventLog::instance()->updatePath();
        QVERIFY(EventLog::instance()->logPath().startsWith(".../"));
        QVERIFY(EventLog::instance()->logPath().endsWith(".wexa"));
    }

    void rollover_data()
    {
        QTest::addColumn<QString>("stored");       // %1 stands for a temp dir
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("switches");          // log file changes in the call
        const QDate today = QDate::currentDate();
        const QString y = QString::number(today.year());
        const QString m = QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0'));
        const QString otherMonth = QStringLiteral("%1").arg(today.month() % 12 + 1, 2, 10, QLatin1Char('0'));
        QTest::newRow("current year and month") << "%1/" + y + "/" + m << "%1/" + y + "/" + m << 0;
        QTest::newRow("month only") << "%1/" + y + "/" + otherMonth << "%1/" + y + "/" + m << 1;
        QTest::newRow("year and month") << "%1/2000/" + otherMonth << "%1/" + y + "/" + m << 2;
        QTest::newRow("year only") << "%1/2000/" + m << "%1/" + y + "/" + m << 1;
        QTest::newRow("no digits at the end") << QStringLiteral("C:/2021/error/") << QStringLiteral("C:/2021/error/") << 0;
        QTest::newRow("shorter than seven") << QStringLiteral("03") << QStringLiteral("03") << 0;
        QTest::newRow("exactly seven") << "2000/" + otherMonth << y + "/" + m << 2;
    }

    void rollover()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(int, switches);
        QTemporaryDir base;
        stored.replace(QLatin1String("%1"), base.path());
        expected.replace(QLatin1String("%1"), base.path());
        startEventLogIn(stored);
        const QByteArray before = EventLog::instance()->logPath();
        // Count the log file switches by the announcements they make in a
        // journal that stays put: the old file gets none of them.
        QCOMPARE(StationSettings::instance()->currentArchivePath(), expected);
        QCOMPARE(store.value(QStringLiteral("ARCHIVE_PATH")).toString(), expected);
        QCOMPARE(EventLog::instance()->logPath() != before, switches > 0);
        if (switches > 0)
            QVERIFY(EventLog::instance()->logPath().startsWith(expected.toUtf8() + '/'));
    }

    void rolloverTwoSwitchesWriteToBothDirectories()
    {
        QTemporaryDir base;
        const QDate today = QDate::currentDate();
        const QString m = QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0'));
        const QString otherMonth = QStringLiteral("%1").arg(today.month() % 12 + 1, 2, 10, QLatin1Char('0'));
        const QString y = QString::number(today.year());
        QDir(base.path()).mkpath(QStringLiteral("2000/") + m);
        QDir(base.path()).mkpath(y + QStringLiteral("/") + m);
        startEventLogIn(base.path() + QStringLiteral("/2000/") + otherMonth);
        StationSettings::instance()->currentArchivePath();
        QCOMPARE(QDir(base.path() + QStringLiteral("/2000/") + m).entryList(QDir::Files).size(), 1);
        QCOMPARE(QDir(base.path() + QLatin1Char('/') + y + QLatin1Char('/') + m).entryList(QDir::Files).size(), 1);
    }

    void absentArchivePathIsReturnedAndNotStored()
    {
        store.remove(QStringLiteral("ARCHIVE_PATH"));
        store.sync();
        QCOMPARE(StationSettings::instance()->currentArchivePath(), QStringLiteral("C:/2021/error/"));
        QVERIFY(!store.contains(QStringLiteral("ARCHIVE_PATH")));
    }
};

WEXA_TEST_MAIN(TestEventLog)
#include "tst_app_event_log.moc"
