#pragma once

// A main window built from a temporary station, with stand-ins for the angle
// (4243), range (30000) and drive (4244) services, for the tracking tests.
// Every message is sent as its own delivery: the rig waits until the window
// has taken one before it sends the next.

#include "app/form1.h"
#include "net/services.h"
#include "config/station_settings.h"
#include "fake_service.h"
#include "modal_answer.h"
#include "net/client.h"
#include "test_station.h"
#include "ui_form1.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <memory>

// A 38-character angle report. `elevation` is the true elevation in
// arc-minutes (the report carries it less 30 degrees, corrections 0).
inline QByteArray angleReport(int deflection, int elevation, int mechanical, double frequency = 1680.0,
                              double level = 1.5, char marker = '0', double azimuthError = 0.12,
                              double elevationError = -0.05)
{
    char text[64];
    std::snprintf(text, sizeof text, "%5d%5d%5d%7.2f%5.2f%5.2f%5.2f%c", deflection, elevation - 1800, mechanical,
                  frequency, azimuthError, elevationError, level, marker);
    return QByteArray(text);
}

// A report whose beam points at `azimuthDegrees` with the beam deflected by
// `deflection` arc-minutes from the antenna.
inline QByteArray reportAt(double azimuthDegrees, double elevationDegrees, int deflection = 0,
                           double frequency = 1680.0, double level = 1.5)
{
    const int beam = static_cast<int>(azimuthDegrees * 60 + 0.5);
    int mechanical = beam - deflection;
    if (mechanical < 0)
        mechanical += 21600;
    return angleReport(deflection, static_cast<int>(elevationDegrees * 60 + 0.5), mechanical, frequency, level);
}

// Six characters of range and little-endian samples.
inline QByteArray rangeMessage(int range, const QVector<qint32> &samples = {})
{
    QByteArray m = QByteArray::number(range).rightJustified(6, ' ');
    for (qint32 s : samples)
        for (int b = 0; b < 4; ++b)
            m.append(static_cast<char>((static_cast<quint32>(s) >> (8 * b)) & 0xff));
    return m;
}

class TrackingRig
{
public:
    TestStation station;
    FakeService angle{services::port(services::Link::Angle)};
    FakeService range{services::port(services::Link::Range)};
    FakeService drive{services::port(services::Link::Drive)};
    std::unique_ptr<Form1> w;
    std::unique_ptr<QSignalSpy> angleDeliveries;
    std::unique_ptr<QSignalSpy> rangeDeliveries;

    // Builds the window with the settings `xml` and waits until all three
    // links are up. The angle link's start-up word is not waited for.
    bool build(const QByteArray &xml, QObject *parent)
    {
        station.install(xml);
        station.resetUserStore();
        if (!angle.start() || !range.start() || !drive.start())
            return false;
        answerSondeSelection(QStringLiteral("MRZ-3AK"), parent);
        w.reset(new Form1);
        angleDeliveries.reset(new QSignalSpy(w->angleClient, SIGNAL(receiveData())));
        rangeDeliveries.reset(new QSignalSpy(w->rangeClient, SIGNAL(receiveData())));
        return angle.waitForConnection(8000) && range.waitForConnection(8000) && drive.waitForConnection(8000)
               && waitFor([this] { return w->angleClient->connected && w->rangeClient->connected
                                          && w->driveClient->connected; });
    }

    template <typename Condition>
    static bool waitFor(Condition condition, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Sends one angle-service delivery and waits until the window took it.
    bool report(const QByteArray &bytes)
    {
        const int before = angleDeliveries->count();
        return angle.send(bytes) && waitFor([&] { return angleDeliveries->count() > before; });
    }

    // Sends one range-service delivery and waits until the window took it.
    bool rangeDelivery(const QByteArray &bytes)
    {
        const int before = rangeDeliveries->count();
        return range.send(bytes) && waitFor([&] { return rangeDeliveries->count() > before; });
    }

    // Everything the drive service received up to now: a marker goes down the
    // same connection behind whatever was sent, so its arrival shows that
    // nothing is still on its way.
    QByteArray driveLetters()
    {
        const int markers = drive.received().count("#\n");
        w->driveClient->sendMessage(QStringLiteral("#"));
        if (!waitFor([&] { return drive.received().count("#\n") > markers; }))
            return "(no marker)";
        QByteArray letters = drive.received();
        letters.chop(2);
        drive.clearReceived();
        return letters;
    }

    // Lets every range-window command sent so far arrive, then forgets them.
    void drainRange()
    {
        const int markers = range.received().count("#\n");
        w->rangeClient->sendMessage(QStringLiteral("#"));
        waitFor([&] { return range.received().count("#\n") > markers; });
        range.clearReceived();
    }

    // The replies the angle service received up to now, one per entry (a
    // marker behind them shows that none is still on its way).
    QList<QByteArray> replies()
    {
        const int markers = angle.received().count("#\n");
        w->angleClient->sendMessage(QStringLiteral("#"));
        waitFor([&] { return angle.received().count("#\n") > markers; });
        QList<QByteArray> lines = angle.received().split('\n');
        lines.removeAll(QByteArray());
        lines.removeAll(QByteArray("#"));
        return lines;
    }
    QByteArray lastReply()
    {
        const QList<QByteArray> lines = replies();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }

    // A known state between test cases: no flight, no lock, no rotation, no
    // pending timer, nothing recorded by the stand-ins.
    void reset()
    {
        Ui::Form1 *ui = w->ui;
        // Let the start-up word go out first, so it cannot arrive mid-test.
        waitFor([this] { return !w->startupTimer->isActive(); }, 6000);
        w->trackingMode = 0;
        w->inFlight = false;
        ui->LockButton->setChecked(false);
        ui->PllButton->setChecked(false);
        ui->farnearBox->setChecked(false);
        ui->cbAtt->setChecked(false);
        ui->btnRightAlways->setChecked(false);
        ui->btnLeftAlways->setChecked(false);
        ui->cbHalfDeg->setChecked(false);
        for (QTimer *t : {w->motorTimer, w->lockTimer, w->overstTimer, w->asTimer})
            t->stop();
        w->motorBlocked = false;
        w->manualMotion = false;
        w->overstHold = false;
        w->autosearchActive = false;
        w->autosearchRunning = false;
        w->nearBeamSwitched = false;
        w->attenuatorSwitched = false;
        w->highAltitude = false;
        w->upperSilence = 0;
        driveLetters();
        // The resets above sent replies; a marker behind them shows they are all in.
        replies();
        angle.clearReceived();
        range.clearReceived();
    }
};

// Settings of the test station with some attributes replaced.
inline QByteArray trackingSettings(const QList<QPair<QByteArray, QByteArray>> &edits = {})
{
    QByteArray xml = TestStation::defaultSettingsXml();
    for (const auto &e : edits)
        xml.replace(e.first, e.second);
    return xml;
}
