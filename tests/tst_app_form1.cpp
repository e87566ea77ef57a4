// The main window as the operator meets it: construction from a station
// directory with the sonde type selection answered, the settings shown, the
// indicators, the links and the confirmed shutdown. Uses FakeService.
#include "app/form1.h"
#include "net/services.h"
#include "config/station_settings.h"
#include "fake_service.h"
#include "modal_answer.h"
#include "net/client.h"
#include "test_station.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui/speedometer_dial.h"
#include "ui/speedometer_progress_bar.h"
#include "ui_form1.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <qwt_slider.h>

namespace {

QByteArray settingsWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray xml = TestStation::defaultSettingsXml();
    xml.replace(from, to);
    return xml;
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

    QTemporaryDir archive;
    QSettings store{QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM")};

    void prepare(TestStation &station, const QByteArray &settings = TestStation::defaultSettingsXml(),
                 const QByteArray &sondes = TestStation::defaultSondesIni())
    {
        // The decoder stand-in leaves a trace of each start.
        station.install(settings, sondes, "#!/bin/sh\necho start >> \"$(dirname \"$0\")/../decoder.log\"\n");
        store.setValue(QStringLiteral("ARCHIVE_PATH"), station.archiveDir());
        store.remove(QStringLiteral("ZOND_TYPE_ID"));
        store.sync();
    }

private slots:
    void initTestCase() { startEventLogIn(archive.path()); }

    void forcedSelectionBuildsTheWindowFromTheSettings()
    {
        TestStation station;
        prepare(station);
        answerSondeSelection(QStringLiteral("AK2-02"), this);
        std::unique_ptr<Form1> w(new Form1);
        Ui::Form1 *ui = w->ui;

        QVERIFY(w->isVisible());
        QCOMPARE(StationSettings::instance()->selectedSondeType(), 1);
        QCOMPARE(store.value(QStringLiteral("ZOND_TYPE_ID")).toInt(), 1);
        QCOMPARE(ui->zondTypeLabel->text(), QStringLiteral("AK2-02"));

        // Settings shown in the value fields.
        QCOMPARE(ui->indexLabel->text(), QStringLiteral("26063"));
        QCOMPARE(ui->latLabel->text(), QStringLiteral("59.97"));
        QCOMPARE(ui->tempLabel->text(), QStringLiteral("-5.2"));
        QCOMPARE(ui->clLabel->text(), QStringLiteral("32500"));
        QCOMPARE(ui->aLabel->text(), QStringLiteral("1.2"));
        QCOMPARE(ui->mLabel->text(), QStringLiteral("8.9"));
        QCOMPARE(ui->azLabel->text(), QStringLiteral("120"));
        QCOMPARE(ui->pointDistLabel->text(), QStringLiteral("150"));
        QCOMPARE(ui->textLabel4_2_6->text(), QStringLiteral("V. верт, м/c :"));
        QVERIFY(ui->changeRZOType->isHidden());
        // ProcType 1: the frequency fields stay hidden.
        QVERIFY(ui->baseFreqLabel->isHidden() && ui->label_5->isHidden());
        QCOMPARE(w->archiveDir, station.archiveDir());

        // What the constructor adds and sets.
        QCOMPARE(w->azimuthDisplay->parentWidget(), ui->groupBox1);
        QCOMPARE(w->azimuthDisplay->siteAzimuth, 120);
        QCOMPARE(w->beamDisplay->parentWidget(), ui->groupBox2);
        auto *bar = qobject_cast<SpeedoMeterProgressBar *>(w->levelIndicator);
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), ui->groupBoxsp);
        QCOMPARE(bar->maximum(), 40);
        QCOMPARE(bar->geometry(), QRect(10, 15, 130, 30));
        QCOMPARE(w->levelLabel->text(), QStringLiteral("0.0"));
        QCOMPARE(w->levelLabel->geometry(), QRect(57, 48, 40, 30));
        QCOMPARE(ui->qwtSlider1->lowerBound(), 1665.0);
        QCOMPARE(ui->qwtSlider1->upperBound(), 1695.0);
        QCOMPARE(ui->qwtSlider1->value(), 1680.0);
        QCOMPARE(ui->qwtSlider1->totalSteps(), 60u);
        QCOMPARE(ui->azduLabel->text(), QStringLiteral("0.00"));
        QVERIFY(ui->autoDistance->isChecked());
        QVERIFY(!ui->searchButton->isEnabled());
        QVERIFY(ui->startButton->isEnabled());
        QVERIFY(ui->label_7->text().isEmpty());
        QVERIFY(!w->label7Caption.isEmpty());
        QVERIFY(!ui->cbHalfDeg->isChecked());
        QVERIFY(ui->textLabel1_3_3prev->isHidden() && ui->altLabelPrev->isHidden());
        QCOMPARE(w->size(), QSize(1280, 720));
        bool versionFound = false;
        for (QLabel *l : w->statusBar()->findChildren<QLabel *>())
            versionFound |= l->text() == QStringLiteral("Версия WEXA: 1.01.15");
        QVERIFY(versionFound);
        QVERIFY(w->uploader && w->uploadThread && w->uploadThread->isRunning());

