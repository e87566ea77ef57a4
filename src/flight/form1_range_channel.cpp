// The range channel: each range message is filtered and shown, its echo
// profile drawn, the sonde's height computed, the range window moved after the
// sonde, and then the main cycle runs.
#include "flight/form1_range_channel_state.h"

#include "app/event_log.h"
#include "app/program_state.h"
#include "config/station_settings.h"
#include "flight/flight_numbers.h"
#include "flight/range_message.h"
#include "net/client.h"
#include "tracking/wire_numbers.h"
#include "ui/repaint_throttle.h"
#include "ui_form1.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

template <>
HeldState<Form1::RangeChannelState>::HeldState()
    : state(new Form1::RangeChannelState)
{
}

template <>
HeldState<Form1::RangeChannelState>::~HeldState()
{
    delete state;
}

void Form1::readDistance()
{
    if (!rangeClient)
        return;
    int length = 0;
    const char *data = rangeClient->receivedData(length);
    const RangeMessage message = parseRangeMessage(data, length);
    for (const QByteArray &line : rangeWatch.delivery(message, rangeWatchClock.elapsed()))
        EventLog::instance()->write(line);
    if (!message.accepted)
        return;

    StationSettings *settings = StationSettings::instance();
    RangeChannelState &state = *rangeChannel;
    // A range of 22 m or less is no measurement: the previous range and
    // profile stand, the rest of the message runs as usual.
    if (isUsableRange(message.range)) {
        filteredRange = filterRange(settings->distanceFilterType, filteredRange, static_cast<float>(message.range),
                                    settings->distanceFilterTau, state.rangeHistory);
        const int s = wire::truncateToInt(static_cast<double>(filteredRange));
        copyRangeProfile(message, rangeProfileY);
        if (s > 0) {
            showValue(ui->distLabel, QString::number(s));
            shownRange = filteredRange;
        }

        highAltitude = flight::labelNumberOr0(ui->textLabel4_4->text()) >= kHighAltitudeMetres;

        if (inFlight && ui->autoDistance->isChecked()) {
            checkDistanceDataForAuto();
            state.recentRanges.store(s);
            const std::optional<int> window =
                followRangeWindow(s, lastWindow, windowGain, settings->minDistanceWindow, rangeConsistent);
            if (window) {
                lastWindow = *window;
                // A change of the scroll bar sends the new window at once.
                ui->scrollBar1->setValue(*window);
            }
        }
    }

    // The curve draws the profile arrays directly; the plot is replotted
    // when the window is next painted.
    if (rangeCurve) {
        if (repaintThrottle)
            repaintThrottle->replotAtPaint(ui->qwtPlot1);
        else
            ui->qwtPlot1->replot();
    }
    rangeFresh = true;
    rangeAge = 0;

    const float height = sondeHeight(stationHeight, flight::labelNumberOr0(ui->distLabel->text()),
                                     flight::labelNumberOr0(ui->eldegLabel->text()));
    showValue(ui->textLabel4_4, heightLabelText(inFlight, height, stationHeight));
    releaseWatchStep(isUsableRange(message.range), height);
    emit writeCoordSignal();
}

void Form1::rangeLinkCheck()
{
    // Data of a link whose service failed its check is dropped unread: that
    // link is not silent, it is not listened to.
    const bool up = rangeClient && rangeClient->connected && !rangeClient->blocked;
    for (const QByteArray &line : rangeWatch.check(up, rangeWatchClock.elapsed()))
        EventLog::instance()->write(line);
}

void Form1::changeState()
{
    const bool raw = ui->checkBox3->isChecked();
    const int window = ui->scrollBar1->value();
    showValue(ui->winPos, QString::number(window));
    if (rangeClient)
        rangeClient->sendMessage(QString::fromLatin1(formatRangeWindowCommand(raw, window)));
    lastWindow = window;
}

void Form1::sliderVal()
{
    changeState();
}

void Form1::checkDistanceDataForAuto()
{
    rangeConsistent = rangeChannel->recentRanges.consistent(rangeCheckDisabled);
}

float Form1::medianFilterDistance(float data)
{
    return rangeChannel->rangeHistory.filter(data);
}

float Form1::medianFilterElevation(float data)
{
    return rangeChannel->elevationHistory.filter(data);
}
