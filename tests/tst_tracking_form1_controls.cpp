// The drive commands and the operator's antenna controls, the reply's
// switches, the state line, and the range channel with its window follow,
// driven through stand-in angle, range and drive services. Uses FakeService.
#include "ui_form1.h" // generated for this test from the window design
#include "tst_tracking_form1_fixture.h"

#include "app/event_log.h"
#include "tracking/tracking_rules.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"

#include <QTemporaryDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <functional>
#include <qwt_slider.h>

Q_DECLARE_METATYPE(std::function<void(Form1 *)>)
using Command = std::function<void(Form1 *)>;

class TestTrackingControls : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    TrackingRig rig;

    Ui::Form1 *ui() { return rig.w->ui; }
    QByteArray logSince(int start) { return eventLogText().mid(start); }

private slots:
    void initTestCase()
    {
        startEventLogIn(archive.path());
        QVERIFY(rig.build(trackingSettings(), this));
    }

    void init() { rig.reset(); }

    void driveCommandsSendTheirLetters_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QByteArray>("letters");
        QTest::addColumn<QByteArray>("logLine");
        QTest::addColumn<bool>("turning");
        QTest::addColumn<bool>("blocks");
        QTest::newRow("fast right") << Command(&Form1::motorFastRight) << QByteArray("r\n\n") << QByteArray("mrf") << true << true;
        QTest::newRow("fast left") << Command(&Form1::motorFastLeft) << QByteArray("l\n\n") << QByteArray("mlf") << true << true;
        QTest::newRow("fast right and stop") << Command(&Form1::motorFastRightAndStop) << QByteArray("b\n\n")
                                             << QByteArray("right and stop") << false << true;
        QTest::newRow("fast left and stop") << Command(&Form1::motorFastLeftAndStop) << QByteArray("a\n\n")
                                            << QByteArray("left and stop") << false << true;
        QTest::newRow("slow right") << Command(&Form1::motorSlowRight) << QByteArray("w\n\n") << QByteArray("msr") << true << true;
        QTest::newRow("slow left does not block") << Command(&Form1::motorSlowLeft) << QByteArray("q\n\n")
                                                  << QByteArray("msl") << true << false;
        // The two slow rotate-and-stop commands send each other's letter.
        QTest::newRow("slow right and stop sends q") << Command(&Form1::motorSlowRightAndStop) << QByteArray("q\n\n")
                                                     << QByteArray("msr and stop") << false << true;
        QTest::newRow("slow left and stop sends w") << Command(&Form1::motorSlowLeftAndStop) << QByteArray("w\n\n")
                                                    << QByteArray("msr and stop") << false << true;
        QTest::newRow("stop") << Command(&Form1::motorStop) << QByteArray("s\n\n") << QByteArray("*** motor stop ***")
                              << false << false;
    }

    void driveCommandsSendTheirLetters()
    {
        QFETCH(Command, command);
        QFETCH(QByteArray, letters);
        QFETCH(QByteArray, logLine);
        QFETCH(bool, turning);
        QFETCH(bool, blocks);
        Form1 *w = rig.w.get();
        w->manualMotion = !turning;
        const int start = eventLogText().size();
        command(w);
        QCOMPARE(rig.driveLetters(), letters);
        QCOMPARE(w->manualMotion, turning);
        QCOMPARE(w->motorBlocked, blocks);
        QCOMPARE(w->motorTimer->isActive(), blocks);
        const QByteArray log = logSince(start);
        QVERIFY(log.contains(":\t" + logLine + "\n"));
        QVERIFY(log.contains("WEXA_DATA "));
    }

    void theBlockEnds500msAfterTheLastCommand()
    {
        Form1 *w = rig.w.get();
        w->motorFastRightAndStop();
        QVERIFY(w->motorBlocked);
        QCOMPARE(w->motorTimer->interval(), 500);
        QVERIFY(w->motorTimer->isSingleShot());
        QTRY_VERIFY_WITH_TIMEOUT(!w->motorBlocked, 2000);
        // An automatic command can follow now.
        w->trackingMode = NOFLIGHT;
        QVERIFY(rig.report(reportAt(100, 40, 400)));
        QCOMPARE(rig.driveLetters(), QByteArray("b\n\nb\n\n"));
    }

    void padStepsTheReply_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("right 0.1") << "btnRightOnce" << true << 0 << 6;
        QTest::newRow("right 1") << "btnRightOnce" << false << 0 << 60;
        QTest::newRow("up 0.1") << "ButtonUp" << true << 2400 << 2406;
        QTest::newRow("up 1") << "ButtonUp" << false << 2400 << 2460;
        QTest::newRow("up past the limit") << "ButtonUp" << false << 5879 << 5939;
        QTest::newRow("up at the limit") << "ButtonUp" << false << 5880 << 5880;
        QTest::newRow("down") << "ButtonDown" << false << 0 << -60;
        QTest::newRow("down at the limit") << "ButtonDown" << false << -1200 << -1200;
        QTest::newRow("down past the limit") << "ButtonDown" << false << -1199 << -1259;
        QTest::newRow("left") << "btnLeftOnce" << false << 0 << -60;
        QTest::newRow("left at the limit") << "btnLeftOnce" << true << -600 << -600;
        QTest::newRow("right at the limit") << "btnRightOnce" << false << 600 << 600;
        QTest::newRow("right past the limit") << "btnRightOnce" << false << 599 << 659;
    }

    void padStepsTheReply()
    {
        QFETCH(QString, button);
        QFETCH(bool, fine);
        QFETCH(int, from);
        QFETCH(int, to);
        Form1 *w = rig.w.get();
        ui()->cbHalfDeg->setChecked(fine);
        const bool vertical = button.startsWith(QLatin1String("Button"));
        w->azimuthCommand = vertical ? 0 : from;
        w->elevationCommand = vertical ? from : 2400;
        const int start = eventLogText().size();
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(vertical ? w->elevationCommand : w->azimuthCommand, to);
        // The reply goes out whether or not the value moved; the drive gets nothing.
        QCOMPARE(rig.replies().size(), 1);
        QCOMPARE(rig.driveLetters(), QByteArray());
        const QByteArray log = logSince(start);
        const char *line = button == QLatin1String("ButtonUp")     ? "Elevation angle button up."
                           : button == QLatin1String("ButtonDown") ? "Elevation angle button down."
                           : button == QLatin1String("btnLeftOnce") ? "Elevation angle button left."
                                                                    : "Elevation angle button right.";
        QVERIFY(log.contains(line));
    }

    void alwaysButtonsAndStop()
    {
        Form1 *w = rig.w.get();
        QTest::mouseClick(ui()->btnRightAlways, Qt::LeftButton);
        QVERIFY(ui()->btnRightAlways->isChecked());
        QCOMPARE(rig.driveLetters(), QByteArray("r\n\n"));
        QVERIFY(w->manualMotion);
        QVERIFY(!ui()->btnRightOnce->isEnabled() && !ui()->btnLeftOnce->isEnabled() && !ui()->btnLeftAlways->isEnabled());
        // Unchecking stops once.
        QTest::mouseClick(ui()->btnRightAlways, Qt::LeftButton);
        QCOMPARE(rig.driveLetters(), QByteArray("s\n\n"));
        QVERIFY(ui()->btnRightOnce->isEnabled() && ui()->btnLeftAlways->isEnabled());
        QVERIFY(!w->manualMotion);

        // The stop button while turning: the nested stop and its own.
        const int start = eventLogText().size();
        QTest::mouseClick(ui()->btnLeftAlways, Qt::LeftButton);
        QCOMPARE(rig.driveLetters(), QByteArray("l\n\n"));
        QVERIFY(!ui()->btnRightAlways->isEnabled());
        QTest::mouseClick(ui()->btnStop, Qt::LeftButton);
        QCOMPARE(rig.driveLetters(), QByteArray("s\n\ns\n\n"));
        QVERIFY(!ui()->btnLeftAlways->isChecked());
        QVERIFY(ui()->btnRightAlways->isEnabled() && ui()->btnRightOnce->isEnabled());
        const QByteArray log = logSince(start);
        QVERIFY(log.contains("Left always."));
        QVERIFY(log.contains("Left always stop."));
        QCOMPARE(log.count("button stop"), 2);
    }

    void stopButtonLeavesTheAutomaticModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("after");
        QTest::newRow("station aim") << int(STATIONAIM) << int(NOFLIGHT);
        QTest::newRow("over the station") << int(OSFLIGHT) << int(STFLIGHT);
        QTest::newRow("standard flight") << int(STFLIGHT) << int(STFLIGHT);
        QTest::newRow("autosearch") << int(ASFLIGHT) << int(ASFLIGHT);
    }

    void stopButtonLeavesTheAutomaticModes()
    {
        QFETCH(int, mode);
        QFETCH(int, after);
        Form1 *w = rig.w.get();
        w->trackingMode = mode;
        w->azimuthCommand = 240;
        QTest::mouseClick(ui()->btnStop, Qt::LeftButton);
        QCOMPARE(w->trackingMode, after);
        QCOMPARE(w->azimuthCommand, 0);
        QVERIFY(!ui()->LockButton->isChecked()); // the lock is not restored
        QCOMPARE(rig.lastReply().left(4), QByteArray("   0"));
        QCOMPARE(rig.driveLetters(), QByteArray("s\n\n"));
    }

    void replyCarriesTheSwitches_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QByteArray>("logLine");
        QTest::addColumn<QString>("style");
        QTest::newRow("wide beam") << "farnearBox" << QByteArray("YNNNn") << QByteArray("Wide electronic beam angle on.")
                                   << "QLabel { color : red; }";
        QTest::newRow("lock") << "LockButton" << QByteArray("NYNNn") << QByteArray("Aim lock on.")
                              << "QPushButton { background-color : green; }";
        QTest::newRow("pll") << "PllButton" << QByteArray("NNYNn") << QByteArray("PLL on.")
                             << "QPushButton { background-color : green; }";
        QTest::newRow("attenuator") << "cbAtt" << QByteArray("NNNNA") << QByteArray() << "QLabel { color : red; }";
    }

    void replyCarriesTheSwitches()
    {
        QFETCH(QString, control);
        QFETCH(QByteArray, flags);
        QFETCH(QByteArray, logLine);
        QFETCH(QString, style);
        Form1 *w = rig.w.get();
        QAbstractButton *button = w->findChild<QAbstractButton *>(control);
        const int start = eventLogText().size();
        button->click();
        QVERIFY(button->isChecked());
        QCOMPARE(rig.lastReply().mid(15), flags);
        QCOMPARE(button->styleSheet(), style);
        QVERIFY(logSince(start).contains(logLine));
        if (control == QLatin1String("LockButton")) {
            QVERIFY(w->beamDisplay->locked);
            for (QWidget *pad : {static_cast<QWidget *>(ui()->btnLeftAlways), static_cast<QWidget *>(ui()->btnRightOnce),
                                 static_cast<QWidget *>(ui()->ButtonUp), static_cast<QWidget *>(ui()->ButtonDown)})
                QVERIFY(!pad->isEnabled());
        }
        button->click();
        QCOMPARE(rig.lastReply().mid(15), QByteArray("NNNNn"));
        QVERIFY(!w->beamDisplay->locked);
    }

    void frequencyWord_data()
    {
        QTest::addColumn<double>("megahertz");
        QTest::addColumn<int>("word");
        QTest::newRow("1680") << 1680.0 << 14800;
        QTest::newRow("1665") << 1665.0 << 14650;
        QTest::newRow("1695") << 1695.0 << 14950;
        QTest::newRow("1685.5") << 1685.5 << 14855;
    }

    void frequencyWord()
    {
        QFETCH(double, megahertz);
        QFETCH(int, word);
        Form1 *w = rig.w.get();
        ui()->qwtSlider1->setValue(1670);
        w->freqCode = 0;
        const int start = eventLogText().size();
        ui()->qwtSlider1->setValue(megahertz);
        QCOMPARE(w->freqCode, word);
        QCOMPARE(rig.lastReply().mid(9, 6), QByteArray::number(word).rightJustified(6, '0'));
        QVERIFY(logSince(start).contains("Radar freq manually changed to: " + QByteArray::number(megahertz)));
        // With the PLL on the slider follows the reports and the word stays.
        ui()->PllButton->setChecked(true);
        QCOMPARE(w->freqCode, word);
        ui()->qwtSlider1->setValue(1670);
        QCOMPARE(w->freqCode, word);
        QVERIFY(rig.report(reportAt(100, 40, 0, 1690.0)));
        QCOMPARE(ui()->qwtSlider1->value(), 1690.0);
        QCOMPARE(ui()->freqControl->text(), QStringLiteral("1690.00"));
        QCOMPARE(w->freqCode, word);
        // Off again: the "auto" text, then the slider's word.
        const int offStart = eventLogText().size();
        ui()->PllButton->setChecked(false);
        const QByteArray log = logSince(offStart);
        QVERIFY(log.indexOf("PLL off.") < log.indexOf("Radar freq auto changed to: 1690"));
        QVERIFY(log.indexOf("PLL off.") >= 0);
        QVERIFY(!w->pllOn);
        QCOMPARE(w->freqCode, 14900);
        ui()->qwtSlider1->setValue(1680);
    }

    void stateLineEvery256Reports()
    {
        Form1 *w = rig.w.get();
        ui()->distLabel->setText(QStringLiteral("1000"));
        ui()->textLabel4_4->setText(QStringLiteral("567"));
        ui()->LockButton->setChecked(true);
        w->trackingMode = STFLIGHT;
        w->upcCounter = 250;
        const int start = eventLogText().size();
        for (int i = 0; i < 4; ++i)
            QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(logSince(start).count("WEXA_DATA "), 0);
        QVERIFY(rig.report(reportAt(100, 40))); // the 255th
        QVERIFY(logSince(start).contains("WEXA_DATA D:1000A:100.00E:40.00PLL:0LCK:1LVL:0W:0F:1680M:1H:567AE:0.12EE:-0.05\n"));
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(logSince(start).count("WEXA_DATA "), 1);
        QCOMPARE(w->upcCounter, quint8(0));
    }

    void indicatorsFollowTheReport()
    {
        Form1 *w = rig.w.get();
        w->trackingMode = STFLIGHT;
        ui()->distLabel->setText(QStringLiteral("9999"));
        QVERIFY(rig.report(angleReport(30, 2400 + 33, 5400 + 3, 1680.0, 2.0, '1')));
        QCOMPARE(ui()->azdegLabel->text(), QStringLiteral("90.55"));
        QCOMPARE(ui()->azduLabel->text(), QStringLiteral("15.09"));
        QCOMPARE(ui()->eldegLabel->text(), QStringLiteral("40.55"));
        QCOMPARE(w->levelLabel->text(), QStringLiteral("2.00"));
        QCOMPARE(w->azimuthDisplay->shownAzimuth, 91);
        QCOMPARE(w->beamDisplay->shownElevation, 40);
        QVERIFY(w->azimuthDisplay->errorValid);
        QCOMPARE(w->azimuthDisplay->errorAzimuth, double(0.12f));
        // Marker present in standard flight below 10 km: the alarm colour.
        QVERIFY(w->azimuthDisplay->alarm);
        ui()->distLabel->setText(QStringLiteral("10000"));
        QVERIFY(rig.report(angleReport(30, 2400, 5400, 1680.0, 2.0, '1')));
        QVERIFY(!w->azimuthDisplay->alarm);
        // Level bar: 2.0 with no switches is red 150, green 225, value 20.
        auto *bar = qobject_cast<QProgressBar *>(w->levelIndicator);
        QVERIFY(bar);
        QCOMPARE(bar->value(), 20);
        QVERIFY(bar->styleSheet().contains(QStringLiteral("background-color: rgb(150,225,0);")));
        QCOMPARE(ui()->textLabel4_4_4->text(), ui()->pLabel->text());
    }

    void sondeCheckColoursBeforeLaunch_data()
    {
        QTest::addColumn<double>("errorT");
        QTest::addColumn<double>("errorH");
        QTest::addColumn<QString>("temperatureStyle");
        QTest::addColumn<QString>("humidityStyle");
        // No telemetry yet: the sonde reads 0 degrees and 0 %; the surface -5.2 and 81.
        QTest::newRow("settings tolerances") << 0.5 << 5.0 << "QLabel { color : red; }" << "QLabel { color : red; }";
        QTest::newRow("wide tolerances") << 10.0 << 100.0 << "QLabel { color : black; }" << "QLabel { color : black; }";
        QTest::newRow("temperature just out") << 5.19 << 81.0 << "QLabel { color : red; }" << "QLabel { color : black; }";
        QTest::newRow("humidity just out") << 5.2 << 80.99 << "QLabel { color : black; }" << "QLabel { color : red; }";
    }

    void sondeCheckColoursBeforeLaunch()
    {
        QFETCH(double, errorT);
        QFETCH(double, errorH);
        QFETCH(QString, temperatureStyle);
        QFETCH(QString, humidityStyle);
        StationSettings *s = StationSettings::instance();
        const double savedT = s->errorT, savedH = s->errorH;
        s->errorT = errorT;
        s->errorH = errorH;
        QVERIFY(rig.report(reportAt(100, 40)));
        s->errorT = savedT;
        s->errorH = savedH;
        QCOMPARE(ui()->calcTempLabel->styleSheet(), temperatureStyle);
        QCOMPARE(ui()->calcHumLabel->styleSheet(), humidityStyle);
    }

    void armedLaunchCountsDown()
    {
        Form1 *w = rig.w.get();
        ui()->launchdateTimeEdit->setDateTime(QDateTime::currentDateTime().addSecs(600));
        w->launchArmed = true;
        QVERIFY(rig.report(reportAt(100, 40)));
        // Whole minutes and seconds, no padding: 9:59 or 10:0.
        QVERIFY2(QRegularExpression(QStringLiteral("^(9:5\\d|10:0)$")).match(ui()->label_3->text()).hasMatch(),
                 qPrintable(ui()->label_3->text()));
        QVERIFY(w->launchArmed);
        w->launchArmed = false;
        ui()->label_3->clear();
    }

    void operatorElevationRequestGoesOutWithTheNextReport()
    {
        Form1 *w = rig.w.get();
        w->beamDisplay->requestPending = true;
        w->beamDisplay->requestedElevation = 45.7;
        QVERIFY(rig.report(reportAt(100, 40)));
        QVERIFY(!w->beamDisplay->hasElevationRequest());
        // Sent before the report itself is read: 45 degrees less 30.
        QCOMPARE(rig.replies().value(0).mid(4, 5), QByteArray("  900"));
        // Over the station the held elevation stays.
        w->trackingMode = OSFLIGHT;
        w->goalAzimuth = 300;
        w->elevationCommand = 5100;
        w->beamDisplay->requestPending = true;
        w->beamDisplay->requestedElevation = 20;
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(w->elevationCommand, 5100);
    }

    void rangeWindowCommand_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<int>("window");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("window 60") << false << 60 << QByteArray("0 1400  60\n");
        QTest::newRow("window 1234 raw") << true << 1234 << QByteArray("1 14001234\n");
    }

    void rangeWindowCommand()
    {
        QFETCH(bool, raw);
        QFETCH(int, window);
        QFETCH(QByteArray, command);
        Form1 *w = rig.w.get();
        ui()->checkBox3->setChecked(raw);
        ui()->scrollBar1->setValue(window);
        QTRY_VERIFY_WITH_TIMEOUT(rig.range.received().endsWith(command), 2000);
        QCOMPARE(ui()->winPos->text(), QString::number(window));
        QCOMPARE(w->lastWindow, window);
        ui()->checkBox3->setChecked(false);
    }

    void rangeMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("cycle");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("samplesReplaced");
        QVector<qint32> hundred;
        for (int i = 1; i <= 100; ++i)
            hundred << i * 1000 - 70000;
        QVector<qint32> four{1, -1, 0x7fffffff, qint32(0x80000000)};
        QTest::newRow("406 bytes: 100 samples") << rangeMessage(4321, hundred) << true << "4321" << 100;
        QTest::newRow("signed samples") << rangeMessage(4321, four) << true << "4321" << 4;
        QTest::newRow("partial sample ignored") << rangeMessage(4321, four) + "xyz" << true << "4321" << 4;
        QTest::newRow("22 m not used") << rangeMessage(22, hundred) << true << "7777" << 0;
        QTest::newRow("23 m used") << rangeMessage(23) << true << "23" << 0;
        QTest::newRow("not a number") << QByteArray("abcdef") + QByteArray(40, '\1') << true << "7777" << 0;
        QTest::newRow("short delivery") << QByteArray("  50") << true << "50" << 0;
        QTest::newRow("one byte") << QByteArray("9") << true << "7777" << 0;
        QTest::newRow("1607 bytes dropped") << rangeMessage(4321, QVector<qint32>(400, 5)) + "x" << false << "7777" << 0;
    }

    void rangeMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, cycle);
        QFETCH(QString, range);
        QFETCH(int, samplesReplaced);
        Form1 *w = rig.w.get();
        // A full profile of sevens first, then the message under test.
        QVERIFY(rig.rangeDelivery(rangeMessage(7777, QVector<qint32>(400, 7))));
        QCOMPARE(message.size() <= 1606, cycle);
        QSignalSpy cycles(w, SIGNAL(writeCoordSignal()));
        w->rangeAge = 50;
        QVERIFY(rig.rangeDelivery(message));
        QCOMPARE(cycles.count(), cycle ? 1 : 0);
        QCOMPARE(w->rangeAge, cycle ? 1 : 50); // the cycle ran after the reset to 0
        QCOMPARE(ui()->distLabel->text(), range);
        for (int i = 0; i < 400; ++i) {
            double expected = 7;
            if (i < samplesReplaced) {
                const int at = 6 + 4 * i;
                expected = qint32(quint8(message[at]) | quint8(message[at + 1]) << 8 | quint8(message[at + 2]) << 16
                                  | quint32(quint8(message[at + 3])) << 24);
            }
            QCOMPARE(w->rangeProfileY[i], expected);
        }
    }

    void heightFromRangeAndElevation_data()
    {
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("elevation");
        QTest::addColumn<QString>("height");
        // Station altitude 4 m.
        QTest::newRow("10 km at 30 degrees") << true << 10000 << "30.00" << "5011";
        QTest::newRow("below the station") << true << 3000 << "-5.00" << "4";
        QTest::newRow("not in flight") << false << 10000 << "30.00" << "4";
        QTest::newRow("elevation not a number: 0 degrees") << true << 10000 << "/////" << "13";
    }

    void heightFromRangeAndElevation()
    {
        QFETCH(bool, inFlight);
        QFETCH(int, range);
        QFETCH(QString, elevation);
        QFETCH(QString, height);
        Form1 *w = rig.w.get();
        w->inFlight = inFlight;
        ui()->autoDistance->setChecked(false);
        ui()->eldegLabel->setText(elevation);
        QVERIFY(rig.rangeDelivery(rangeMessage(range)));
        QCOMPARE(ui()->textLabel4_4->text(), height);
        ui()->autoDistance->setChecked(true);
    }

    void windowFollowsTheSonde_data()
    {
        QTest::addColumn<bool>("inFlight");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("window");
        QTest::newRow("8999 m: no move") << true << true << 0 << 8999 << 0;
        QTest::newRow("9000 m: the minimum window") << true << true << 0 << 9000 << 60;
        QTest::newRow("54000 m from 60") << true << true << 60 << 54000 << 154;
        QTest::newRow("not in flight") << false << true << 60 << 54000 << 60;
        QTest::newRow("tracking off") << true << false << 60 << 54000 << 60;
    }

    void windowFollowsTheSonde()
    {
        QFETCH(bool, inFlight);
        QFETCH(bool, tracking);
        QFETCH(int, from);
        QFETCH(int, range);
        QFETCH(int, window);
        Form1 *w = rig.w.get();
        ui()->scrollBar1->setValue(from);
        QCOMPARE(w->lastWindow, from);
        w->inFlight = inFlight;
        ui()->autoDistance->setChecked(tracking);
        rig.drainRange();
        QVERIFY(rig.rangeDelivery(rangeMessage(range)));
        QCOMPARE(ui()->scrollBar1->value(), window);
        QCOMPARE(w->lastWindow, window);
        // A moved window goes to the range service at once.
        const QByteArray sent = window != from ? formatExpected(window) : QByteArray();
        if (!sent.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(rig.range.received(), sent, 2000);
        ui()->autoDistance->setChecked(true);
    }

    void arbitraryBytesOnTheLinks_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<quint32>("seed");
        for (int length : {1, 5, 6, 37, 38, 39, 400, 1606, 1607, 4096})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(length))) << length << quint32(length * 7 + 1);
    }

    void arbitraryBytesOnTheLinks()
    {
        QFETCH(int, length);
        QFETCH(quint32, seed);
        Form1 *w = rig.w.get();
        for (int mode : {int(NOFLIGHT), int(STFLIGHT), int(OSFLIGHT), int(STATIONAIM)}) {
            w->trackingMode = mode;
            QVERIFY(rig.report(FakeService::garbage(length, seed + mode)));
            QVERIFY(rig.rangeDelivery(FakeService::garbage(length, seed + mode)));
        }
        // Both links still work.
        w->trackingMode = NOFLIGHT;
        w->motorBlocked = false;
        const quint8 before = w->upcCounter;
        QVERIFY(rig.report(reportAt(100, 40)));
        QCOMPARE(w->upcCounter, quint8(before + 1));
        QCOMPARE(ui()->azdegLabel->text(), QStringLiteral("100.00"));
        QVERIFY(rig.rangeDelivery(rangeMessage(2500)));
        QCOMPARE(ui()->distLabel->text(), QStringLiteral("2500"));
    }

private:
    static QByteArray formatExpected(int window)
    {
        return "0 1400" + QByteArray::number(window).rightJustified(4, ' ') + "\n";
    }
};

WEXA_TEST_MAIN(TestTrackingControls)
#include "tst_tracking_form1_controls.moc"
