// The operator aids the settings switch on: the release watch, the health
// panel and the Sun-pointing calibration log. With all of them off nothing
// here touches the window.
#include "app/form1.h"

#include "app/event_log.h"
#include "app/health_rules.h"
#include "app/platform.h"
#include "config/station_settings.h"
#include "flight/release_watch.h"
#include "net/client.h"
#include "tracking/sun_position.h"
#include "ui/health_panel.h"
#include "ui/sun_calibration_window.h"
#include "flight/flight_numbers.h"
#include "app/app_paths.h"
#include "core/c_format.h"
#include "ui_form1.h"

#include <QHBoxLayout>

#include <QPushButton>
#include <QStatusBar>
#include <QStorageInfo>

#include <array>
#include <memory>

namespace {

// Messages per second of each link over the last seconds, from the delivery
// counts seen at the panel's refreshes.
class LinkRates
{
public:
    static constexpr int kSeconds = 5;
    double rate(int link, quint64 count)
    {
        History &h = m_history[static_cast<size_t>(link)];
        h.counts[static_cast<size_t>(h.next % (kSeconds + 1))] = count;
        ++h.next;
        const int span = std::min(h.next - 1, kSeconds);
        if (span <= 0)
            return 0;
        const quint64 old = h.counts[static_cast<size_t>((h.next - 1 - span) % (kSeconds + 1))];
        return static_cast<double>(count - old) / span;
    }

private:
    struct History
    {
        std::array<quint64, kSeconds + 1> counts{};
        int next = 0;
    };
    std::array<History, 4> m_history;
};

constexpr qint64 kSunReportAgeMs = 2000;

struct LinkExpectation
{
    const char *name;
    double rate;
    qint64 yellowAfterMs;
    qint64 redAfterMs;
};

// The services' rates: 20 angle reports and 10 range messages a second; at
// least one telemetry message a second (three in the frequency format); the
// drive service sends nothing.
constexpr LinkExpectation kAngle{"МикроЭВМ (углы)", 20, 1000, 5000};
constexpr LinkExpectation kRange{"Дальность", 10, 1000, 5000};
constexpr LinkExpectation kDrive{"Мотор", 0, 0, 0};
constexpr LinkExpectation kTelemetry{"Телеметрия", 1, 5000, 30000};

LinkHealth linkHealth(const Client *client, const LinkExpectation &e, int index, LinkRates &rates)
{
    LinkHealth l;
    l.name = QString::fromUtf8(e.name);
    l.expectedRate = e.rate;
    l.yellowAfterMs = e.yellowAfterMs;
    l.redAfterMs = e.redAfterMs;
    if (!client)
        return l;
    l.connected = client->connected;
    l.verified = !client->blocked;
    l.ageMs = client->msSinceLastDelivery();
    l.rate = rates.rate(index, client->deliveryCount());
    return l;
}

HealthSnapshot healthSnapshot(const Form1 &w, LinkRates &rates)
{
    HealthSnapshot s;
    s.inFlight = w.inFlight;
    s.angle = linkHealth(w.angleClient, kAngle, 0, rates);
    s.range = linkHealth(w.rangeClient, kRange, 1, rates);
    s.drive = linkHealth(w.driveClient, kDrive, 2, rates);
    s.telemetry = linkHealth(w.telemetryClient, kTelemetry, 3, rates);
    s.decoderConfigured = w.decoderStarted.isValid() && w.decoderPid > 0;
    s.decoderRunning = s.decoderConfigured && platform::processRunning(w.decoderPid);
    s.decoderAgeMs = w.decoderStarted.isValid() ? w.decoderStarted.elapsed() : 0;
    s.uploadsEnabled = w.uploader != nullptr;
    s.uploadFailuresInRow = w.uploadStreak.failuresInRow();
    s.uploadFailingMs = w.uploadStreak.msFailing();
    s.uploadSuccessAgeMs = w.uploadStreak.msSinceSuccess();
    s.archiveWriteAgeMs = w.archiveLoss.msSinceLastWrite();
    s.linesLost = w.archiveLoss.lostInRun();
    s.archiveFailing = w.archiveLoss.failing();
    const QStorageInfo disk(w.archiveDir);
    s.freeBytes = disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
    s.archiveHeld = w.archiveLoss.heldLines();
    s.archiveProblem = w.archiveProblem;
    s.journalSuppressed = EventLog::instance()->suppressedLines();
    s.journalProblem = EventLog::instance()->problem();
    s.rangeNotHandled = w.rangeWatch.notHandledStreak();
    return s;
}

} // namespace

