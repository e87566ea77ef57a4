// The autosearch after a launch and the aiming at the launch point and the
// Sun, driven by reports from a stand-in angle service with a stand-in drive
// service recording the letters. Uses FakeService.
#include "ui_form1.h" // generated for this test from the window design
#include "tst_tracking_form1_fixture.h"

#include "app/event_log.h"
#include "tracking/angle_report.h"
#include "tracking/form1_tracking_units.h"
#include "tracking/sun_position.h"
#include "tracking/tracking_rules.h"

#include <QRegularExpression>
#include <QTemporaryDir>

class TestTrackingSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    TrackingRig rig;

    Ui::Form1 *ui() { return rig.w.get()->ui; }
    int sampleCount() { return rig.w->trackingUnits->searchSamples.searchSampleCount; }

    // A sample report of the search: frequency field inside 260..290.
    static QByteArray sampleAt(double azimuth, double elevation, double frequency = 275.0)
    {
        return reportAt(azimuth, elevation, 0, frequency, 2.25);
    }

private slots:
    void initTestCase()
    {
        startEventLogIn(archive.path());
        QVERIFY(rig.build(trackingSettings({{"stopThreshold=\"6.0\"", "stopThreshold=\"3\""}}), this));
    }

    void init() { rig.reset(); }

    void searchFromLaunchToTheFoundSonde()
    {
        Form1 *w = rig.w.get();
        w->modeBeforeSearch = STFLIGHT;
        w->trackingMode = ASBEGIN;
        const int logStart = eventLogText().size();

        // ASBEGIN: PLL and attenuator on, lock off, the antenna turns right.
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(w->trackingMode, int(ASCHECK));
        QCOMPARE(rig.driveLetters(), QByteArray("r\n\n"));
        QVERIFY(ui()->PllButton->isChecked() && ui()->cbAtt->isChecked() && !ui()->LockButton->isChecked());
        QCOMPARE(w->asAzimuth, 100.0f);
        QCOMPARE(rig.lastReply(), QByteArray("   0  600014800NNYNA"));
        rig.angle.clearReceived();

        // ASCHECK: 21 reports change nothing, not even the indicators.
        ui()->azdegLabel->setText(QStringLiteral("-"));
        for (int i = 1; i <= 21; ++i)
            QVERIFY(rig.report(reportAt(100 + i, 40)));
        QCOMPARE(w->trackingMode, int(ASCHECK));
        QVERIFY(rig.replies().isEmpty());
        QCOMPARE(ui()->azdegLabel->text(), QStringLiteral("-"));
        // The 22nd: the antenna turned by more than 20 degrees.
        QVERIFY(rig.report(reportAt(130, 40)));
        QCOMPARE(w->trackingMode, int(ASFLIGHT));
        QVERIFY(w->autosearchRunning && w->autosearchActive);
        QCOMPARE(ui()->searchButton->text(), QStringLiteral("ИДЕТ АВТОПОИСК..."));
        QCOMPARE(rig.lastReply(), QByteArray("   0  600014800NNYYA"));

        // ASFLIGHT: the fifth sample is the first that can end the search.
        const QList<double> azimuths{60, 80, 120, 121};
        for (double azimuth : azimuths) {
            QVERIFY(rig.report(sampleAt(azimuth, 10)));
            QCOMPARE(w->trackingMode, int(ASFLIGHT));
        }
        QVERIFY(rig.report(reportAt(150, 10, 0, 1680.0))); // not a sample
        QCOMPARE(sampleCount(), 4);
        QVERIFY(rig.report(sampleAt(122, 10)));
        QCOMPARE(sampleCount(), 5);
        QCOMPARE(w->trackingMode, int(ASSTOP));
        QCOMPARE(w->elevationCommand, 600);
        QCOMPARE(w->asAzimuth, 122.0f);
        QCOMPARE(ui()->searchButton->text(), QStringLiteral("ИДЕТ АВТОПОИСК...(5)"));
        const QByteArray log = eventLogText().mid(logStart);
        QVERIFY(log.contains("Autosearch: diff:\t1\t2\t0\t0"));
        QVERIFY(log.contains("Autosearch: find 3 maximum"));
        QVERIFY(log.contains("count:  4   2.25 at (122.0-10.0)"));

        // ASSTOP: the antenna turns on until it is within 6 degrees of 92.
        rig.angle.clearReceived();
        QVERIFY(rig.report(reportAt(200, 10)));
        QCOMPARE(w->trackingMode, int(ASSTOP));
        QVERIFY(!w->autosearchActive);
        QCOMPARE(rig.lastReply(), QByteArray("   0-1200014800NNYNA"));
        QCOMPARE(ui()->searchButton->text(), QStringLiteral("Завершить автопоиск"));
        QVERIFY(rig.report(reportAt(90, 10)));
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        QCOMPARE(rig.driveLetters(), QByteArray("s\n\n"));
        QVERIFY(ui()->farnearBox->isChecked() && ui()->cbAtt->isChecked() && ui()->LockButton->isChecked());
        QVERIFY(!w->autosearchRunning);
        QVERIFY(w->asTimer->isActive() && w->asTimer->isSingleShot());
        QCOMPARE(w->asTimer->interval(), 3000);

        // 3 s later the switches are restored: wide beam off, PLL as the wide
        // beam was at the start (off), lock on.
        QTRY_VERIFY_WITH_TIMEOUT(eventLogText().mid(logStart).contains("Auto search completed"), 4500);
        QVERIFY(!ui()->farnearBox->isChecked());
        QVERIFY(!ui()->PllButton->isChecked());
        QVERIFY(ui()->LockButton->isChecked());
        QVERIFY(ui()->cbAtt->isChecked()); // the range "0" is below 3100
    }

    void samplesComeFromTheFrequencyWindow_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("259.9") << 259.9 << false;
        QTest::newRow("260") << 260.0 << true;
        QTest::newRow("290") << 290.0 << true;
        QTest::newRow("290.1") << 290.1 << false;
        QTest::newRow("receiver frequency") << 1680.0 << false;
    }

    void samplesComeFromTheFrequencyWindow()
    {
        QFETCH(double, frequency);
        QFETCH(bool, recorded);
        Form1 *w = rig.w.get();
        w->trackingMode = ASFLIGHT;
        w->trackingUnits->searchSamples.clear();
        w->asAzimuth = 0;
        ui()->azdegLabel->setText(QStringLiteral("-"));
        QVERIFY(rig.report(sampleAt(45, 12, frequency)));
        QCOMPARE(sampleCount(), recorded ? 1 : 0);
        QCOMPARE(w->asAzimuth, recorded ? 45.0f : 0.0f);
        // The reply and the indicators come with every report.
        QCOMPARE(rig.replies().size(), 1);
        QCOMPARE(ui()->azdegLabel->text(), QStringLiteral("45.00"));
    }

    void theTablesStopAt256Samples()
    {
        Form1 *w = rig.w.get();
        w->trackingMode = ASFLIGHT;
        w->trackingUnits->searchSamples.clear();
        const int logStart = eventLogText().size();
        UPC upc;
        upc.frequency = 275;
        upc.elevation = 10;
        for (int i = 0; i < 300; ++i) {
            upc.azimuth = float((i * 40) % 360); // never three alike
            w->asFlightControl(&upc);
        }
        QCOMPARE(sampleCount(), 256);
        QCOMPARE(w->trackingMode, int(ASFLIGHT));
        const QByteArray log = eventLogText().mid(logStart);
        QCOMPARE(log.count("sample tables full"), 1);
        QVERIFY(log.contains("count:  255 "));
        QVERIFY(!log.contains("count:  256 "));
        QCOMPARE(ui()->searchButton->text(), QStringLiteral("ИДЕТ АВТОПОИСК...(256)"));
        // The operator still ends the search.
        w->autosearchActive = true;
        w->autoSearch();
        QCOMPARE(w->trackingMode, int(ASSTOP));
        QVERIFY(!w->autosearchActive);
    }

    void stopWindowLiesBeforeTheFoundDirection_data()
    {
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<bool>("stops");
        // Found at 20: the stop point is 350.
        QTest::newRow("350") << 350.0 << true;
        QTest::newRow("347") << 347.0 << true;
        QTest::newRow("355") << 355.0 << true;
        QTest::newRow("344") << 344.0 << false;
        QTest::newRow("356") << 356.0 << false;
        QTest::newRow("the found direction") << 20.0 << false;
    }

    void stopWindowLiesBeforeTheFoundDirection()
    {
        QFETCH(double, azimuth);
        QFETCH(bool, stops);
        Form1 *w = rig.w.get();
        w->trackingMode = ASSTOP;
        w->modeBeforeSearch = STFLIGHT;
        w->asAzimuth = 20;
        w->aselevation = 15;
        w->autosearchRunning = true;
        QVERIFY(rig.report(reportAt(azimuth, 40)));
        QCOMPARE(rig.driveLetters(), stops ? QByteArray("s\n\n") : QByteArray());
        QCOMPARE(w->trackingMode, int(stops ? STFLIGHT : ASSTOP));
        QCOMPARE(w->autosearchRunning, !stops);
        QCOMPARE(w->elevationCommand, 900);
    }

    void aStillAntennaCancelsTheSearch()
    {
        Form1 *w = rig.w.get();
        w->trackingMode = ASCHECK;
        w->asAzimuth = 100;
        w->searchCheckCount = 21;
        w->autosearchActive = true;
        QStringList boxes;
        int countWhileOpen = -1;
        ModalAnswerer answer(
            [&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return false;
                boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                // A report that arrives while the box is open is not handled.
                rig.report(reportAt(150, 40));
                countWhileOpen = w->searchCheckCount;
                box->button(QMessageBox::Ok)->click();
                return true;
            },
            2);
        QVERIFY(rig.report(reportAt(115, 40)));
        QCOMPARE(boxes, QStringList{QStringLiteral("Автопоиск|Автопоиск отменен - антенна не вращается.")});
        QCOMPARE(countWhileOpen, 22);
        QCOMPARE(w->trackingMode, int(ASCANCEL));
        QVERIFY(!w->autosearchActive);
        QCOMPARE(rig.lastReply().mid(18, 1), QByteArray("N"));
        QVERIFY(rig.report(reportAt(115, 40)));
        QCOMPARE(w->trackingMode, int(ASSTOP));
        // The antenna does not turn: it never reaches the stop window.
        QVERIFY(rig.report(reportAt(115, 40)));
        QCOMPARE(w->trackingMode, int(ASSTOP));
        QCOMPARE(rig.driveLetters(), QByteArray());
        QCOMPARE(boxes.size(), 1);
    }

    void theOperatorEndsTheSearch()
    {
        Form1 *w = rig.w.get();
        ui()->checkBox5->setChecked(true);
        QVERIFY(w->autoSearchThen && ui()->searchButton->isEnabled());
        w->trackingMode = ASFLIGHT;
        w->autosearchActive = true;
        QTest::mouseClick(ui()->searchButton, Qt::LeftButton);
        QCOMPARE(w->trackingMode, int(ASSTOP));
        QVERIFY(!w->autosearchActive);
        QCOMPARE(rig.lastReply().mid(18, 1), QByteArray("N"));
        // Not searching: the button does nothing.
        w->trackingMode = STFLIGHT;
        QTest::mouseClick(ui()->searchButton, Qt::LeftButton);
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        ui()->checkBox5->setChecked(false);
        QVERIFY(!w->autoSearchThen && !ui()->searchButton->isEnabled());
    }

    void stationAimTurnsWithoutCrossingNorth_data()
    {
        QTest::addColumn<double>("aim");
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<int>("deflection");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("diff 4.5: beam step") << 100.0 << 95.5 << 120 << false << QByteArray() << false << QByteArray(" 180");
        QTest::newRow("diff 1.5: step and stop") << 100.0 << 98.5 << 120 << false << QByteArray("s\n\n") << true
                                                 << QByteArray(" 180");
        QTest::newRow("diff -1.5: step back, stop") << 100.0 << 101.5 << 120 << false << QByteArray("s\n\n") << true
                                                    << QByteArray("  60");
        QTest::newRow("diff 6: fast right") << 100.0 << 94.0 << 0 << false << QByteArray("b\n\n") << false
                                            << QByteArray("   0");
        QTest::newRow("355 to 5: left the long way") << 5.0 << 355.0 << 0 << false << QByteArray("a\n\n") << false
                                                     << QByteArray("   0");
        QTest::newRow("10 to 350: right") << 350.0 << 10.0 << 0 << false << QByteArray("b\n\n") << false
                                          << QByteArray("   0");
        QTest::newRow("drive blocked") << 100.0 << 50.0 << 0 << true << QByteArray() << false << QByteArray();
    }

    void stationAimTurnsWithoutCrossingNorth()
    {
        QFETCH(double, aim);
        QFETCH(double, azimuth);
        QFETCH(int, deflection);
        QFETCH(bool, blocked);
        QFETCH(QByteArray, letters);
        QFETCH(bool, reached);
        QFETCH(QByteArray, reply);
        Form1 *w = rig.w.get();
        w->trackingMode = STATIONAIM;
        w->aimAzimuth = aim;
        w->motorBlocked = blocked;
        ui()->azdegLabel->setText(QStringLiteral("-"));
        QVERIFY(rig.report(reportAt(azimuth, 20, deflection)));
        QCOMPARE(rig.driveLetters(), letters);
        QCOMPARE(w->trackingMode, int(reached ? NOFLIGHT : STATIONAIM));
        const QList<QByteArray> replies = rig.replies();
        QCOMPARE(replies.isEmpty() ? QByteArray() : replies.first().left(4), reply);
        QCOMPARE(ui()->azdegLabel->text(), QString::number(azimuth, 'f', 2));
    }

    void aimButtonsPointAtTheStartPointAndTheSun_data()
    {
        QTest::addColumn<bool>("sun");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("aim");
        QTest::addColumn<QByteArray>("logLine");
        // StartPoint 120 / 2 degrees.
        QTest::newRow("start point") << false << QByteArray("   0-1680014800NNNNn") << 120.0
                                     << QByteArray("mode STATIONAIM aim at station");
        // The Sun as shown, below the horizon: a negative elevation command.
        QTest::newRow("sun") << true << QByteArray("   0-2550014800NNNNn") << 123.45
                             << QByteArray("mode STATIONAIM with solar option");
    }

    void aimButtonsPointAtTheStartPointAndTheSun()
    {
        QFETCH(bool, sun);
        QFETCH(QByteArray, reply);
        QFETCH(double, aim);
        QFETCH(QByteArray, logLine);
        Form1 *w = rig.w.get();
        w->azimuthCommand = 0;
        ui()->sunAzLabel->setText(QStringLiteral("123.45"));
        ui()->sunAltLabel->setText(QStringLiteral("-12.50"));
        const int logStart = eventLogText().size();
        QTest::mouseClick(sun ? ui()->SolarAimButton : ui()->AimButton, Qt::LeftButton);
        QCOMPARE(rig.lastReply(), reply);
        QCOMPARE(rig.driveLetters(), QByteArray("b\n\n"));
        QCOMPARE(w->trackingMode, int(STATIONAIM));
        QCOMPARE(w->aimAzimuth, aim);
        QVERIFY(eventLogText().mid(logStart).contains(logLine));
        // The stop button leaves the aiming.
        w->motorBlocked = false;
        QTest::mouseClick(ui()->btnStop, Qt::LeftButton);
        QCOMPARE(w->trackingMode, int(NOFLIGHT));
    }

    void sunLabelsFollowEveryReport_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("station") << "59.97" << "30.30" << 59.97 << 30.30;
        QTest::newRow("southern, west") << "-33.9" << "-70.6" << -33.9 << -70.6;
        QTest::newRow("not numbers: 0N 0E") << "-------------" << "" << 0.0 << 0.0;
    }

    void sunLabelsFollowEveryReport()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(double, lat);
        QFETCH(double, lon);
        ui()->latLabel->setText(latitude);
        ui()->longLabel->setText(longitude);
        ui()->sunAzLabel->clear();
        QVERIFY(rig.report(reportAt(100, 40)));
        const SunPosition expected = sunPosition(QDateTime::currentDateTimeUtc(), lat, lon);
        // As shown: the place is worked out when the labels are painted.
        ui()->sunAzLabel->grab();
        const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d\\d$"));
        QVERIFY(twoDecimals.match(ui()->sunAzLabel->text()).hasMatch());
        QVERIFY(twoDecimals.match(ui()->sunAltLabel->text()).hasMatch());
        // The Sun moves about 0.004 degrees a second.
        double shownAzimuth = ui()->sunAzLabel->text().toDouble();
        if (shownAzimuth - expected.azimuth > 180)
            shownAzimuth -= 360;
        QVERIFY(qAbs(shownAzimuth - expected.azimuth) < 0.05);
        QVERIFY(qAbs(ui()->sunAltLabel->text().toDouble() - expected.altitude) < 0.05);
        ui()->latLabel->setText(QStringLiteral("59.97"));
        ui()->longLabel->setText(QStringLiteral("30.30"));
    }

    // The Sun aim takes the Sun of the latest report, though its labels were
    // not painted since; labels written after the report keep their text
    // (the aim test above).
    void sunAimTakesTheSunOfTheLatestReport()
    {
        Form1 *w = rig.w.get();
        ui()->latLabel->setText(QStringLiteral("59.97"));
        ui()->longLabel->setText(QStringLiteral("30.30"));
        ui()->sunAzLabel->clear();
        ui()->sunAltLabel->clear();
        QVERIFY(rig.report(reportAt(100, 40)));
        const SunPosition expected = sunPosition(QDateTime::currentDateTimeUtc(), 59.97, 30.30);
        QTest::mouseClick(ui()->SolarAimButton, Qt::LeftButton);
        QCOMPARE(w->trackingMode, int(STATIONAIM));
        double aimed = w->aimAzimuth;
        if (aimed - expected.azimuth > 180)
            aimed -= 360;
        QVERIFY2(qAbs(aimed - expected.azimuth) < 0.05, qPrintable(QString::number(w->aimAzimuth)));
        QVERIFY2(qAbs(w->aimElevation - expected.altitude) < 0.05, qPrintable(QString::number(w->aimElevation)));
        QCOMPARE(ui()->sunAzLabel->text(), QString::number(w->aimAzimuth, 'f', 2));
        w->motorBlocked = false;
        QTest::mouseClick(ui()->btnStop, Qt::LeftButton);
        QCOMPARE(w->trackingMode, int(NOFLIGHT));
    }
};

WEXA_TEST_MAIN(TestTrackingSearch)
#include "tst_tracking_form1_search.moc"
