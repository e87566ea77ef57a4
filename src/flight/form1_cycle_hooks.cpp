// The flight-data steps of the main cycle (one per range message, so every
// count here counts range messages) and the flight values the tracking
// handlers read.
#include "app/form1.h"

#include "app/event_log.h"
#include "flight/meteo.h"
#include "ui_form1.h"

namespace {
constexpr int kProfileEveryCycles = 10;
constexpr int kPlotAfterCycles = 10; // rebuilt when the count exceeds this: every 11th cycle
const QString kNoTelemetryText = QStringLiteral("/////");
} // namespace

void Form1::verticalSpeedAndProfileStep()
{
    if (!inFlight)
        return;
    verticalSpeedCycle();
    if (++profileCycle < kProfileEveryCycles)
        return;
    profileCycle = 0;
    profileStep();
}

void Form1::plotRefreshStep()
{
    if (++plotCycle <= kPlotAfterCycles)
        return;
    plotCycle = 0;
    plotProfiles();
}

void Form1::telemetryTimeoutStep()
{
    const TelemetryTimeout timeout = ::telemetryTimeoutStep(tlm.telemetryAge, tlm.telemetryAlive);
    if (timeout.logLoss)
        EventLog::instance()->write("Telemetry timeout\n");
    if (timeout.expired) {
        for (QLabel *label : {ui->calcTempLabel, ui->calcHumLabel, ui->tempFreqLabel, ui->humFreqLabel,
                              ui->baseFreqLabel})
            label->setText(kNoTelemetryText);
    }
}

void Form1::archiveCadenceStep()
{
    coordinateCadenceStep();
    meteoCadenceStep();
}

double Form1::currentSondeTemperature() const
{
    return tlm.sondeTemperature;
}

double Form1::currentSondeHumidity() const
{
    return tlm.sondeHumidity;
}

QString Form1::currentCoordFilePath() const
{
    return crdFilePath;
}
