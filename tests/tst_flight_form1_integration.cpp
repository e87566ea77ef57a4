// WEXA_E2E: a short flight against FakeService stand-ins of the angle, range
// and telemetry services and a local HTTP data server. The messages are fed
// as fast as the window takes them; every archive file and every upload of
// the flight is checked afterwards.
#include "app/event_log.h"
#include "net/services.h"
#include "fake_service.h"
#include "flight/flight_numbers.h"
#include "flight/report_program.h"
#include "net/client.h"
#include "tst_flight_form1_fixture.h"
#include "ui_form1.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
constexpr int kCyclesBeforeLaunch = 20;
constexpr int kFlightCycles = 300;
constexpr int kCyclesAfterFinish = 30;
// Default rates of the sonde type: a coordinate line every 11th cycle, a
// meteo line every 25th.
constexpr int kCoordEvery = 11;
constexpr int kMeteoEvery = 25;

// Beam deflection -30', elevation 40°, mechanical azimuth 90°: azimuth 89.5°.
const QByteArray kAngleReport = "  -30  600 54001680.00 0.12-0.05 1.851";

// Calibration that turns R = f1 / f2 into about -10 °C at R = 596.6 and a
// humidity of 50 + R / 100 %.
const QByteArray kZond = "<Zond A=\"1\" B=\"3500\" C=\"0\" R1=\"1\" R2=\"0\" K=\"50\" N=\"0.01\" M=\"0\"/>";

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

double column(const QByteArray &line, int c)
{
    return line.split('\t').value(c).toDouble();
}
} // namespace

class TestFlightForm1Integration : public QObject
{
    Q_OBJECT

    QTemporaryDir logDir;
    HttpReceiver dataServer;

private slots:
    void initTestCase() { startEventLogIn(logDir.path()); }

