// The telemetry channel of the main window: each message becomes sonde
// temperature and humidity on the labels and, in flight, a meteo point; the
// main cycle watches for lost telemetry and derives the pressure.
#include "app/form1.h"

#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/archive_format.h"
#include "flight/flight_numbers.h"
#include "flight/meteo.h"
#include "net/client.h"
#include "ui/mydialogcheck.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QDir>

namespace {
const QString kNoPressureText = QStringLiteral("//////");
} // namespace

void Form1::readTelemetry()
{
    int length = 0;
    const char *data = telemetryClient->receivedData(length);
    if (data && length > 0) {
        // Borrowed for this call only; the parsers never keep the bytes.
        const QByteArray delivery = QByteArray::fromRawData(data, length);
        TelemetryContext context;
        context.inFlight = inFlight;
        context.elapsedMs = flightTime.elapsedMs();
        context.coefficients = sondeCoefficientsFromTexts(
            ui->aLabel->text(), ui->bLabel->text(), ui->cLabel->text(), ui->r1Label->text(),
            ui->r2Label->text(), ui->kLabel->text(), ui->nLabel->text(), ui->mLabel->text());
        const TelemetryOutput out =
            parseTelemetry(StationSettings::instance()->sondeProcType(), delivery, tlm, context);

        if (out.calcTempText)
            showValue(ui->calcTempLabel, *out.calcTempText);
        if (out.calcHumText)
            showValue(ui->calcHumLabel, *out.calcHumText);
        if (out.baseFreqText)
            showValue(ui->baseFreqLabel, *out.baseFreqText);
        if (out.tempFreqText)
            showValue(ui->tempFreqLabel, *out.tempFreqText);
        if (out.humFreqText)
            showValue(ui->humFreqLabel, *out.humFreqText);
        for (const QByteArray &line : out.logLines)
            EventLog::instance()->write(line);
        if (out.meteoPoint)
            flightRecord->meteoList.append(*out.meteoPoint);
        if (out.telemetryLogLine && tlmLogActive && !tlmFilePath.isEmpty()) {
            writeArchiveLine(archiveLoss, tlmFilePath,
                             telemetryLogLine(static_cast<float>(context.elapsedMs) / 1000.0f, tlm.refFreq,
                                              tlm.tempFreq1, tlm.humFreq, tlm.tempFreq2),
                             ArchiveWrite::Append);
        }
    }

    // The check page compares the sonde with the surface values, open or not.
    if (checkDialog) {
        checkDialog->setSondeTemperature(ui->calcTempLabel->text());
        checkDialog->setSondeHumidity(ui->calcHumLabel->text());
    }
}

void Form1::telemetryConnected()
{
    loadCfg();
}

void Form1::pressureStep()
{
    PressureStep step;
    if (!pressureStepFromLabels(ui->textLabel4_4->text(), ui->calcTempLabel->text(),
                                ui->calcHumLabel->text(), tlm.lastHumidity, pressurePrev, heightPrev, step))
        return;
    vapourPressure = step.vapourPressure;
    if (!step.valid) {
        ui->textLabel4_4_4->setText(kNoPressureText);
        return;
    }
    sondePressure = step.pressure;
    showValue(ui->textLabel4_4_4, QString::fromLatin1(step.labelText));
    pressurePrev = step.pressure;
    heightPrev = static_cast<float>(flight::labelNumberOr0(ui->textLabel4_4->text()));
    if (step.showsBelow80 && inFlight && !pressureBelow80)
        pressureBelow80 = true;
}

void Form1::setupTelemetryLog()
{
    if (!tlmLogActive || !tlmPathPending)
        return;
    tlmPathPending = false;
    EventLog *log = EventLog::instance();
    log->write("**** TLM path ****");
    const QDateTime now = QDateTime::currentDateTime();
    flightRecord->setDateTime(now);
    if (!QDir(archiveDir + QLatin1Char('/')).exists()) {
        log->write("Making new TLM path:");
        log->write(archiveDir);
        checkArchiveDirectory();
    } else {
        log->write("TLM path:");
        log->write(archiveDir);
    }
    tlmFilePath = telemetryLogFileName(archiveDir, flightRecord->day, flightRecord->month, flightRecord->year,
                                       flightRecord->hour, flightRecord->minute);
}
