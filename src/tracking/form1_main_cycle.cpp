// The main cycle: runs once per accepted range message (the range channel is
// its clock). It watches the angle service's silence, keeps the window title
// and drives the flight-data steps.
#include "app/form1.h"

#include "app/event_log.h"
#include "net/client.h"
#include "tracking/tracking_rules.h"
#include "ui_form1.h"

#include <cstdio>

namespace {
// Cycles without an angle report before the warning, and the value the
// counter restarts from, so that the next warning comes 111 cycles later.
const int kUpperSilenceLimit = 10;
const int kUpperSilenceRestart = -100;
const int kUpperSilenceCap = 99;
const int kRangeAgeLimit = 5;
const int kRangeAgeCap = 99;
} // namespace

void Form1::timerHandler()
{
    // 1. Angle-service silence.
    if (upperSilence > kUpperSilenceLimit) {
        upperSilence = kUpperSilenceRestart;
        if (!autosearchRunning) {
            if (angleClient)
                angleClient->setStale(true);
            EventLog::instance()->write(" Micro PC connection timeout!");
        }
    }

    // 2. and 3. Vertical speed, profiles and plots.
    verticalSpeedAndProfileStep();
    plotRefreshStep();

    // 4. and 5. Window title and the flight seconds on the console.
    const qint32 elapsed = flightTime.elapsedMs();
    setWindowTitle(tr(flightWindowTitle(inFlight, trackingMode == OSFLIGHT, elapsed).toUtf8().constData()));
    std::printf("%ld\n", static_cast<long>(elapsed / 1000));

    // 6. Ages.
    ++rangeAge;
    ++upperSilence;

    // 7. Time-outs: telemetry, then range.
    telemetryTimeoutStep();
    if (rangeAge > kRangeAgeLimit) {
        rangeFresh = false;
        ui->distLabel->setText(QStringLiteral("/////"));
    }

    // 8. Caps.
    if (rangeAge > kRangeAgeCap)
        rangeAge = kRangeAgeCap;
    if (upperSilence > kUpperSilenceCap)
        upperSilence = kUpperSilenceCap;

    // 9. Archive cadences with the pressure step.
    archiveCadenceStep();
}