void Form1::setUpOperatorAids()
{
    const OperatorAidsSettings &aids = StationSettings::instance()->operatorAids;
    if (aids.watchesRelease() && !releaseWatch)
        releaseWatch = new ReleaseWatch(aids.releaseAutoStart, this);
    if (aids.healthPanel && !healthPanel) {
        auto rates = std::make_shared<LinkRates>();
        healthPanel = new HealthPanel([this, rates]() { return healthSnapshot(*this, *rates); }, aids.alarmSound, this);
        statusBar()->insertPermanentWidget(0, healthPanel->statusButton());
        healthPanel->showPanel();
    }
    if (aids.sunCalibration && !sunCalibrationLog) {
        sunCalibrationLog = new SunCalibrationLog(
            applicationDirectory() + QLatin1Char('/') + QLatin1String(kSunCalibrationFileName), this);
        // Beside the Sun fields, in the room the design leaves below the aim
        // button.
        QPushButton *centred = new QPushButton(QStringLiteral("Центр на Солнце"), ui->groupBox10);
        centred->setObjectName(QStringLiteral("sunCentredButton"));
        centred->setToolTip(QStringLiteral("Луч наведён точно на Солнце: записать поправки антенны"));
        centred->setFocusPolicy(Qt::NoFocus);
        QPushButton *log = new QPushButton(QStringLiteral("Журнал"), ui->groupBox10);
        log->setObjectName(QStringLiteral("sunCalibrationButton"));
        log->setToolTip(QStringLiteral("Журнал юстировки по Солнцу: поправки и их дрейф"));
        log->setFocusPolicy(Qt::NoFocus);
        QHBoxLayout *row = new QHBoxLayout();
        row->setSpacing(1);
        row->addWidget(centred);
        row->addWidget(log);
        ui->gridLayout6->addLayout(row, 3, 1, Qt::AlignCenter);
        connect(centred, &QPushButton::clicked, this, &Form1::recordSunCentred);
        connect(log, &QPushButton::clicked, sunCalibrationLog, &SunCalibrationLog::showWindow);
    }
}

void Form1::recordSunCentred()
{
    if (!sunCalibrationLog)
        return;
    if (inFlight) {
        // The antenna follows the sonde: its direction says nothing of the Sun.
        sunCalibrationLog->showProblem(QStringLiteral("Во время выпуска наведение на Солнце не записывается"));
        sunCalibrationLog->showWindow();
        return;
    }
    SunCalibrationEntry entry;
    // The fields show the last report; without a recent one they show the
    // start-up zeros or a stale direction.
    const qint64 reportAge = angleClient ? angleClient->msSinceLastDelivery() : -1;
    if (reportAge < 0 || reportAge > kSunReportAgeMs || !flight::labelNumber(ui->azdegLabel->text(), entry.antennaAzimuth)
        || !flight::labelNumber(ui->eldegLabel->text(), entry.antennaElevation)) {
        sunCalibrationLog->showProblem(QStringLiteral("Антенна не сообщила азимут и угол места: ничего не записано"));
        sunCalibrationLog->showWindow();
        return;
    }
    entry.utc = QDateTime::currentDateTimeUtc();
    const SunPosition sun = sunPosition(entry.utc, flight::labelNumberOr0(ui->latLabel->text()),
                                        flight::labelNumberOr0(ui->longLabel->text()));
    entry.sunAzimuth = sun.azimuth;
    entry.sunElevation = sun.altitude;
    if (sunCalibrationLog->record(entry))
        EventLog::instance()->write(cFormat("Sun centred: azimuth offset %.3f, elevation offset %.3f",
                                            entry.azimuthOffset(), entry.elevationOffset()));
    else
        EventLog::instance()->write("Sun calibration could not be written: " + sunCalibrationLog->filePath().toUtf8());
    sunCalibrationLog->showWindow();
}
