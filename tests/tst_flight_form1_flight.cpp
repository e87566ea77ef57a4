// A flight in the main window, step by step: launch with its files and first
// uploads, the operator's finish, vertical speed, coordinate and meteo lines,
// the fall question and the report program. The service ports stay closed
// (WEXA_USES_SERVICE_PORTS keeps other tests' services away); the data
// server is a local HTTP stub.
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/archive_format.h"
#include "flight/report_program.h"
#include "tracking/tracking_rules.h"
#include "tst_flight_form1_fixture.h"
#include "ui_form1.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>

namespace {
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Everything after the first column of a line (the flight time).
QByteArray valueColumns(const QByteArray &line)
{
    return line.mid(line.indexOf('\t') + 1);
}

// The settings edit that sets the 0/1 attribute `name` (0 in the test
// settings) to `on`.
QPair<QByteArray, QByteArray> switched(const QByteArray &name, bool on)
{
    return {name + "=\"0\"", name + (on ? "=\"1\"" : "=\"0\"")};
}

// The telegram stand-in writes its arguments, one per line, then stays
// running like the real report program.
QByteArray reportProgramScript(const QString &argsFile)
{
    return "#!/bin/sh\n{ echo started; for a in \"$@\"; do echo \"$a\"; done; } > '" + argsFile.toUtf8()
         + "'\nexec sleep 30\n";
}
} // namespace

class TestFlightForm1Flight : public QObject
{
    Q_OBJECT

    QTemporaryDir logDir;
    // The data server of the current window. Each window gets a server of
    // its own: an upload of an earlier window still under way when that
    // window went cannot reach the next one's.
    std::unique_ptr<HttpReceiver> server;
    HttpReceiver &dataServer() { return *server; }

    std::unique_ptr<Form1> window(TestStation &station, const QList<QPair<QByteArray, QByteArray>> &edits = {},
                                  const QString &sonde = QStringLiteral("MRZ-3AK"))
    {
        server.reset(new HttpReceiver);
        return makeFlightWindow(station, flightSettings(dataServer().port(), edits), sonde, this);
    }

    // Launch with the start button; nothing may ask anything.
    static void launch(Form1 *w) { w->ui->startButton->click(); }

    // Finish by the operator, declining the report program.
    void finish(Form1 *w)
    {
        BoxAnswerer *answer = new BoxAnswerer({QString::fromLatin1(kTelegramDeclineButton)}, 1, this);
        w->ui->allowFinish->setChecked(true);
        w->ui->startButton->click();
        QVERIFY(answer->done());
        delete answer;
    }

    // A window whose report program is `script`, kept in the station's folder.
    std::unique_ptr<Form1> windowWithReportProgram(TestStation &station, const QByteArray &script)
    {
        station.writeFile(QStringLiteral("report.sh"), script);
        QFile::setPermissions(station.filePath(QStringLiteral("report.sh")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = station.filePath(QStringLiteral("report.sh")).toUtf8();
        return window(station, {{"telemetryEnabled=\"1\"/>\n <Autosearch",
                                 "telemetryEnabled=\"1\" telegrammPath=\"" + path + "\"/>\n <Autosearch"}});
    }

    // Waits until `count` uploads have reached the data server.
    bool waitForUploads(int count)
    {
        return QTest::qWaitFor([&] { return dataServer().uploads.size() >= count; }, 10000);
    }

private slots:
    void initTestCase() { startEventLogIn(logDir.path()); }

    // The meteo text goes to "/sonde/upc2_tu.php" only when the station's
    // meteoUploadEnabled is set (off by default).
    void meteoUploadOnlyWhenSet()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station, {{"meteoUploadEnabled=\"1\"", "meteoUploadEnabled=\"0\""}});
        QVERIFY(w->uploader);
        QVERIFY(!StationSettings::instance()->meteoUploadEnabled);
        const quint64 before = w->uploader->preparedCount();
        w->uploadMeteoText();
        QCOMPARE(w->uploader->preparedCount(), before); // nothing prepared
        w->uploadCoordinateText();
        QCOMPARE(w->uploader->preparedCount(), before + 1);
        QVERIFY(waitForUploads(int(before) + 1));
        QCOMPARE(dataServer().uploadsTo("/sonde/upc2_tu.php").size(), 0);
    }

    void launchWritesTheFlightFilesAndUploadsTheFirstLines()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        Ui::Form1 *ui = w->ui;
        QVERIFY(w->uploader);
        launch(w.get());

