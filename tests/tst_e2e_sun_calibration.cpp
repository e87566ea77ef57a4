// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the Sun-pointing calibration log of the
// real station against the simulator: aim at the Sun, confirm the beam is
// centred, and the antenna's direction, the Sun's place and their offsets go
// to the calibration file in the station directory and the log's window.
#include "accelerated_clock.h"
#include "app/event_log.h"
#include "net/client.h"
#include "simulated_station.h"
#include "tracking/sun_calibration.h"
#include "tracking/sun_position.h"
#include "ui/sun_calibration_window.h"
#include "ui_form1.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(4);
}

class TestE2ESunCalibration : public QObject
{
    Q_OBJECT

private slots:
    void aimConfirmAndLog()
    {
        SimulatedStation s;
        QVERIFY2(s.build(s.settings({{"</Config>", " <OperatorAids sunCalibration=\"1\"/>\n</Config>"}}), {}),
                 qPrintable(s.failure));
        Ui::Form1 *ui = s.w->ui;
        double value = 0;
        QVERIFY(s.waitFor([&] { return s.labelValue("sunAzLabel", value) && s.w->angleClient->msSinceLastDelivery() >= 0; },
                          10000));
        // The antenna turns to the Sun's azimuth and stops within 2°.
        ui->SolarAimButton->click();
        QVERIFY(s.waitFor([&] { return s.w->trackingMode == 8; }, 2000));
        QVERIFY2(s.waitFor([&] { return s.w->trackingMode == 0; }, 120000), "the antenna did not reach the Sun's azimuth");
        QTest::qWait(1000);

        const int logStart = eventLogText().size();
        QPushButton *centred = s.w->findChild<QPushButton *>(QStringLiteral("sunCentredButton"));
        QVERIFY(centred);
        double shownAz = 0, shownEl = 0;
        QVERIFY(s.labelValue("azdegLabel", shownAz) && s.labelValue("eldegLabel", shownEl));
        const QDateTime before = QDateTime::currentDateTimeUtc();
        centred->click();
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QString path = s.station.filePath(QLatin1String(kSunCalibrationFileName));
        QCOMPARE(s.w->sunCalibrationLog->filePath(), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith(sunCalibrationHeader()));
        const QList<SunCalibrationEntry> entries = parseSunCalibration(text);
        QCOMPARE(entries.size(), 1);
        const SunCalibrationEntry &e = entries.first();
        QVERIFY(e.utc >= before.addSecs(-1) && e.utc <= after.addSecs(1));
        // What the station showed for the antenna (within a report or two)
        // and the Sun's place computed for the station at that moment.
        QVERIFY2(std::fabs(e.antennaAzimuth - shownAz) < 0.5, text.constData());
        const SunPosition sun = sunPosition(e.utc, 59.97, 30.30);
        QVERIFY2(std::fabs(e.sunAzimuth - sun.azimuth) < 0.01, text.constData());
        QVERIFY2(std::fabs(e.sunElevation - sun.altitude) < 0.01, text.constData());
        // The aim stops within 2° of the Sun's azimuth (and the antenna
        // coasts a little).
        QVERIFY2(std::fabs(e.azimuthOffset()) < 3.0, text.constData());
        QCOMPARE(SimulatedStation::countLogLines(eventLogText().mid(logStart), "Sun centred: azimuth offset"), 1);

        // A second confirmation is appended; the window lists both, newest first.
        QTest::qWait(1000);
        centred->click();
        QCOMPARE(parseSunCalibration(s.station.readFile(QLatin1String(kSunCalibrationFileName))).size(), 2);
        QVERIFY(s.w->sunCalibrationLog->isVisible());
        QTableWidget *last = s.w->sunCalibrationLog->findChild<QTableWidget *>(QStringLiteral("sunCalibrationLast"));
        QVERIFY(last);
        QCOMPARE(last->rowCount(), 2);
        QTableWidget *months = s.w->sunCalibrationLog->findChild<QTableWidget *>(QStringLiteral("sunCalibrationMonths"));
        QCOMPARE(months->rowCount(), 1);
        QCOMPARE(months->item(0, 1)->text(), QStringLiteral("2"));
        qInfo("clock rate %d; offsets %.3f %.3f", kClockRate, e.azimuthOffset(), e.elevationOffset());
    }
};

WEXA_TEST_MAIN(TestE2ESunCalibration)
#include "tst_e2e_sun_calibration.moc"
