// The release watch: while the lock holds the sonde on the ground, every
// range message feeds the release detector. A recognised release is told at
// once (status bar, journal, the bell) and, with the automatic start on,
// starts the flight as if "Пуск" had been pressed at the release: the lines
// of the cycles between the release and now are written from the recent
// cycles with their true flight times.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/flight_numbers.h"
#include "flight/release_watch.h"
#include "ui_form1.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

namespace {
const char kNoticeStyle[] = "QLabel { color : red; font-weight: bold; }";
} // namespace

void Form1::releaseWatchStep(bool fresh, float height)
{
    if (!releaseWatch)
        return;
    ReleaseWatch &watch = *releaseWatch;
    StationSettings *s = StationSettings::instance();
    if (inFlight || !ui->LockButton->isChecked() || !s->selectedSondeById()) {
        // Only a sonde held by the lock, with its type chosen, counts; a
        // flight or a lock let go starts the watch afresh.
        watch.detector.reset();
        watch.recent.clear();
        // The operator has pressed "Пуск" since the notice.
        if (inFlight && watch.noticeAsksForStart && watch.notice) {
            watch.notice->clear();
            watch.noticeAsksForStart = false;
        }
        return;
    }

    RecentCycle cycle;
    cycle.ms = watch.now();
    cycle.coordinates = flight::labelNumber(ui->distLabel->text(), cycle.distance)
                        && flight::labelNumber(ui->azdegLabel->text(), cycle.azimuth)
                        && flight::labelNumber(ui->eldegLabel->text(), cycle.elevation);
    cycle.temperatureText = ui->calcTempLabel->text();
    cycle.humidityText = ui->calcHumLabel->text();
    cycle.lastHumidity = tlm.lastHumidity;
    watch.keep(cycle);
    if (!fresh || !cycle.coordinates)
        return;

    ReleaseSample sample;
    sample.ms = cycle.ms;
    sample.range = cycle.distance;
    sample.height = height;
    const std::optional<qint64> release = watch.detector.add(sample);
    if (!release)
        return;

    const qint64 agoMs = cycle.ms - *release;
    const QDateTime moment = QDateTime::currentDateTime().addMSecs(-agoMs);
    const QString clock = moment.toString(QStringLiteral("HH:mm:ss"));
    EventLog::instance()->write(cFormat("Release detected at %s, %.1f s ago", clock.toLatin1().constData(),
                                        static_cast<double>(agoMs) / 1000.0));
    if (!watch.notice) {
        watch.notice = new QLabel(this);
        watch.notice->setStyleSheet(QLatin1String(kNoticeStyle));
        statusBar()->addWidget(watch.notice, 1);
    }
    QApplication::beep();
    if (!watch.autoStart || !ui->startButton->isEnabled()) {
        watch.notice->setText(QStringLiteral("Обнаружен выпуск зонда в %1 — нажмите «Пуск»").arg(clock));
        watch.noticeAsksForStart = true;
        return;
    }

    watch.notice->setText(QStringLiteral("Пуск по обнаруженному выпуску в %1").arg(clock));
    watch.noticeAsksForStart = false;
    EventLog::instance()->write("Automatic start at the detected release");
    // The recent cycles are taken before the launch: the watch forgets them
    // once the flight runs.
    const std::deque<RecentCycle> missed = watch.recent;
    launchFlightAt(moment, agoMs);

    // The cycles from the release to this one, through the cadences as the
    // main cycle counts them; this message's own cycle follows as usual.
    // The pressure step reads the present fields and waits for that cycle.
    const int coordDue = static_cast<int>(s->sondeRateCoord() * 10.0f);
    const int meteoDue = static_cast<int>(s->sondeRateMeteo() * 3.0f);
    for (const RecentCycle &c : missed) {
        if (c.ms < *release || c.ms >= cycle.ms)
            continue;
        const qint32 elapsed = static_cast<qint32>(c.ms - *release);
        if (coordCadence >= coordDue) {
            if (c.coordinates && (ui->LockButton->isChecked() || s->writeCRDWithoutLock))
                writeCoordinateLine(elapsed, c.distance, c.azimuth, c.elevation, c.distance, c.azimuth, c.elevation);
            coordCadence = 0;
        } else {
            ++coordCadence;
        }
        if (meteoCadence < meteoDue) {
            ++meteoCadence;
        } else {
            meteoCadence = 0;
            writeMeteoLines(elapsed, c.temperatureText, c.humidityText, c.lastHumidity);
        }
    }
}