        QVERIFY(w->inFlight);
        QCOMPARE(w->trackingMode, int(STFLIGHT));
        QCOMPARE(ui->startButton->text(), QStringLiteral("Закончить пуск"));
        QVERIFY(!ui->startButton->isEnabled());
        QVERIFY(!ui->armButton->isEnabled() && !ui->AimButton->isEnabled() && !ui->configButton->isEnabled());
        QVERIFY(ui->allowFinish->isEnabled() && !ui->allowFinish->isChecked());
        QVERIFY(w->telegramTimer->isActive());
        QCOMPARE(w->telegramTimer->interval(), 10000);

        // Names from the launch time of the flight record.
        const FlightRecord &r = *w->flightRecord;
        const QString base = station.archiveDir() + QStringLiteral("/%1.%2.%3-%4.%5")
                                                        .arg(r.day).arg(r.month).arg(r.year).arg(r.hour).arg(r.minute);
        QCOMPARE(w->crdFilePath, base + QStringLiteral(".crd"));
        QCOMPARE(w->meteoFilePath, base + QStringLiteral(".tu"));
        QCOMPARE(w->tuTestFilePath, base + QStringLiteral(".tu1"));
        QCOMPARE(w->infoFilePath, base + QStringLiteral(".info"));

        // Launch point 150 m, azimuth 120°, elevation 2°; surface -5.2 °C, 81 %.
        const QByteArray launchLine = "0.00\t150.00\t2.09\t0.03\n";
        const QByteArray surfaceLine = "0.00\t-5.20\t81.00\n";
        QCOMPARE(readAll(w->crdFilePath), launchLine);
        QCOMPARE(readAll(w->meteoFilePath), surfaceLine);
        QCOMPARE(readAll(w->tuTestFilePath), surfaceLine);
        QCOMPARE(w->crdText, QString::fromLatin1(launchLine));
        QCOMPARE(w->tuText, QString::fromLatin1(surfaceLine));
        QCOMPARE(w->flightRecord->coordList.size(), 1);
        QCOMPARE(w->flightRecord->meteoList.size(), 1);

        const QByteArray info = readAll(w->infoFilePath);
        QVERIFY(info.startsWith("StationSynopticIndex:\t26063\nStationLongitude:\t30.30\n"));
        for (const char *line : {"RadarAboveStationExeeding:\t10\n", "OnGroundPressure:\t1012.3\n",
                                 "NebulosityCode:\t32500\n", "RadioZondType:\t89\n", "SondeTDeltaAtSetup:\t /////\n",
                                 "SondeTDeltaAtLaunch:\t-5.2\n", "SondeUDeltaAtLaunch:\t81.0\n"})
            QVERIFY2(info.contains(line), line);
        QVERIFY(info.endsWith("CoeffN:\t7.8\nCoeffM:\t8.9\n"));

        // One coordinate upload with the exact form, one meteo upload.
        QVERIFY(waitForUploads(2));
        const QList<HttpRequest> crd = dataServer().uploadsTo("/sonde/upc2.php");
        QCOMPARE(crd.size(), 1);
        QCOMPARE(crd.first().method, QByteArray("POST"));
        QCOMPARE(crd.first().body, QByteArray("content=0.00%09150.00%092.09%090.03%0A&fname=26063&station_hgt=4"
                                              "&station_lat=59.97&station_lon=30.30"));
        QVERIFY(crd.first().head.contains("User-Agent: RequestManager 1.0"));
        const QList<HttpRequest> tu = dataServer().uploadsTo("/sonde/upc2_tu.php");
        QCOMPARE(tu.size(), 1);
        QCOMPARE(HttpReceiver::content(tu.first().body), QString::fromLatin1(surfaceLine));