        // The decoder was checked and started.
        QVERIFY(!w->telemetryClient->blocked);
        QTRY_VERIFY_WITH_TIMEOUT(station.readFile(QStringLiteral("decoder.log")).contains("start"), 5000);

        // The clock ticks.
        ui->label_6->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!ui->label_6->text().isEmpty(), 2500);
    }

    void everyConnectionOfTheTableIsMade()
    {
        TestStation station;
        prepare(station);
        answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
        std::unique_ptr<Form1> w(new Form1);
        Ui::Form1 *ui = w->ui;
        // Each row disconnects exactly its connection and answers whether it
        // existed; the connections are made with member pointers, so they are
        // looked up the same way.
        struct Row
        {
            std::function<bool()> disconnect;
            QString text;
        };
        Form1 *form = w.get();
        auto row = [form](auto *sender, auto signal, auto slot, const char *text) {
            return Row{[=] { return bool(QObject::disconnect(sender, signal, form, slot)); }, QString::fromLatin1(text)};
        };
        const Row table[] = {
            row(w->telegramTimer, &QTimer::timeout, &Form1::TelegrammTimerHandler, "timeout() -> TelegrammTimerHandler()"),
            row(w->clockTimer, &QTimer::timeout, &Form1::updateTime, "timeout() -> updateTime()"),
            row(w.get(), &Form1::writeCoordSignal, &Form1::timerHandler, "writeCoordSignal() -> timerHandler()"),
            row(w->motorTimer, &QTimer::timeout, &Form1::motorTimerHandler, "timeout() -> motorTimerHandler()"),
            row(w->asTimer, &QTimer::timeout, &Form1::asTimerHandler, "timeout() -> asTimerHandler()"),
            row(w->angleClient, &Client::receiveData, &Form1::readUpperMachine, "receiveData() -> readUpperMachine()"),
            row(w->rangeClient, &Client::receiveData, &Form1::readDistance, "receiveData() -> readDistance()"),
            row(w->rangeClient, &Client::clientConnected, &Form1::changeState, "clientConnected() -> changeState()"),
            row(w->telemetryClient, &Client::receiveData, &Form1::readTelemetry, "receiveData() -> readTelemetry()"),
            row(w->telemetryClient, &Client::clientConnected, &Form1::telemetryConnected, "clientConnected() -> telemetryConnected()"),
            row(w->angleClient, &Client::clientConnected, &Form1::startupSequencePrepare, "clientConnected() -> startupSequencePrepare()"),
            row(w->startupTimer, &QTimer::timeout, &Form1::startupSequenceRun, "timeout() -> startupSequenceRun()"),
            row(w->lockTimer, &QTimer::timeout, &Form1::lockSequenceRun, "timeout() -> lockSequenceRun()"),
            row(w->overstTimer, &QTimer::timeout, &Form1::overstSequenceRun, "timeout() -> overstSequenceRun()"),
            row(w.get(), &Form1::motorFLStop, &Form1::motorFastLeftAndStop, "motorFLStop() -> motorFastLeftAndStop()"),
            row(w.get(), &Form1::motorFRStop, &Form1::motorFastRightAndStop, "motorFRStop() -> motorFastRightAndStop()"),
            row(w.get(), &Form1::motorSL, &Form1::motorSlowLeft, "motorSL() -> motorSlowLeft()"),
            row(w.get(), &Form1::motorSR, &Form1::motorSlowRight, "motorSR() -> motorSlowRight()"),
            row(w.get(), &Form1::motorSp, &Form1::motorStop, "motorSp() -> motorStop()"),
            row(w.get(), &Form1::motorFR, &Form1::motorFastRight, "motorFR() -> motorFastRight()"),
            row(w.get(), &Form1::motorFL, &Form1::motorFastLeft, "motorFL() -> motorFastLeft()"),
            row(w.get(), &Form1::telegramRun, &Form1::runTelegramm, "telegramRun(bool) -> runTelegramm(bool)"),
            row(ui->configButton, &QAbstractButton::clicked, &Form1::configDialog, "clicked() -> configDialog()"),
            row(ui->btnRightAlways, &QAbstractButton::toggled, &Form1::butRightAlwaysSlot, "toggled(bool) -> butRightAlwaysSlot()"),
            row(ui->btnStop, &QAbstractButton::pressed, &Form1::bStop, "pressed() -> bStop()"),
            row(ui->btnLeftAlways, &QAbstractButton::toggled, &Form1::bLeftAlwaysSlot, "toggled(bool) -> bLeftAlwaysSlot()"),
            row(ui->LockButton, &QAbstractButton::toggled, &Form1::LockOn, "toggled(bool) -> LockOn()"),
            row(ui->farnearBox, &QCheckBox::stateChanged, &Form1::farNearToggle, "stateChanged(int) -> farNearToggle()"),
            row(ui->startButton, &QAbstractButton::clicked, &Form1::startButtonClicked, "clicked() -> startButtonClicked()"),
            row(ui->ButtonUp, &QAbstractButton::clicked, &Form1::bUp, "clicked() -> bUp()"),
            row(ui->ButtonDown, &QAbstractButton::clicked, &Form1::bDown, "clicked() -> bDown()"),
            row(ui->btnLeftOnce, &QAbstractButton::clicked, &Form1::bLeftOnce, "clicked() -> bLeftOnce()"),
            row(ui->btnRightOnce, &QAbstractButton::clicked, &Form1::bRightOnce, "clicked() -> bRightOnce()"),
            row(ui->checkBox3, &QCheckBox::stateChanged, &Form1::changeState, "stateChanged(int) -> changeState()"),
            row(ui->scrollBar1, &QAbstractSlider::valueChanged, &Form1::sliderVal, "valueChanged(int) -> sliderVal()"),
            row(ui->searchButton, &QAbstractButton::pressed, &Form1::autoSearch, "pressed() -> autoSearch()"),
            row(ui->cbAtt, &QAbstractButton::clicked, &Form1::cbAttToggle, "clicked() -> cbAttToggle()"),
            row(ui->checkBox5, &QAbstractButton::toggled, &Form1::AutoSearchThenToggled, "toggled(bool) -> AutoSearchThenToggled()"),
            row(ui->qwtSlider1, &QwtAbstractSlider::valueChanged, &Form1::freqChanged, "valueChanged(double) -> freqChanged()"),
            row(ui->PllButton, &QAbstractButton::toggled, &Form1::PllOn, "toggled(bool) -> PllOn()"),
            row(ui->allowFinish, &QCheckBox::stateChanged, &Form1::allowFinishClicked, "stateChanged(int) -> allowFinishClicked()"),
            row(ui->AimButton, &QAbstractButton::clicked, &Form1::AimPressed, "clicked() -> AimPressed()"),
            row(ui->SolarAimButton, &QAbstractButton::clicked, &Form1::SolarAimPressed, "clicked() -> SolarAimPressed()"),
            row(ui->armButton, &QAbstractButton::clicked, &Form1::armButton, "clicked() -> armButton()"),
            row(ui->telegrammButton, &QAbstractButton::clicked, &Form1::runTelegrammNoData, "clicked() -> runTelegrammNoData()"),
            row(ui->dtResetButton, &QAbstractButton::clicked, &Form1::resetLaunchCounter, "clicked() -> resetLaunchCounter()"),
            row(ui->changeRZOType, &QAbstractButton::clicked, &Form1::changeRZOTypeClicked, "clicked() -> changeRZOTypeClicked()"),
        };
        QCOMPARE(int(sizeof table / sizeof table[0]), 47);
        int number = 0;
        for (const Row &r : table) {
            ++number;
            QVERIFY2(r.disconnect(), qPrintable(QStringLiteral("connection %1: %2").arg(number).arg(r.text)));
        }
    }

    void unforcedSelectionKeepsThePreviousType()
    {
        TestStation station;
        prepare(station, settingsWith("forceSelectSonde=\"1\"", "forceSelectSonde=\"0\""));
        store.setValue(QStringLiteral("ZOND_TYPE_ID"), 2);
        store.sync();
        answerSondeSelection(QString(), this); // closed without choosing
        std::unique_ptr<Form1> w(new Form1);
        QCOMPARE(StationSettings::instance()->selectedSondeType(), 2);
        QCOMPARE(w->ui->zondTypeLabel->text(), QStringLiteral("I-2012"));
        QTRY_VERIFY_WITH_TIMEOUT(station.readFile(QStringLiteral("decoder.log")).contains("start"), 5000);
    }

    void settingsVariants()
    {
        TestStation station;
        QByteArray xml = settingsWith("indicatorType=\"0\"", "indicatorType=\"1\"");
        xml.replace("allowSChange=\"0\"", "allowSChange=\"1\"");
        xml.replace("vSpeedUnits=\"0\"", "vSpeedUnits=\"1\"");
        xml.replace("telemetryEnabled=\"1\"/>", "telemetryEnabled=\"0\"/>");
        xml.replace("startHeight=\"720\" startWidth=\"1280\"", "startHeight=\"760\" startWidth=\"1100\"");
        prepare(station, xml);
        answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
        std::unique_ptr<Form1> w(new Form1);
        auto *dial = qobject_cast<SpeedoMeterDial *>(w->levelIndicator);
        QVERIFY(dial);
        QCOMPARE(dial->lowerBound(), 0.0);
        QCOMPARE(dial->upperBound(), 5.0);
        QVERIFY(!w->ui->changeRZOType->isHidden());
        QCOMPARE(w->ui->textLabel4_2_6->text(), QStringLiteral("V. верт, м/мин :"));
        // ProcType 0 and hideFrequencyLabels 0: the frequency fields show.
        QVERIFY(!w->ui->baseFreqLabel->isHidden() && !w->ui->label_4->isHidden());
        QVERIFY(!w->uploader && !w->uploadThread);
        QCOMPARE(w->size(), QSize(1100, 760));
    }

    void coefficientMessage_data()
    {
        QTest::addColumn<QStringList>("coefficients");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("example values") << QStringList{"1.5", "-2", "", "0", "1", "2", "3", "4"}
                                        << QByteArray("31.52-2010111213140");
        QTest::newRow("all empty") << QStringList{"", "", "", "", "", "", "", ""} << QByteArray("000000000");
        QTest::newRow("two-digit length") << QStringList{"1.23456789012", "", "", "", "", "", "", ""}
                                          << QByteArray("131.2345678901200000000");
    }

    void coefficientMessage()
    {
        QFETCH(QStringList, coefficients);
        QFETCH(QByteArray, message);
        QCOMPARE(Form1::sondeCoefficientMessage(coefficients), message);
    }

    void aLinkUpDuringTheSelectionStillGetsTheCoefficients()
    {
        TestStation station;
        prepare(station);
        FakeService telemetry(services::port(services::Link::Telemetry));
        QVERIFY(telemetry.start());
        // The selection stays open until the link has connected (the link
        // dials "localhost" again every 2 s), at most 10 s.
        ModalAnswerer *answer = new ModalAnswerer(
            [&telemetry](QWidget *modal) {
                if (!telemetry.hasConnection() || modal->objectName() != QLatin1String("Form2"))
                    return false;
                modal->findChild<QComboBox *>(QStringLiteral("zondTypeBox2"))->setCurrentText(QStringLiteral("MRZ-3AK"));
                modal->findChild<QPushButton *>(QStringLiteral("finishButton"))->click();
                return true;
            },
            1, this, 10000);
        std::unique_ptr<Form1> w(new Form1);
        QVERIFY2(!answer->gaveUp(), "the telemetry link did not connect to localhost:5050 within 10 s of the selection "
                                    "(does \"localhost\" resolve?)");
        QVERIFY(answer->done());
        const QByteArray expected = "31.232.333.434.535.636.737.838.90\n";
        QVERIFY(telemetry.waitForReceived(expected.size(), 3000));
        QCOMPARE(telemetry.received(), expected);

        // A reconnection applies the settings again, re-read from the file.
        station.writeSettings(settingsWith("A=\"1.2\"", "A=\"7\""));
        telemetry.clearReceived();
        telemetry.dropConnection();
        QVERIFY(telemetry.waitForReceived(1, 6000));
        QTRY_COMPARE_WITH_TIMEOUT(telemetry.received(), QByteArray("1732.333.434.535.636.737.838.90\n"), 2000);
        QCOMPARE(w->ui->aLabel->text(), QStringLiteral("7"));
    }

    void anEmptyCatalogueStartsNoDecoder()
    {
        TestStation station;
        prepare(station, TestStation::defaultSettingsXml(), QByteArray());
        QVERIFY(QFile::remove(station.filePath(QStringLiteral("sondes.ini"))));
        answerSondeSelection(QString(), this);
        const int before = eventLogText().size();
        std::unique_ptr<Form1> w(new Form1);
        QVERIFY(w->isVisible());
        QVERIFY(w->ui->zondTypeLabel->text().isEmpty());
        const QByteArray log = eventLogText().mid(before);
        QVERIFY(log.contains("telemetry decoder not started"));
        // The decoder is started, if at all, before the window shows: no
        // process was started and none was named in the journal.
        QVERIFY2(w->decoderPid == 0 && !w->decoderStarted.isValid(),
                 qPrintable(QStringLiteral("a decoder was started (pid %1)").arg(w->decoderPid)));
        QVERIFY2(!log.contains(":\tstart "), log.constData());
        QVERIFY(station.readFile(QStringLiteral("decoder.log")).isEmpty());
        w.reset();
        QVERIFY(eventLogText().mid(before).contains("kill command skipped"));
    }

    void closeIsConfirmed()
    {
        TestStation station;
        prepare(station);
        answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
        std::unique_ptr<Form1> w(new Form1);
        QString question;
        auto answerWith = [&question, this](const QString &button) {
            return new ModalAnswerer(
                [&question, button](QWidget *modal) {
                    auto *box = qobject_cast<QMessageBox *>(modal);
                    if (!box)
                        return false;
                    question = box->windowTitle() + QLatin1Char('|') + box->text();
                    return clickButtonWithText(box, button);
                },
                1, this);
        };
        answerWith(QStringLiteral("Нет"));
        QVERIFY(!w->close());
        QCOMPARE(question, QStringLiteral("Предупреждение|Завершить работу?"));
        QVERIFY(w->isVisible());
        QVERIFY(w->clockTimer->isActive());
        answerWith(QStringLiteral("Да"));
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
    }

    void killCommandRunsOnTypeChangeAndShutdown()
    {
        TestStation station;
        QByteArray sondes = TestStation::defaultSondesIni();
        const QByteArray kill = "KillProcCmd = echo kill >> '" + station.filePath(QStringLiteral("decoder.log")).toUtf8() + "'";
        sondes.replace("KillProcCmd =", kill);
        prepare(station, settingsWith("allowSChange=\"0\"", "allowSChange=\"1\""), sondes);
        answerSondeSelection(QStringLiteral("MRZ-3AK"), this);
        std::unique_ptr<Form1> w(new Form1);
        QTRY_COMPARE_WITH_TIMEOUT(station.readFile(QStringLiteral("decoder.log")), QByteArray("start\n"), 5000);
        answerSondeSelection(QStringLiteral("I-2012"), this);
        w->ui->changeRZOType->click();
        QCOMPARE(StationSettings::instance()->selectedSondeType(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(station.readFile(QStringLiteral("decoder.log")), QByteArray("start\nkill\nstart\n"), 5000);
        w.reset();
        QCOMPARE(station.readFile(QStringLiteral("decoder.log")), QByteArray("start\nkill\nstart\nkill\n"));
    }
};

WEXA_TEST_MAIN(TestForm1)
#include "tst_app_form1.moc"
