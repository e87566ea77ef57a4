// The exchange with the angle service: each report is parsed, stored in the
// rings and handed to the handler of the current tracking mode; the reply
// carries the wanted deflection, elevation, frequency and switches.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "app/program_state.h"
#include "config/station_settings.h"
#include "flight/range_message.h"
#include "net/client.h"
#include "tracking/angle_report.h"
#include "tracking/form1_tracking_units.h"
#include "tracking/tracking_rules.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui_form1.h"

#include <qwt_slider.h>

#include <exception>

template <>
HeldState<Form1::TrackingUnits>::HeldState()
    : state(new Form1::TrackingUnits)
{
}

template <>
HeldState<Form1::TrackingUnits>::~HeldState()
{
    delete state;
}

void Form1::readUpperMachine()
{
    // A handler waiting in a box or a blocking pause: the report is not
    // handled, as it would not be with the event loop blocked.
    if (trackingHandlerBusy)
        return;

    // The operator pointed an elevation on the beam display.
    if (beamDisplay && beamDisplay->hasElevationRequest()) {
        const int angle = beamDisplay->takeElevationRequest();
        if (trackingMode != OSFLIGHT)
            elevationCommand = angle * kArcMinutesPerDegree;
        EventLog::instance()->write(cFormat("elevation e2s:%ddAngle:%d\n", elevationCommand, angle));
        writeToUpperMachine();
    }

    if (angleClient)
        angleClient->setStale(false);
    upperSilence = 0;

    refreshSunPositionLater();

    if (!angleClient)
        return;
    int length = 0;
    const char *data = angleClient->receivedData(length);
    if (!data || length <= 0)
        return;

    AngleReport report = parseAngleReport(data, length, north, vangleshift);
    if (report.status == AngleReport::NoElevation)
        return;
    // The over-station manoeuvre holds the elevation itself.
    if (trackingMode != OSFLIGHT)
        elevationCommand = report.elevationArcMinutes;
    if (report.status != AngleReport::Accepted)
        return;
    azimuthCommand = report.deflectionArcMinutes;

    UPC *upc = &report.upc;
    TrackingUnits &units = *trackingUnits;
    units.angleRings.add(upc->azimuth, upc->elevation);
    averageAzimuth = units.angleRings.averageAzimuth();
    averageElevation = units.angleRings.averageElevation();
    if (StationSettings::instance()->distanceFilterType == RangeFilterMedian)
        averageElevation = medianFilterElevation(averageElevation);

    ++upcCounter;
    if (upcCounter == 255)
        logCurrentState();

    switch (handlerModeFor(trackingMode)) {
    case NOFLIGHT: noFlightControl(upc); break;
    case STFLIGHT: stFlightControl(upc); break;
    case ASFLIGHT: asFlightControl(upc); break;
    case OSFLIGHT: overFlightControl(upc); break;
    case ASSTOP: asStopControl(upc); break;
    case ASCANCEL: asCancelControl(upc); break;
    case ASBEGIN: asBeginControl(upc); break;
    case ASCHECK: asCheckControl(upc); break;
    case STATIONAIM: stationAim(upc); break;
    }
}

void Form1::writeToUpperMachine()
{
    if (!angleClient || !angleClient->connected)
        return;
    AngleReplyFlags flags;
    flags.wideBeam = ui->farnearBox->isChecked();
    flags.lock = ui->LockButton->isChecked();
    flags.pll = ui->PllButton->isChecked();
    flags.autosearch = autosearchActive;
    flags.attenuator = ui->cbAtt->isChecked();
    const QByteArray reply = formatAngleReply(azimuthCommand, elevationCommand, vangleshift, freqCode, flags);
    try {
        angleClient->sendMessage(QString::fromLatin1(reply));
    } catch (const std::exception &) {
        EventLog::instance()->write("Error sending data to MicroPC.");
    }
}

void Form1::logCurrentState()
{
    StateLineValues v;
    v.range = ui->distLabel->text();
    v.azimuth = ui->azdegLabel->text();
    v.elevation = ui->eldegLabel->text();
    v.pllOn = pllOn;
    v.lock = ui->LockButton->isChecked();
    v.levelValue = levelValue;
    v.window = lastWindow;
    v.frequency = ui->qwtSlider1->value();
    v.trackingMode = trackingMode;
    v.height = ui->textLabel4_4->text();
    if (azimuthDisplay) {
        v.azimuthError = azimuthDisplay->errorAzimuth;
        v.elevationError = azimuthDisplay->errorElevation;
    }
    EventLog::instance()->write(formatStateLine(v));
}