        // A second flight of the run: new record, the texts carry both flights.
        finish(w.get());
        QVERIFY(!w->inFlight);
        launch(w.get());
        QVERIFY(waitForUploads(4));
        QCOMPARE(QString::fromUtf8(dataServer().latestContent("/sonde/upc2.php")), QString::fromLatin1(launchLine + launchLine));
        QCOMPARE(w->flightRecord->coordList.size(), 2);
        QCOMPARE(readAll(w->crdFilePath), launchLine);
    }

    // An archive that cannot be written: the warning box, shown without
    // waiting for it, and the launch goes on; the upload still goes out (with
    // nothing new in it); the journal tells that the info file is missing,
    // at the launch and again at the finish.
    void launchIntoAnUnwritableArchive()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        // A directory below a plain file can be neither made nor written.
        w->archiveDir = station.filePath(QStringLiteral("settings.xml")) + QStringLiteral("/archive");
        const int logBefore = eventLogText().size();
        BoxAnswerer *modal = new BoxAnswerer({QStringLiteral("OK")}, 1, this);
        launch(w.get());
        QVERIFY(w->inFlight);
        QVERIFY2(modal->titles.isEmpty(), "the launch waited for a modal box");
        delete modal;

        QMessageBox *box = visibleMessageBox();
        QVERIFY2(box, "no warning box");
        QCOMPARE(box->text(), QStringLiteral("Ошибка! Файл Info не был создан"));
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!box->isModal() && box->windowModality() == Qt::NonModal);
        QPointer<QMessageBox> boxAlive(box);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!boxAlive, 5000);

        QVERIFY(w->crdText.isEmpty() && w->tuText.isEmpty());
        QVERIFY(waitForUploads(2));
        QCOMPARE(HttpReceiver::content(dataServer().uploadsTo("/sonde/upc2.php").first().body), QString());
        // The flight's lines are lost one by one, without boxes.
        w->ui->LockButton->setChecked(true);
        w->ui->distLabel->setText(QStringLiteral("1000"));
        w->coordinateStep();
        QVERIFY(w->crdText.isEmpty());

        finish(w.get());
        const QByteArray log = eventLogText().mid(logBefore);
        const QByteArray info = w->infoFilePath.toUtf8();
        QCOMPARE(log.count("Info file could not be written: " + info + " (written when the disk takes it)\n"), 1);
        QCOMPARE(log.count("Info file missing: " + info + "\n"), 1);
        QVERIFY(log.indexOf("Info file missing: ") < log.indexOf("mode NOFLIGHT"));
    }

    // A launch in a minute under which files of an earlier flight exist
    // (a restart after a crash, two launches a minute apart) takes the next
    // free name after the minute and leaves those files as they are; the
    // report program and the autosearch record follow the new name.
    void aLaunchInTheMinuteOfAnEarlierFlight_data()
    {
        QTest::addColumn<QStringList>("taken"); // suffixes after the minute's base name
        QTest::addColumn<QString>("expected");  // what goes after the minute
        for (const QString &suffix : flightFileSuffixes())
            QTest::newRow(qPrintable(QStringLiteral("an earlier ") + suffix)) << QStringList{suffix} << "-2";
        QTest::newRow("a dangling symbolic link as .crd") << QStringList{QStringLiteral("@.crd")} << "-2";
        QTest::newRow("-2 taken as well") << QStringList{".tu", "-2.info"} << "-3";
        QTest::newRow("only -2 taken") << QStringList{"-2.crd"} << "";
        QTest::newRow("nothing there") << QStringList() << "";
    }
    void aLaunchInTheMinuteOfAnEarlierFlight()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        QVERIFY(QDir().mkpath(w->archiveDir));
        // Planted for this minute and the next: the minute may turn before the click.
        QHash<QString, QByteArray> planted;
        const QDateTime now = QDateTime::currentDateTime();
        for (const QDateTime &t : {now, now.addSecs(60)}) {
            const QString base = flightBaseName(w->archiveDir, t.date().day(), t.date().month(), t.date().year(),
                                                t.time().hour(), t.time().minute());
            for (QString suffix : taken) {
                const bool link = suffix.startsWith(QLatin1Char('@'));
                if (link)
                    suffix.remove(0, 1);
                const QString path = base + suffix;
                if (link) {
                    QVERIFY(QFile::link(station.filePath(QStringLiteral("nowhere")), path));
                    planted.insert(path, "link");
                } else {
                    const QByteArray earlier = "0.00\t150.00\t2.09\t0.03\n17\t1234\t2.100\t0.400\n";
                    QFile f(path);
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    f.write(earlier);
                    planted.insert(path, earlier);
                }
            }
        }
        const int logBefore = eventLogText().size();
        launch(w.get());
        QVERIFY(w->inFlight);

        const FlightRecord &r = *w->flightRecord;
        const QString minuteBase = flightBaseName(w->archiveDir, r.day, r.month, r.year, r.hour, r.minute);
        const QString base = minuteBase + expected;
        QCOMPARE(w->crdFilePath, base + QStringLiteral(".crd"));
        QCOMPARE(w->infoFilePath, base + QStringLiteral(".info"));
        QCOMPARE(w->meteoFilePath, base + QStringLiteral(".tu"));
        QCOMPARE(w->tuTestFilePath, base + QStringLiteral(".tu1"));
        QVERIFY(readAll(w->crdFilePath).startsWith("0.00\t150.00\t2.09\t0.03\n"));
        QCOMPARE(readAll(w->crdFilePath).count('\n'), 1);
        QVERIFY(readAll(w->infoFilePath).startsWith("StationSynopticIndex:\t"));
        QCOMPARE(telegramFlightArgument(w->crdFilePath), base + QLatin1Char('.'));
        QCOMPARE(autosearchFileName(w->crdFilePath), base + QStringLiteral(".crd.autosearch"));
        for (auto it = planted.cbegin(); it != planted.cend(); ++it) {
            if (it.value() == "link")
                QVERIFY2(QFileInfo(it.key()).isSymLink() && !QFile::exists(station.filePath(QStringLiteral("nowhere"))),
                         qPrintable(it.key()));
            else
                QVERIFY2(readAll(it.key()) == it.value(), qPrintable(it.key()));
        }
        const QByteArray collision = "Files of an earlier flight exist under " + minuteBase.toUtf8()
                                     + ": this flight's files are named " + base.toUtf8() + "\n";
        QCOMPARE(eventLogText().mid(logBefore).count(collision), expected.isEmpty() ? 0 : 1);
    }

    // Two launches within one minute: the second flight gets its own files.
    void twoLaunchesInOneMinute()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        QVERIFY2(QTest::qWaitFor([] { return QTime::currentTime().second() < 45; }, 20000),
                 "the clock did not leave the end of the minute");
        launch(w.get());
        const QString firstCrd = w->crdFilePath;
        const QString firstInfo = w->infoFilePath;
        const QByteArray crd = readAll(firstCrd);
        const QByteArray info = readAll(firstInfo);
        QVERIFY(!crd.isEmpty() && !info.isEmpty());
        finish(w.get());
        launch(w.get());
        QCOMPARE(w->crdFilePath, firstCrd.chopped(4) + QStringLiteral("-2.crd"));
        QCOMPARE(readAll(firstCrd), crd);
        QCOMPARE(readAll(firstInfo), info);
        QCOMPARE(readAll(w->crdFilePath), crd);
    }

    void operatorFinishNeedsTheArmedFinish()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        Ui::Form1 *ui = w->ui;
        w->armButton();
        QVERIFY(w->launchArmed);
        launch(w.get());
        const int logBefore = eventLogText().size();

        // Unarmed: a click that gets through anyway does nothing.
        w->startButtonClicked();
        QVERIFY(w->inFlight);
        ui->allowFinish->setChecked(true);
        QVERIFY(ui->startButton->isEnabled());
        ui->allowFinish->setChecked(false);
        QVERIFY(!ui->startButton->isEnabled());

        finish(w.get());
        QVERIFY(!w->inFlight);
        QCOMPARE(w->trackingMode, int(NOFLIGHT));
        QVERIFY(!w->launchArmed);
        QVERIFY(!w->telegramTimer->isActive());
        QCOMPARE(ui->startButton->text(), QStringLiteral("Пуск"));
        QVERIFY(ui->startButton->isEnabled());
        QVERIFY(!ui->allowFinish->isEnabled() && !ui->allowFinish->isChecked());
        QVERIFY(ui->armButton->isEnabled() && ui->AimButton->isEnabled() && ui->configButton->isEnabled());
        const QByteArray log = eventLogText().mid(logBefore);
        QVERIFY(log.indexOf("Finish button disarmed.") < log.indexOf("Finish button armed."));
        QVERIFY(log.indexOf("**** End of flight ****") < log.indexOf("mode NOFLIGHT"));
        QVERIFY(log.indexOf("mode NOFLIGHT") < log.indexOf("**** !!!FINISH FLIGHT!!! ****"));

        // The armed launch is disarmed by the reset button.
        w->armButton();
        ui->label_3->setText(QStringLiteral("00:10"));
        ui->dtResetButton->click();
        QVERIFY(!w->launchArmed);
        QVERIFY(ui->label_3->text().isEmpty());
        QVERIFY(qAbs(ui->launchdateTimeEdit->dateTime().secsTo(QDateTime::currentDateTime())) < 5);
    }

    // The first speed of a run is not shown; then the rise over the interval.
    void verticalSpeed_data()
    {
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QString>("secondHeight");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("style");
        QTest::newRow("m/s") << QByteArray("0") << "355" << "5" << "QLabel { color : black; }";
        QTest::newRow("m/min") << QByteArray("1") << "355" << "300" << "QLabel { color : black; }";
        QTest::newRow("falling") << QByteArray("0") << "45" << "-5" << "QLabel { color : red; }";
    }
    void verticalSpeed()
    {
        QFETCH(QByteArray, units);
        QFETCH(QString, secondHeight);
        QFETCH(QString, shown);
        QFETCH(QString, style);

        TestStation station;
        std::unique_ptr<Form1> w =
            window(station, {{"vSpeedUnits=\"0\"", "vSpeedUnits=\"" + units + "\""}});
        Ui::Form1 *ui = w->ui;
        launch(w.get());
        const QString designed = ui->vSpeedLabel->text();

        // Within the 30 s interval nothing is computed.
        ui->textLabel4_4->setText(QStringLiteral("200"));
        w->verticalSpeedAndProfileStep();
        QVERIFY(w->vspeed.skipFirstVSpeed);

        // 31 s later: computed, but the first value of the run stays hidden.
        w->vsClockLeadMs = 31000;
        w->verticalSpeedAndProfileStep();
        QVERIFY(!w->vspeed.skipFirstVSpeed);
        QCOMPARE(ui->vSpeedLabel->text(), designed);
        QVERIFY(w->vsClockElapsedMs() < 30000); // restarted

        // 155 m in 31 s, up or down.
        ui->textLabel4_4->setText(secondHeight);
        w->vsClockLeadMs = 31000;
        w->verticalSpeedAndProfileStep();
        QCOMPARE(ui->vSpeedLabel->text(), shown);
        QCOMPARE(ui->textLabel4_4->styleSheet(), style);
    }

    // The coordinate step: lock, setting, autosearch and labels decide; a
    // written line is uploaded with the whole text.
    void coordinateStep_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("withoutLock");
        QTest::addColumn<bool>("autosearch");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("written");
        QTest::newRow("lock on") << true << false << false << "12345.6" << true;
        QTest::newRow("lock off") << false << false << false << "12345.6" << false;
        QTest::newRow("lock off, writeCRDWithoutLock") << false << true << false << "12345.6" << true;
        QTest::newRow("autosearch running") << true << false << true << "12345.6" << false;
        QTest::newRow("range not a number") << true << false << false << "/////" << false;
    }
    void coordinateStep()
    {
        QFETCH(bool, lock);
        QFETCH(bool, withoutLock);
        QFETCH(bool, autosearch);
        QFETCH(QString, range);
        QFETCH(bool, written);

        TestStation station;
        std::unique_ptr<Form1> w = window(station, {switched("writeCRDWithoutLock", withoutLock)});
        Ui::Form1 *ui = w->ui;
        launch(w.get());
        QVERIFY(waitForUploads(2));

        ui->LockButton->setChecked(lock);
        w->autosearchRunning = autosearch;
        ui->distLabel->setText(range);
        ui->azdegLabel->setText(QStringLiteral("90.00"));
        ui->eldegLabel->setText(QStringLiteral("30.00"));
        // What the labels were set from, before they rounded it.
        w->shownRange = 12345.625;
        w->shownAzimuth = 90.004;
        w->shownElevation = 29.9962;
        w->coordinateStep();

        const QList<QByteArray> lines = linesOf(readAll(w->crdFilePath));
        QCOMPARE(lines.size(), written ? 2 : 1);
        if (written)
            QCOMPARE(valueColumns(lines.last()), QByteArray("12346\t1.571\t0.524"));
        // The companion has a line for each coordinate line, the same moment
        // in milliseconds and the values unrounded.
        const QList<QByteArray> companion = linesOf(readAll(w->crdCompanionPath));
        QCOMPARE(companion.size(), lines.size());
        QVERIFY(companion.first().startsWith("0\t"));
        if (written) {
            QCOMPARE(valueColumns(companion.last()), QByteArray("12345.625\t1.570866140\t0.523532453"));
            const double ms = companion.last().split('\t').value(0).toDouble();
            QVERIFY(std::fabs(ms / 1000 - lines.last().split('\t').value(0).toDouble()) <= 0.5);
        }
        QCOMPARE(w->crdText.toLatin1(), readAll(w->crdFilePath));

        // A marker upload after the step: once everything has arrived the
        // coordinate uploads tell whether the step sent one.
        w->uploadMeteoText();
        QVERIFY(waitForUploads(written ? 4 : 3));
        QCOMPARE(dataServer().uploadsTo("/sonde/upc2_tu.php").size(), 2);
        const QList<HttpRequest> crd = dataServer().uploadsTo("/sonde/upc2.php");
        QCOMPARE(crd.size(), written ? 2 : 1);
        QCOMPARE(QString::fromUtf8(dataServer().latestContent("/sonde/upc2.php")), w->crdText);
    }

    // Meteo lines: the stuck check and the humidity fallback; the test file
    // keeps what the labels showed.
    void meteoLines_data()
    {
        QTest::addColumn<QString>("humidityLabel");
        QTest::addColumn<float>("lastHumidity");
        QTest::addColumn<QList<QByteArray>>("tu");
        QTest::addColumn<QList<QByteArray>>("tu1");
        QTest::newRow("three identical steps: the third is stuck")
            << "60.0" << 60.0f << QList<QByteArray>{"-20.50\t60.0", "-20.50\t60.0", "999.90\t999.9"}
            << QList<QByteArray>{"-20.50\t60.0", "-20.50\t60.0", "-20.50\t60.0"};
        QTest::newRow("humidity label lost: last humidity")
            << "/////" << 55.0f << QList<QByteArray>{"-20.50\t55.0", "-20.50\t55.0", "999.90\t999.9"}
            << QList<QByteArray>{"-20.50\t0.0", "-20.50\t0.0", "-20.50\t0.0"};
        QTest::newRow("no humidity yet: nothing") << "/////" << 999.9f << QList<QByteArray>{}
                                                  << QList<QByteArray>{};
    }
    void meteoLines()
    {
        QFETCH(QString, humidityLabel);
        QFETCH(float, lastHumidity);
        QFETCH(QList<QByteArray>, tu);
        QFETCH(QList<QByteArray>, tu1);

        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        launch(w.get());
        QVERIFY(waitForUploads(2));
        // A meteo step at flight time 0 writes nothing.
        QVERIFY(QTest::qWaitFor([&] { return w->flightTime.elapsedMs() > 0; }, 1000));
        w->ui->calcTempLabel->setText(QStringLiteral("-20.5"));
        w->ui->calcHumLabel->setText(humidityLabel);
        w->tlm.lastHumidity = lastHumidity;
        for (int step = 0; step < 3; ++step)
            w->meteoStep();

        const QList<QByteArray> tuLines = linesOf(readAll(w->meteoFilePath));
        const QList<QByteArray> tu1Lines = linesOf(readAll(w->tuTestFilePath));
        QCOMPARE(tuLines.size(), tu.size() + 1);
        QCOMPARE(tu1Lines.size(), tu1.size() + 1);
        for (int i = 0; i < tu.size(); ++i) {
            QCOMPARE(valueColumns(tuLines.at(i + 1)), tu.at(i));
            QCOMPARE(valueColumns(tu1Lines.at(i + 1)), tu1.at(i));
        }
        QCOMPARE(w->tuText.toLatin1(), readAll(w->meteoFilePath));
        // Each written step uploads the whole meteo text.
        QVERIFY(waitForUploads(2 + tu.size()));
        QCOMPARE(dataServer().uploadsTo("/sonde/upc2_tu.php").size(), 1 + tu.size());
        QCOMPARE(QString::fromUtf8(dataServer().latestContent("/sonde/upc2_tu.php")), w->tuText);
    }

    // Four falling profile steps: the next 10-second tick asks; "Нет" goes on
    // with the count restarted, "Да" finishes the flight.
    void fallQuestion_data()
    {
        QTest::addColumn<QStringList>("heights");
        QTest::addColumn<bool>("noFallWindows");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("stillInFlight");
        QTest::addColumn<int>("fallCountAfter");
        const QStringList fourFalls{"5", "4", "3", "2", "1"};
        QTest::newRow("four falls, Нет") << fourFalls << false << "Нет" << true << true << 0;
        QTest::newRow("four falls, Да") << fourFalls << false << "Да" << true << false << 0;
        QTest::newRow("three falls") << QStringList{"5", "4", "3", "2"} << false << "Да" << false << true << 3;
        QTest::newRow("a rise restarts the count")
            << QStringList{"5", "4", "3", "3.5", "2", "1"} << false << "Да" << false << true << 2;
        QTest::newRow("noFallWindows") << fourFalls << true << "Да" << false << true << 4;
    }
    void fallQuestion()
    {
        QFETCH(QStringList, heights);
        QFETCH(bool, noFallWindows);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(bool, stillInFlight);
        QFETCH(int, fallCountAfter);

        TestStation station;
        std::unique_ptr<Form1> w = window(station, {switched("noFallWindows", noFallWindows)});
        launch(w.get());
        // The heights count only below a 10 m/s mean ascent since launch.
        QVERIFY(QTest::qWaitFor([&] { return w->flightTime.elapsedMs() > 700; }, 5000));
        for (const QString &h : heights) {
            w->ui->textLabel4_4->setText(h);
            w->profileStep();
        }

        // "Да" also brings the report offer of the finish: declined.
        BoxAnswerer *answerer =
            new BoxAnswerer({answer, QString::fromLatin1(kTelegramDeclineButton)}, asked ? 2 : 1, this);
        w->TelegrammTimerHandler();
        QCOMPARE(answerer->titles.contains(QStringLiteral("Падение Зонда")), asked);
        QCOMPARE(w->inFlight, stillInFlight);
        QCOMPARE(w->profiles.fallCount, fallCountAfter);
        QCOMPARE(w->telegramTimer->isActive(), stillInFlight);
        if (!stillInFlight) {
            QVERIFY(w->ui->startButton->isEnabled());
            QCOMPARE(w->ui->startButton->text(), QStringLiteral("Пуск"));
            QVERIFY(w->ui->searchButton->isEnabled());
            QVERIFY(!w->ui->allowFinish->isEnabled());
        }
        delete answerer;
    }

    // A profile that runs out of its 40000 entries says so once in the log;
    // the profile steps go on.
    void fullProfileLoggedOnce()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        launch(w.get());
        ProfileArray<2> &track = w->profiles.heightTrack;
        while (track.count() < ProfileArray<2>::kCapacity - 1)
            track.append({0, 0});
        const int logBefore = eventLogText().size();
        w->ui->textLabel4_4->setText(QStringLiteral("/////"));
        for (int step = 0; step < 3; ++step)
            w->profileStep();
        QCOMPARE(track.count(), ProfileArray<2>::kCapacity);
        const QByteArray log = eventLogText().mid(logBefore);
        QCOMPARE(log.count("heightTrack is full"), 1);
        w->plotProfiles(); // draws the full arrays in place
    }

    // The first-part offer once the pressure is below 80 hPa, once per run.
    void firstPartOfferedOnce()
    {
        TestStation station;
        std::unique_ptr<Form1> w = window(station);
        launch(w.get());
        w->TelegrammTimerHandler();
        QVERIFY(!w->telegramPartStarted);
        w->pressureBelow80 = true;
        BoxAnswerer *answer = new BoxAnswerer({QString::fromLatin1(kTelegramDeclineButton)}, 2, this);
        w->TelegrammTimerHandler();
        w->TelegrammTimerHandler();
        QCOMPARE(answer->titles, QStringList{QStringLiteral("Первая часть телеграммы")});
        QCOMPARE(answer->texts, QStringList{QStringLiteral("100 мб пройдено, создать телеграмму ?")});
        QVERIFY(w->telegramPartStarted);
        delete answer;
    }

    // The report program gets the flight's base name and "*" or "* 100";
    // runit.bat holds the same in one line; "HET" starts nothing.
    void reportProgram_data()
    {
        QTest::addColumn<bool>("firstPart");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("baseLength"); // archive path length, to test long lines
        QTest::addColumn<QString>("title");
        QTest::newRow("finish, OK") << false << "OK" << 0 << "Окончание пуска";
        QTest::newRow("first part, OK") << true << "OK" << 0 << "Первая часть телеграммы";
        QTest::newRow("long archive path") << false << "OK" << 400 << "Окончание пуска";
        QTest::newRow("finish, HET") << false << "HET" << 0 << "Окончание пуска";
        QTest::newRow("first part, HET") << true << "HET" << 0 << "Первая часть телеграммы";
    }
    void reportProgram()
    {
        QFETCH(bool, firstPart);
        QFETCH(QString, answer);
        QFETCH(int, baseLength);
        QFETCH(QString, title);

        QTemporaryDir work;
        const QString argsFile = work.filePath(QStringLiteral("args.txt"));
        TestStation station;
        std::unique_ptr<Form1> w = windowWithReportProgram(station, reportProgramScript(argsFile));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));

        const QString dir = QStringLiteral("/data/ARCH/") + QString(baseLength, QLatin1Char('d')) + QStringLiteral("/2021/03");
        w->crdFilePath = dir + QStringLiteral("/5.3.2021-14.7.crd");
        BoxAnswerer *answerer = new BoxAnswerer({answer}, 1, this);
        w->runTelegramm(firstPart);
        QDir::setCurrent(previous);
        QCOMPARE(answerer->titles, QStringList{title});
        delete answerer;

        const QString batch = work.filePath(QStringLiteral("runit.bat"));
        if (answer == QLatin1String("HET")) {
            QVERIFY(!QFile::exists(batch));
            QVERIFY(!QFile::exists(argsFile));
            QCOMPARE(w->telegramProcess->state(), QProcess::NotRunning);
            return;
        }
        const QString stem = dir + QStringLiteral("/5.3.2021-14.7.");
        const QString second = firstPart ? QStringLiteral("* 100") : QStringLiteral("*");
        QCOMPARE(readAll(batch), "@.\\services\\telegramm.exe " + (stem + second).toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(readAll(argsFile),
                                  "started\n" + (stem + QLatin1Char('\n') + second + QLatin1Char('\n')).toUtf8(), 5000);
        QCOMPARE(w->telegramProcess->state(), QProcess::Running);

        // The button starts a fresh instance without arguments.
        const qint64 first = w->telegramProcess->processId();
        QFile::remove(argsFile);
        w->runTelegrammNoData();
        QVERIFY(w->telegramProcess->processId() != first);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(argsFile), QByteArray("started\n"), 5000);
    }

    // The report program's output is never used, but it may write a lot of
    // it: what it writes is read and dropped, its channels stay open.
    void aTalkativeReportProgramCostsNoMemory()
    {
        QTemporaryDir work;
        const QString marker = work.filePath(QStringLiteral("written"));
        TestStation station;
        std::unique_ptr<Form1> w = windowWithReportProgram(
            station, "#!/bin/sh\nhead -c 33554432 /dev/zero\nhead -c 33554432 /dev/zero >&2\ntouch '"
                         + marker.toUtf8() + "'\nexec sleep 30\n");
        w->runTelegrammNoData();
        QCOMPARE(w->telegramProcess->state(), QProcess::Running);
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(marker), "the report program did not get its 64 MiB out", 30000);
        const auto unread = [&w](QProcess::ProcessChannel channel) {
            w->telegramProcess->setReadChannel(channel);
            return w->telegramProcess->bytesAvailable();
        };
        constexpr qint64 kSmall = 64 * 1024;
        QTRY_VERIFY2_WITH_TIMEOUT(unread(QProcess::StandardOutput) <= kSmall && unread(QProcess::StandardError) <= kSmall,
                                  qPrintable(QStringLiteral("%1 and %2 bytes held")
                                                 .arg(unread(QProcess::StandardOutput))
                                                 .arg(unread(QProcess::StandardError))),
                                  5000);
        QCOMPARE(w->telegramProcess->state(), QProcess::Running);
        QCOMPARE(w->telegramProcess->processChannelMode(), QProcess::SeparateChannels);
        w->telegramProcess->kill();
        QVERIFY2(w->telegramProcess->waitForFinished(5000), "the report program did not end");
    }

    void missingReportProgram_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("offer accepted") << false;
        QTest::newRow("telegramm button") << true;
    }
    void missingReportProgram()
    {
        QFETCH(bool, byButton);
        TestStation station;
        std::unique_ptr<Form1> w = window(station); // the default path names no file
        QVERIFY(!QFile::exists(StationSettings::instance()->telegrammPath));
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        BoxAnswerer *answerer = new BoxAnswerer({QStringLiteral("OK"), QStringLiteral("Quit")}, byButton ? 1 : 2, this);
        if (byButton)
            w->ui->telegrammButton->click();
        else
            w->runTelegramm(false);
        QDir::setCurrent(previous);
        QVERIFY(answerer->done());
        QCOMPARE(answerer->titles.last(), QStringLiteral("Fatal error"));
        QCOMPARE(answerer->texts.last(), QStringLiteral("Could not start the telegramm."));
        delete answerer;
    }
};

WEXA_TEST_MAIN(TestFlightForm1Flight)
#include "tst_flight_form1_flight.moc"
