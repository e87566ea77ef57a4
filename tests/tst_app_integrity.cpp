// The installation integrity check and the platform layer.
#include "app/app_paths.h"
#include "app/file_integrity_check.h"
#include "app/platform.h"
#include "test_station.h"

#include <QFile>
#include <QTemporaryDir>

class TestIntegrity : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<QString>("checked");   // relative to the station directory
        QTest::addColumn<QString>("change");    // what happens after the manifest is written
        QTest::addColumn<bool>("passes");
        QTest::newRow("listed and unchanged") << "services/anglesvc" << "" << true;
        QTest::newRow("doubled slash") << "services//anglesvc" << "" << true;
        QTest::newRow("sonde catalogue") << "sondes.ini" << "" << true;
        QTest::newRow("changed content") << "services/anglesvc" << "modify" << false;
        QTest::newRow("missing file") << "services/anglesvc" << "delete" << false;
        QTest::newRow("unlisted file") << "services/extra" << "add-unlisted" << false;
        QTest::newRow("no manifest") << "services/anglesvc" << "drop-manifest" << false;
        QTest::newRow("directory") << "services" << "" << false;
        QTest::newRow("outside the station") << "../elsewhere" << "" << false;
        QTest::newRow("a directory where the file was") << "services/anglesvc" << "replace-by-dir" << false;
    }

    void verdicts()
    {
        QFETCH(QString, checked);
        QFETCH(QString, change);
        QFETCH(bool, passes);
        TestStation station;
        station.writeDefaultStation();
        station.activate();
        const QString full = station.path() + QLatin1Char('/') + checked;
        if (change == QLatin1String("modify"))
            station.writeFile(QStringLiteral("services/anglesvc"), "#!/bin/sh\nexit 1\n");
        else if (change == QLatin1String("delete"))
            QVERIFY(QFile::remove(station.filePath(QStringLiteral("services/anglesvc"))));
        else if (change == QLatin1String("add-unlisted"))
            station.writeFile(QStringLiteral("services/extra"), "x");
        else if (change == QLatin1String("drop-manifest"))
            QVERIFY(QFile::remove(station.filePath(FileIntegrityCheck::manifestFileName())));
        else if (change == QLatin1String("replace-by-dir")) {
            QVERIFY(QFile::remove(station.filePath(QStringLiteral("services/anglesvc"))));
            QVERIFY(QDir(station.path()).mkpath(QStringLiteral("services/anglesvc")));
        }
        QCOMPARE(FileIntegrityCheck::instance()->checkFile(full), passes);
        QCOMPARE(FileIntegrityCheck::instance()->checkFileLogged(full), passes);
    }

    void onlyTheLoggedCheckWritesTheJournal()
    {
        TestStation station;
        station.writeDefaultStation();
        station.activate();
        QTemporaryDir archive;
        startEventLogIn(archive.path());
        const QString exe = servicesDirectory() + QStringLiteral("motor");
        const int before = eventLogText().size();
        QVERIFY(FileIntegrityCheck::instance()->checkFile(exe));
        QCOMPARE(eventLogText().size(), before);
        QVERIFY(FileIntegrityCheck::instance()->checkFileLogged(exe));
        QVERIFY(eventLogText().contains("passed: " + exe.toUtf8()));
        QVERIFY(!FileIntegrityCheck::instance()->checkFileLogged(exe + QStringLiteral("-missing")));
        QVERIFY(eventLogText().contains("failed (not listed in the integrity manifest): " + exe.toUtf8() + "-missing"));
    }

    void executableNamesDropTheWindowsSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("service") << "anglesvc.exe" << "anglesvc";
        QTest::newRow("upper case") << "DEC.EXE" << "DEC";
        QTest::newRow("no suffix") << "tlmdecoder" << "tlmdecoder";
        QTest::newRow("exe inside") << "exedec" << "exedec";
    }

    void executableNamesDropTheWindowsSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(platform::executableFileName(name), file);
    }

    void shellCommandsAreWaitedFor()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("done"));
        QCOMPARE(platform::runShellCommand(QStringLiteral("sleep 0.2; echo ok > '%1'").arg(marker)), 0);
        QVERIFY(QFile::exists(marker));
        QCOMPARE(platform::runShellCommand(QStringLiteral("exit 3")), 3);
    }

    void detachedStartRunsTheProgram()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("prog"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(platform::startDetached(script));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("started"))), 5000);
        QVERIFY(!platform::startDetached(dir.filePath(QStringLiteral("missing"))));
    }

    void quitMessagesWithoutAWindowAreNoOps()
    {
        QVERIFY(!platform::postQuitMessage(QStringLiteral("no window has this title 7f3a")));
        QVERIFY(!platform::windowExists(QStringLiteral("no window has this title 7f3a")));
    }
};

WEXA_TEST_MAIN(TestIntegrity)
#include "tst_app_integrity.moc"
