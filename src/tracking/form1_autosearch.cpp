// The autosearch after a launch: the antenna turns to the right, qualifying
// reports are recorded as samples, and when three samples point the same way
// the antenna is stopped before that direction and tracking resumes.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/archive_format.h"
#include "flight/flight_numbers.h"
#include "tracking/angle_report.h"
#include "tracking/autosearch.h"
#include "tracking/form1_tracking_units.h"
#include "tracking/tracking_rules.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui_form1.h"

#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {
const int kAutosearchEndMs = 3000;
// Switch changes are given the angle service this long to take effect.
const int kSwitchPauseMs = 100;
const float kAttenuatorBackRange = 3100.0f;

// A blocking pause of the GUI thread: reports wait in the socket meanwhile.
void blockingPause()
{
    QThread::msleep(kSwitchPauseMs);
}
} // namespace

void Form1::asBeginControl(UPC *upcData)
{
    if (!upcData)
        return;
    savedFarNear = ui->farnearBox->isChecked();
    ui->PllButton->setChecked(true);
    ui->cbAtt->setChecked(true);
    trackingUnits->searchSamples.clear();
    searchCheckCount = 0;
    asAzimuth = upcData->azimuth;
    motorFastRight();
    azimuthCommand = 0;
    ui->LockButton->setChecked(false);
    writeToUpperMachine();
    EventLog::instance()->write("mode ASCHECK autosearch check");
    trackingMode = ASCHECK;
    setVis(upcData);
}

void Form1::asCheckControl(UPC *upcData)
{
    if (!upcData)
        return;
    ++searchCheckCount;
    if (searchCheckCount < kAutosearchCheckReport)
        return;
    EventLog *log = EventLog::instance();
    if (!autosearchAntennaTurned(upcData->azimuth, asAzimuth)) {
        trackingHandlerBusy = true;
        QMessageBox::warning(this, QStringLiteral("Автопоиск"),
                             QStringLiteral("Автопоиск отменен - антенна не вращается."), QMessageBox::Ok);
        trackingHandlerBusy = false;
        autosearchActive = false;
        writeToUpperMachine();
        log->write("mode ASCANCEL cancel autosearch");
        trackingMode = ASCANCEL;
        return;
    }
    std::printf("autosearch\n");
    ui->searchButton->setText(QStringLiteral("ИДЕТ АВТОПОИСК..."));
    ui->searchButton->setStyleSheet(QStringLiteral("QPushButton { color : red; font-weight: bold;}"));
    log->write("mode ASFLIGHT autosearch flight");
    trackingMode = ASFLIGHT;
    autosearchRunning = true;
    autosearchActive = true;
    writeToUpperMachine();
}

void Form1::asFlightControl(UPC *upcData)
{
    if (!upcData)
        return;
    EventLog *log = EventLog::instance();
    AutosearchSamples &samples = trackingUnits->searchSamples;

    if (isAutosearchSample(upcData->frequency)) {
        const int i = samples.searchSampleCount;
        const float seconds = static_cast<float>(flightTime.elapsedMs() / 1000);
        switch (samples.record(upcData->level, upcData->azimuth, upcData->elevation, seconds)) {
        case AutosearchSamples::BecameFull:
            log->write(cFormat("Autosearch: sample tables full (%d), further samples are not recorded",
                               AutosearchSamples::kCapacity));
            break;
        case AutosearchSamples::Full:
            break;
        case AutosearchSamples::Recorded: {
            azimuthDisplay->setAzimuth(static_cast<int>(std::lround(upcData->azimuth)));
            beamDisplay->setElevation(static_cast<int>(upcData->elevation));
            log->write(cFormat("Autosearch time : %f count:  %d   %.2f at (%.1f-%.1f)\n", static_cast<double>(seconds), i,
                               static_cast<double>(upcData->level), static_cast<double>(upcData->azimuth),
                               static_cast<double>(upcData->elevation)));
            // No flight file yet: there is nothing to write beside.
            const QString crd = currentCoordFilePath();
            if (!crd.isEmpty())
                writeArchiveLine(archiveLoss, autosearchFileName(crd),
                                 formatAutosearchSampleLine(i, upcData->level, upcData->azimuth, upcData->elevation),
                                 ArchiveWrite::Append);
            const int n = samples.searchSampleCount;
            ui->searchButton->setText(QStringLiteral("ИДЕТ АВТОПОИСК...(") + QString::number(n) + QLatin1Char(')'));
            aselevation = upcData->elevation;
            asAzimuth = upcData->azimuth;
            log->write(cFormat("==========aselevation=%f\n", static_cast<double>(aselevation)));
            const AutosearchDiffs diffs = autosearchDiffs(samples);
            if (diffs.available) {
                log->write(cFormat("Autosearch: diff:\t%d\t%d\t%d\t%d\n", diffs.d1, diffs.d2, diffs.d3, diffs.d4));
                if (autosearchFound(diffs, StationSettings::instance()->stopThreshold)) {
                    log->write("Autosearch: find 3 maximum");
                    elevationCommand = static_cast<int>(aselevation * kArcMinutesPerDegree);
                    log->write("mode ASSTOP stop autosearch");
                    trackingMode = ASSTOP;
                }
            }
            break;
        }
        }
    }

    log->write(cFormat("==========elevation=%d\n", elevationCommand));
    setVis(upcData);
    writeToUpperMachine();
}