    void shortFlightLeavesItsFilesAndUploads()
    {
        FakeService angle(services::port(services::Link::Angle)), range(services::port(services::Link::Range)),
            telemetry(services::port(services::Link::Telemetry));
        QVERIFY(angle.start() && range.start() && telemetry.start());
        TestStation station;
        std::unique_ptr<Form1> w = makeFlightWindow(
            station,
            flightSettings(dataServer.port(), {{"<Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" "
                                                "N=\"7.8\" M=\"8.9\"/>",
                                                kZond}}),
            QStringLiteral("MRZ-3AK"), this);
        Ui::Form1 *ui = w->ui;
        QVERIFY(angle.waitForConnection(5000) && range.waitForConnection(5000) && telemetry.waitForConnection(5000));

        QSignalSpy angleSpy(w->angleClient, SIGNAL(receiveData()));
        QSignalSpy telemetrySpy(w->telemetryClient, SIGNAL(receiveData()));
        QSignalSpy cycleSpy(w.get(), SIGNAL(writeCoordSignal()));
        QList<int> rangesSent;
        int telemetrySent = 0;
        int kind2InFlight = 0;
        // One cycle: an angle report, one telemetry message, one range message
        // (which runs the main cycle); each waits until the window has read it.
        auto cycle = [&](int i) {
            if (!angle.send(kAngleReport)
                || !QTest::qWaitFor([&] { return angleSpy.count() > i; }, 5000))
                return false;
            static const char kinds[] = {'1', 'H', '2'};
            const char kind = kinds[i % 3];
            const QByteArray f1 = QByteArray::number(5966.0 + 10.0 * i, 'f', 2).rightJustified(8, '0');
            if (!telemetry.send(QByteArray(1, kind) + f1 + "00010.00")
                || !QTest::qWaitFor([&] { return telemetrySpy.count() > i; }, 5000))
                return false;
            ++telemetrySent;
            if (kind == '2' && w->inFlight)
                ++kind2InFlight;
            const int r = 1000 + 5 * i;
            rangesSent.append(r);
            return range.send(QByteArray::number(r).rightJustified(6, ' '))
                && QTest::qWaitFor([&] { return cycleSpy.count() > i; }, 5000);
        };

        int i = 0;
        for (; i < kCyclesBeforeLaunch; ++i)
            QVERIFY(cycle(i));
        QCOMPARE(ui->distLabel->text(), QString::number(rangesSent.last()));
        QCOMPARE(ui->azdegLabel->text(), QStringLiteral("89.50"));

        ui->LockButton->setChecked(true);
        ui->startButton->click();
        QVERIFY(w->inFlight);
        for (; i < kCyclesBeforeLaunch + kFlightCycles; ++i)
            QVERIFY(cycle(i));
        const int tuLinesInFlight = kFlightCycles / kMeteoEvery;
        const int crdLinesInFlight = kFlightCycles / kCoordEvery;

        // A pressure was derived from height, temperature and humidity.
        double pressure = 0;
        QVERIFY(flight::labelNumber(ui->textLabel4_4_4->text(), pressure));
        QVERIFY2(pressure > 800 && pressure < 1012.3, qPrintable(ui->textLabel4_4_4->text()));

        BoxAnswerer *offer = new BoxAnswerer({QString::fromLatin1(kTelegramDeclineButton)}, 1, this);
        ui->allowFinish->setChecked(true);
        ui->startButton->click();
        QVERIFY(offer->done());
        QVERIFY(!w->inFlight);
        for (; i < kCyclesBeforeLaunch + kFlightCycles + kCyclesAfterFinish; ++i)
            QVERIFY(cycle(i));

        // Coordinate file: the launch line, then one line per 11 cycles with
        // the range of that cycle and the reported angles.
        const QByteArray crd = readAll(w->crdFilePath);
        const QList<QByteArray> crdLines = linesOf(crd);
        QCOMPARE(crdLines.size(), 1 + crdLinesInFlight);
        QCOMPARE(crdLines.first(), QByteArray("0.00\t150.00\t2.09\t0.03"));
        for (int n = 1; n < crdLines.size(); ++n) {
            const QList<QByteArray> c = crdLines.at(n).split('\t');
            QCOMPARE(c.size(), 4);
            QCOMPARE(c.at(1).toInt(), rangesSent.at(kCyclesBeforeLaunch + n * kCoordEvery - 1));
            QCOMPARE(c.at(2), QByteArray("1.562"));
            QCOMPARE(c.at(3), QByteArray("0.698"));
            QVERIFY(column(crdLines.at(n), 0) >= column(crdLines.at(n - 1), 0));
        }

        // Meteo file and test file: the surface line, then one line per 25
        // cycles with the telemetry's temperature and humidity (never stuck:
        // the frequencies change every message).
        const QByteArray tu = readAll(w->meteoFilePath);
        const QList<QByteArray> tuLines = linesOf(tu);
        const QList<QByteArray> tu1Lines = linesOf(readAll(w->tuTestFilePath));
        QCOMPARE(tuLines.size(), 1 + tuLinesInFlight);
        QCOMPARE(tuLines.first(), QByteArray("0.00\t-5.20\t81.00"));
        QCOMPARE(tu1Lines, tuLines);
        double previousTemperature = 0;
        for (int n = 1; n < tuLines.size(); ++n) {
            const double t = column(tuLines.at(n), 1);
            const double u = column(tuLines.at(n), 2);
            QVERIFY2(t > -25 && t < -9, tuLines.at(n).constData());
            QVERIFY2(u > 55 && u < 60, tuLines.at(n).constData());
            if (n > 1)
                QVERIFY(t < previousTemperature); // cooling as f1 grows
            previousTemperature = t;
        }

        // Info file of the launch.
        const QByteArray info = readAll(w->infoFilePath);
        QVERIFY(info.startsWith("StationSynopticIndex:\t26063\n"));
        QVERIFY(info.contains("CoeffB:\t3500\n"));

        // Telemetry log: every frequency message of the run, in and out of flight.
        const QList<QByteArray> tlmLines = linesOf(readAll(w->tlmFilePath));
        QCOMPARE(tlmLines.size(), telemetrySent);
        QCOMPARE(tlmLines.last().split('\t').value(1),
                 QByteArray::number(5966.0 + 10.0 * (telemetrySent - 1), 'f', 3));

        // Meteo points: the surface point and one per measurement cycle.
        QCOMPARE(w->flightRecord->meteoList.size(), 1 + kind2InFlight);

        // Uploads: at launch and after every written line, each with the whole
        // text; the latest carries exactly the file.
        QVERIFY(QTest::qWaitFor(
            [&] { return dataServer.uploads.size() >= 2 + crdLinesInFlight + tuLinesInFlight; }, 10000));
        QCOMPARE(dataServer.uploadsTo("/sonde/upc2.php").size(), 1 + crdLinesInFlight);
        QCOMPARE(dataServer.uploadsTo("/sonde/upc2_tu.php").size(), 1 + tuLinesInFlight);
        QCOMPARE(dataServer.latestContent("/sonde/upc2.php"), crd);
        QCOMPARE(dataServer.latestContent("/sonde/upc2_tu.php"), tu);
        for (const HttpRequest &u : dataServer.uploads)
            QVERIFY(u.body.endsWith("&fname=26063&station_hgt=4&station_lat=59.97&station_lon=30.30"));

        const QByteArray log = eventLogText();
        for (const char *line : {"**** !!!START UP!!! ****", "mode STFLIGHT standard flightmode",
                                 "**** End of flight ****", "**** !!!FINISH FLIGHT!!! ****"})
            QVERIFY2(log.contains(line), line);
        QVERIFY(!log.contains("Data server upload failed"));
        QVERIFY(!log.contains("Telemetry timeout"));
    }
};

WEXA_TEST_MAIN(TestFlightForm1Integration)
#include "tst_flight_form1_integration.moc"
