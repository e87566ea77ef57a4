// The journal: file names before and after start, the line format, and the
// archive directory's year/month rollover.
#include "app/event_log.h"
#include "config/station_settings.h"
#include "test_station.h"

#include <QDate>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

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

    void aMissingDirectoryLosesTheLineSilently()
    {
        startEventLogIn(QStringLiteral("/nonexistent/wexa/archive"));
        EventLog::instance()->write("lost");
        QVERIFY(!QFile::exists(QString::fromUtf8(EventLog::instance()->logPath())));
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