void Form1::asStopControl(UPC *upcData)
{
    if (!upcData)
        return;
    EventLog *log = EventLog::instance();
    log->write(cFormat("asStopControl sumAzimuth=%f asAzimuth=%f\n", static_cast<double>(upcData->azimuth),
                       static_cast<double>(asAzimuth)));
    log->write(cFormat("asStopControl diff=%d\n", autosearchStopDistance(upcData->azimuth, asAzimuth)));
    elevationCommand = static_cast<int>(aselevation * kArcMinutesPerDegree);
    azimuthCommand = 0;
    autosearchActive = false;
    writeToUpperMachine();
    log->write(cFormat("asStopControl elevation=%d\n", elevationCommand));

    if (autosearchStopReached(upcData->azimuth, asAzimuth)) {
        motorStop();
        log->write("autosearch is about to finish");
        ui->farnearBox->setChecked(true);
        ui->cbAtt->setChecked(true);
        blockingPause();
        ui->LockButton->setChecked(true);
        trackingMode = modeBeforeSearch;
        asTimer->setSingleShot(true);
        asTimer->start(kAutosearchEndMs);
        autosearchRunning = false;
        log->write("processing started");
        if (inFlight) {
            const double distance = flight::labelNumberOr0(ui->textLabel4_4->text());
            const AutosearchSamples &samples = trackingUnits->searchSamples;
            log->write(cFormat("Current distance %.0f\n", distance));
            log->write(cFormat("Time from start  %.1f\n", static_cast<double>(samples.searchSampleCount * 6)));
            QFile crd(currentCoordFilePath());
            if (!crd.fileName().isEmpty() && crd.open(QIODevice::Append | QIODevice::Text)) {
                for (const AutosearchBackfillRow &row : autosearchBackfill(samples, distance)) {
                    crd.write(formatAutosearchBackfillLine(row));
                    log->write(cFormat("Time:%10.2f Dist:%10.2f  Height %10.2f\n", static_cast<double>(row.time),
                                       row.distance, row.height));
                }
                crd.close();
            }
        }
    }

    ui->searchButton->setText(QStringLiteral("Завершить автопоиск"));
    ui->searchButton->setStyleSheet(QStringLiteral("QPushButton { color : black; font-weight: bold;}"));
    setVis(upcData);
}

void Form1::asCancelControl(UPC *upcData)
{
    if (!upcData)
        return;
    autosearchActive = false;
    writeToUpperMachine();
    EventLog::instance()->write("mode ASCANCEL stop autosearch");
    trackingMode = ASSTOP;
}

void Form1::autoSearch()
{
    if (!autosearchActive)
        return;
    ui->searchButton->setText(QStringLiteral("Завершить автопоиск"));
    autosearchActive = false;
    writeToUpperMachine();
    trackingMode = ASSTOP;
}

void Form1::AutoSearchThenToggled()
{
    autoSearchThen = ui->checkBox5->isChecked();
    ui->searchButton->setEnabled(autoSearchThen);
}

void Form1::asTimerHandler()
{
    double range = 0;
    if (flight::labelNumber(ui->distLabel->text(), range) && range < kAttenuatorBackRange) {
        ui->cbAtt->setChecked(true);
        cbAttToggle();
    }
    blockingPause();
    ui->farnearBox->setChecked(false);
    ui->PllButton->setChecked(savedFarNear);
    ui->LockButton->setChecked(true);
    EventLog::instance()->write("Auto search completed\n");
}
