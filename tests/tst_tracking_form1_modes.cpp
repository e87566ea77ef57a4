// The tracking modes driven by reports from a stand-in angle service, with a
// stand-in drive service recording the letters and a stand-in range service
// running the main cycle: following before launch and in standard flight,
// the over-station passage and the sequences after it, the silence of the
// angle service and the start-up frequency word. Uses FakeService.
#include "ui_form1.h" // generated for this test from the window design
#include "tst_tracking_form1_fixture.h"

#include "app/event_log.h"
#include "tracking/tracking_rules.h"
#include "ui/azimuth_display.h"

#include <QTemporaryDir>

class TestTrackingModes : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    TrackingRig rig;

    Ui::Form1 *ui() { return rig.w->ui; }

private slots:
    void initTestCase()
    {
        startEventLogIn(archive.path());
        QVERIFY(rig.build(trackingSettings(), this));
    }

    void init()
    {
        // The start-up test watches the window as it comes up.
        if (qstrcmp(QTest::currentTestFunction(), "startUpWordFollowsEachConnection") != 0)
            rig.reset();
    }

    // Runs first: the word goes out 3 s after the angle link connects, and
    // again after every reconnection.
    void startUpWordFollowsEachConnection()
    {
        Form1 *w = rig.w.get();
        const QByteArray word = "   0-1800014800NNNNn";
        QVERIFY2(w->startupTimer->isActive() || rig.angle.received().startsWith(word), rig.angle.received().constData());
        QCOMPARE(w->startupTimer->interval(), 3000);
        QVERIFY(w->startupTimer->isSingleShot());
        QTRY_VERIFY_WITH_TIMEOUT(!w->startupTimer->isActive(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.angle.received(), word + "\n", 2000);
        QCOMPARE(w->freqCode, 14800);

        rig.angle.clearReceived();
        const int accepted = rig.angle.acceptedCount();
        rig.angle.dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(rig.angle.acceptedCount() > accepted && w->angleClient->connected, 6000);
        QVERIFY(w->startupTimer->isActive());
        QVERIFY(rig.angle.received().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rig.angle.received().startsWith(word + "\n"), 5000);
    }

    void noFlightKeepsTheAntennaUnderTheBeam_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<int>("deflection");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<QByteArray>("reply"); // its first four characters; empty: no reply
        QTest::newRow("6.0 to the right") << false << 360 << QByteArray("b\n\n") << QByteArray("   0");
        QTest::newRow("6.0 to the left") << false << -360 << QByteArray("a\n\n") << QByteArray("   0");
        QTest::newRow("5.98 to the right") << false << 359 << QByteArray() << QByteArray();
        QTest::newRow("5.98 to the left") << false << -359 << QByteArray() << QByteArray();
        QTest::newRow("lock keeps the deflection") << true << 360 << QByteArray("b\n\n") << QByteArray(" 360");
    }

    void noFlightKeepsTheAntennaUnderTheBeam()
    {
        QFETCH(bool, lock);
        QFETCH(int, deflection);
        QFETCH(QByteArray, letters);
        QFETCH(QByteArray, reply);
        if (lock) {
            ui()->LockButton->setChecked(true);
            rig.replies();
            rig.angle.clearReceived();
        }
        ui()->azdegLabel->setText(QStringLiteral("-"));
        QVERIFY(rig.report(reportAt(100, 40, deflection)));
        QCOMPARE(rig.driveLetters(), letters);
        const QList<QByteArray> replies = rig.replies();
        QCOMPARE(replies.isEmpty() ? QByteArray() : replies.last().left(4), reply);
        // A report that moved the antenna leaves the indicators as they were.
        QCOMPARE(ui()->azdegLabel->text(), letters.isEmpty() ? QStringLiteral("100.00") : QStringLiteral("-"));
    }

    void standardFlightFollowsTheBeam_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("turning");
        QTest::addColumn<int>("deflection");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<bool>("turningAfter");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("slow right from 3") << true << false << 180 << QByteArray("w\n\n") << true << QByteArray();
        QTest::newRow("slow left from -3") << true << false << -180 << QByteArray("q\n\n") << true << QByteArray();
        QTest::newRow("below 3 nothing") << true << false << 179 << QByteArray() << false << QByteArray();
        QTest::newRow("turning goes on at 2") << true << true << 120 << QByteArray() << true << QByteArray();
        QTest::newRow("stop within 1") << true << true << 60 << QByteArray("s\n\n") << false << QByteArray();
        QTest::newRow("stop within -1") << true << true << -60 << QByteArray("s\n\n") << false << QByteArray();
        // Slow right blocks the drive, so the fast command waits.
        QTest::newRow("6 right: slow only") << true << false << 360 << QByteArray("w\n\n") << true << QByteArray();
        // Slow left does not block: the fast command follows in the same report.
        QTest::newRow("6 left: slow then fast") << true << false << -360 << QByteArray("q\n\na\n\n") << false
                                                << QByteArray("-360");
        QTest::newRow("no lock: no slow") << false << false << 180 << QByteArray() << false << QByteArray();
        QTest::newRow("no lock: fast, deflection zeroed") << false << false << 360 << QByteArray("b\n\n") << false
                                                          << QByteArray("   0");
        QTest::newRow("no lock: turning not stopped") << false << true << 0 << QByteArray() << true << QByteArray();
    }

    void standardFlightFollowsTheBeam()
    {
        QFETCH(bool, lock);
        QFETCH(bool, turning);
        QFETCH(int, deflection);
        QFETCH(QByteArray, letters);
        QFETCH(bool, turningAfter);
        QFETCH(QByteArray, reply);
        Form1 *w = rig.w.get();
        ui()->LockButton->setChecked(lock);
        rig.replies();
        rig.angle.clearReceived();
        w->trackingMode = STFLIGHT;
        w->manualMotion = turning;
        QVERIFY(rig.report(reportAt(100, 40, deflection)));
        QCOMPARE(rig.driveLetters(), letters);
        QCOMPARE(w->manualMotion, turningAfter);
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        const QList<QByteArray> replies = rig.replies();
        QCOMPARE(replies.isEmpty() ? QByteArray() : replies.last().left(4), reply);
    }

    void rangeSwitchesComeOncePerRun_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("nearBeamOff");
        QTest::addColumn<bool>("attenuatorOff");
        QTest::newRow("1100 m: nothing") << "1100" << false << false;
        QTest::newRow("1101 m: wide beam off") << "1101" << true << false;
        QTest::newRow("3101 m: both") << "3101" << true << true;
        QTest::newRow("not a number") << "/////" << false << false;
    }

    void rangeSwitchesComeOncePerRun()
    {
        QFETCH(QString, range);
        QFETCH(bool, nearBeamOff);
        QFETCH(bool, attenuatorOff);
        Form1 *w = rig.w.get();
        w->trackingMode = STFLIGHT;
        ui()->farnearBox->setChecked(true);
        ui()->cbAtt->setChecked(true);
        ui()->distLabel->setText(range);
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(w->nearBeamSwitched, nearBeamOff);
        QCOMPARE(w->attenuatorSwitched, attenuatorOff);
        QCOMPARE(ui()->farnearBox->isChecked(), !nearBeamOff && !attenuatorOff);
        QCOMPARE(ui()->cbAtt->isChecked(), !attenuatorOff);
        if (nearBeamOff)
            QCOMPARE(ui()->farnearBox->styleSheet(), QStringLiteral("QLabel { color : black; }"));

        // Switched back on by the operator, they stay on for the rest of the run.
        ui()->farnearBox->setChecked(true);
        ui()->cbAtt->setChecked(true);
        QVERIFY(rig.report(reportAt(100, 40)));
        QVERIFY(ui()->farnearBox->isChecked());
        QVERIFY(ui()->cbAtt->isChecked());
    }

    void overStationEntryNeedsTheLock_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<double>("elevation");
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<bool>("enters");
        QTest::addColumn<double>("goal");
        QTest::newRow("95 with lock") << true << false << 95.0 << 200.5 << true << 20.5;
        QTest::newRow("goal of 180 is 360") << true << false << 96.0 << 180.0 << true << 360.0;
        QTest::newRow("just below 95") << true << false << 94.98 << 200.0 << false << 0.0;
        QTest::newRow("lock off") << false << false << 100.0 << 200.0 << false << 0.0;
        QTest::newRow("held after a passage") << true << true << 100.0 << 200.0 << false << 0.0;
    }

    void overStationEntryNeedsTheLock()
    {
        QFETCH(bool, lock);
        QFETCH(bool, hold);
        QFETCH(double, elevation);
        QFETCH(double, azimuth);
        QFETCH(bool, enters);
        QFETCH(double, goal);
        Form1 *w = rig.w.get();
        ui()->LockButton->setChecked(lock);
        rig.replies();
        rig.angle.clearReceived();
        w->trackingMode = STFLIGHT;
        w->overstHold = hold;
        w->goalAzimuth = 0;
        QVERIFY(rig.report(reportAt(azimuth, elevation)));
        QCOMPARE(w->trackingMode, int(enters ? OSFLIGHT : STFLIGHT));
        QCOMPARE(w->goalAzimuth, float(goal));
        QCOMPARE(ui()->label_7->text(), enters ? w->label7Caption : QString());
        if (enters) {
            QVERIFY(!ui()->LockButton->isChecked());
            QVERIFY(ui()->btnLeftAlways->isEnabled() && ui()->ButtonUp->isEnabled());
            QCOMPARE(w->elevationCommand, 85 * 60);
            // Deflection 0, elevation 85 - 30 degrees, lock off.
            QCOMPARE(rig.lastReply(), QByteArray("   0 3300014800NNNNn"));
        }
        ui()->label_7->clear();
    }

    void overStationTurnsTheAntennaRound_data()
    {
        QTest::addColumn<double>("goal");
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<int>("deflection");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("10 right: fast") << 20.0 << 10.0 << 0 << QByteArray("b\n\n") << false << QByteArray("   0");
        QTest::newRow("6 right: fast") << 20.0 << 14.0 << 0 << QByteArray("b\n\n") << false << QByteArray("   0");
        QTest::newRow("10 left: fast") << 20.0 << 30.0 << 0 << QByteArray("a\n\n") << false << QByteArray("   0");
        QTest::newRow("across north: right") << 5.0 << 355.0 << 0 << QByteArray("b\n\n") << false << QByteArray("   0");
        QTest::newRow("4 right: slow w") << 20.0 << 16.0 << 0 << QByteArray("w\n\n") << false << QByteArray("   0");
        QTest::newRow("3 right: slow w") << 20.0 << 17.0 << 0 << QByteArray("w\n\n") << false << QByteArray("   0");
        QTest::newRow("4 left: slow q") << 20.0 << 24.0 << 0 << QByteArray("q\n\n") << false << QByteArray("   0");
        QTest::newRow("2 right: step and stop") << 20.0 << 18.0 << 120 << QByteArray("s\n\n") << true << QByteArray(" 180");
        QTest::newRow("1 left: step and stop") << 20.0 << 21.0 << 120 << QByteArray("s\n\n") << true << QByteArray("  60");
        QTest::newRow("step held at 600") << 20.0 << 19.0 << 600 << QByteArray("s\n\n") << true << QByteArray(" 600");
    }

    void overStationTurnsTheAntennaRound()
    {
        QFETCH(double, goal);
        QFETCH(double, azimuth);
        QFETCH(int, deflection);
        QFETCH(QByteArray, letters);
        QFETCH(bool, finished);
        QFETCH(QByteArray, reply);
        Form1 *w = rig.w.get();
        w->trackingMode = OSFLIGHT;
        w->goalAzimuth = float(goal);
        w->elevationCommand = 5100;
        ui()->label_7->setText(w->label7Caption);
        // The report's elevation does not move the held one.
        QVERIFY(rig.report(reportAt(azimuth, 70, deflection)));
        QCOMPARE(rig.driveLetters(), letters);
        QCOMPARE(w->elevationCommand, 5100);
        const QList<QByteArray> replies = rig.replies();
        QVERIFY(!replies.isEmpty());
        QCOMPARE(replies.first().left(4), reply);
        QCOMPARE(w->trackingMode, int(finished ? STFLIGHT : OSFLIGHT));
        QCOMPARE(w->overstHold, finished);
        QCOMPARE(ui()->label_7->text().isEmpty(), finished);
        QCOMPARE(w->lockTimer->isActive(), finished);
        QCOMPARE(w->overstTimer->isActive(), finished);
        if (finished) {
            QCOMPARE(w->lockTimer->interval(), 2000);
            QCOMPARE(w->overstTimer->interval(), 5000);
            QVERIFY(w->lockTimer->isSingleShot() && w->overstTimer->isSingleShot());
        }
    }

    void lockReturnsThenEntryIsAllowedAgain()
    {
        Form1 *w = rig.w.get();
        w->trackingMode = OSFLIGHT;
        w->goalAzimuth = 20;
        QVERIFY(rig.report(reportAt(20, 70)));
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        QVERIFY(!ui()->LockButton->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(ui()->LockButton->isChecked(), 3000);
        QVERIFY(w->overstHold);
        QVERIFY(!ui()->ButtonUp->isEnabled());
        // Still held: no new passage yet.
        QVERIFY(rig.report(reportAt(20, 97)));
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        QTRY_VERIFY_WITH_TIMEOUT(!w->overstHold, 4000);
        QVERIFY(rig.report(reportAt(20, 97)));
        QCOMPARE(w->trackingMode, int(OSFLIGHT));
        QCOMPARE(w->goalAzimuth, 200.0f);
    }

    void silenceIsReportedOncePer111Cycles_data()
    {
        QTest::addColumn<int>("cycles");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("warnings");
        QTest::newRow("11 cycles") << 11 << false << 0;
        QTest::newRow("12 cycles") << 12 << false << 1;
        QTest::newRow("122 cycles") << 122 << false << 1;
        QTest::newRow("123 cycles") << 123 << false << 2;
        QTest::newRow("234 cycles") << 234 << false << 3;
        QTest::newRow("during autosearch") << 123 << true << 0;
    }

    void silenceIsReportedOncePer111Cycles()
    {
        QFETCH(int, cycles);
        QFETCH(bool, searching);
        QFETCH(int, warnings);
        Form1 *w = rig.w.get();
        w->autosearchRunning = searching;
        const int before = eventLogText().size();
        for (int i = 0; i < cycles; ++i)
            w->timerHandler();
        QCOMPARE(eventLogText().mid(before).count(" Micro PC connection timeout!"), warnings);
        QCOMPARE(w->angleClient->stale, warnings > 0);
        QVERIFY(w->upperSilence <= 99);
        // A report ends the silence.
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(w->upperSilence, 0);
        QVERIFY(!w->angleClient->stale);
        QCOMPARE(ui()->upperSystemLabel->styleSheet(), QString::fromLatin1(Client::greenStyle()));
    }

    // A standard flight's tracking as the services see it: range messages run
    // the main cycle, reports take the window from standard flight over the
    // station and back.
    void standardFlightOverTheStationAndBack()
    {
        Form1 *w = rig.w.get();
        w->inFlight = true;
        w->trackingMode = STFLIGHT;
        ui()->LockButton->setChecked(true);
        QVERIFY(rig.rangeDelivery(rangeMessage(5000)));
        QCOMPARE(ui()->distLabel->text(), QStringLiteral("5000"));
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("TVIZA Время пуска: ")));
        QVERIFY(!w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС")));

        for (double elevation : {60.0, 80.0, 94.5}) {
            QVERIFY(rig.report(reportAt(200, elevation)));
            QCOMPARE(w->trackingMode, int(STFLIGHT));
        }
        QCOMPARE(ui()->eldegLabel->text(), QStringLiteral("94.50"));
        QVERIFY(rig.report(reportAt(200, 95.5)));
        QCOMPARE(w->trackingMode, int(OSFLIGHT));
        QCOMPARE(w->goalAzimuth, 20.0f);
        QVERIFY(rig.rangeDelivery(rangeMessage(5100)));
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" ПЕРЕБРОС АЗИМУТА, НЕ ПЕРЕМЕЩАЙТЕ ЛОКАТОР")));
        QCOMPARE(ui()->label_7->text(), w->label7Caption);

        // The antenna turns round to the right, fast and then slowly.
        for (double azimuth : {200.0, 260.0, 320.0, 10.0, 16.0, 19.0}) {
            QTRY_VERIFY_WITH_TIMEOUT(!w->motorBlocked, 2000);
            QVERIFY(rig.report(reportAt(azimuth, 88)));
        }
        QCOMPARE(rig.driveLetters(), QByteArray("b\n\nb\n\nb\n\nb\n\nw\n\ns\n\n"));
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        QVERIFY(ui()->label_7->text().isEmpty());
        QVERIFY(rig.rangeDelivery(rangeMessage(5200)));
        QVERIFY(!w->windowTitle().contains(QStringLiteral("ПЕРЕБРОС")));
        QTRY_VERIFY_WITH_TIMEOUT(ui()->LockButton->isChecked(), 3000);

        // Following again, under the lock.
        QTRY_VERIFY_WITH_TIMEOUT(!w->motorBlocked, 2000);
        QVERIFY(rig.report(reportAt(30, 80, 200)));
        QCOMPARE(rig.driveLetters(), QByteArray("w\n\n"));
        QVERIFY(eventLogText().contains("mode OSFLIGHT flight over station. Expect next stop at position. "));
        QVERIFY(eventLogText().contains("flight over station finished - stop motor"));
        w->inFlight = false;
        w->overstHold = false;
    }

    void titleBeforeLaunch()
    {
        Form1 *w = rig.w.get();
        QVERIFY(rig.rangeDelivery(rangeMessage(300)));
        QCOMPARE(w->windowTitle(), QStringLiteral("TVIZA Подготовка к пуску"));
    }
};

WEXA_TEST_MAIN(TestTrackingModes)
#include "tst_tracking_form1_modes.moc"
