// Vertical speed, the profile step with the fall count, and the four profile
// plots, as the main cycle drives them.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/profile_plots.h"
#include "ui_form1.h"

#include <cstdio>

void Form1::restartVsClock()
{
    vsClock.start();
    vsClockLeadMs = 0;
}

qint64 Form1::vsClockElapsedMs() const
{
    return (vsClock.isValid() ? vsClock.elapsed() : 0) + vsClockLeadMs;
}

void Form1::verticalSpeedCycle()
{
    if (!inFlight)
        return;
    const StationSettings *s = StationSettings::instance();
    const VerticalSpeedStep step = verticalSpeedStep(vspeed, ui->textLabel4_4->text(), vsClockElapsedMs(),
                                                     pressureBelow80, s->mbVadd100, s->vSpeedUnits != 0);
    if (!step.computed)
        return;
    if (step.text)
        showValue(ui->vSpeedLabel, QString::fromLatin1(*step.text));
    // An unchanged style sheet is not applied again: applying one re-polishes
    // the label and repaints the whole tab around it.
    const QString sheet = step.alarm ? QStringLiteral("QLabel { color : red; }") : QStringLiteral("QLabel { color : black; }");
    if (ui->textLabel4_4->styleSheet() != sheet)
        ui->textLabel4_4->setStyleSheet(sheet);
    restartVsClock();
}

void Form1::profileStep()
{
    FlightProfiles::StepInputs in;
    in.elapsedMs = flightTime.elapsedMs();
    in.heightText = ui->textLabel4_4->text();
    in.tempText = ui->calcTempLabel->text();
    in.humText = ui->calcHumLabel->text();
    in.distText = ui->distLabel->text();
    in.elevationText = ui->eldegLabel->text();
    in.azimuthText = ui->azdegLabel->text();
    in.antennaTurning = overstTurning;
    in.launchDistance = flightRecord->launchDistance;
    in.launchAzimuthDegrees = flightRecord->launchAzimuth;
    in.launchElevationDegrees = flightRecord->launchElevation;
    const FlightProfiles::StepResult result = profiles.profileStep(in);
    if (!result.trace.isEmpty()) {
        std::fwrite(result.trace.constData(), 1, static_cast<size_t>(result.trace.size()), stdout);
        std::fflush(stdout);
    }
    // Each profile reports its end once; the files and plots go on.
    for (const QByteArray &name : result.fullProfiles)
        EventLog::instance()->write(cFormat("Profile %s is full (%d points): no more points are stored",
                                            name.constData(), ProfileArray<2>::kCapacity));
}

void Form1::plotProfiles()
{
    std::printf("profHeightC in plotProfiles: %d\r\n", profiles.heightTrack.count());
    ProfilePlots plots;
    plots.temperature = ui->qwtPlot4;
    plots.height = ui->qwtPlotHeight;
    plots.speed = ui->qwtPlot3;
    plots.direction = ui->qwtPlot3_2;
    refreshProfilePlots(plots, profiles);
}
