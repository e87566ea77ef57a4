// Vertical speed, the profile step with the fall count, and the four profile
// plots, as the main cycle drives them.
#include "app/form1.h"

#include "core/c_format.h"
#include "app/event_log.h"
#include "config/station_settings.h"
#include "flight/profile_curve.h"
#include "ui_form1.h"

#include <QPen>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <cstdio>

namespace {
// The mid values of the wind profile start at index 2: index 0 holds only a
// height and index 1 is never filled, so drawing them would put a false calm
// at the ground.
constexpr int kFirstMidWindEntry = 2;
constexpr double kReferenceEndSeconds = 7200;
constexpr double kReferenceEndKm = 36; // 5 m/s mean ascent

void resetPlot(QwtPlot *plot, double xMin, double xMax)
{
    plot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    plot->setAxisScale(QwtPlot::yLeft, 0, 40, 0);
    plot->setAxisScale(QwtPlot::xBottom, xMin, xMax, 0);
}

void addCurve(QwtPlot *plot, const double *x, const double *y, int count, const QPen &pen)
{
    // Draws the same pixels as a plain curve with far fewer line segments
    // once a long flight puts many entries on one pixel row.
    QwtPlotCurve *curve = new ProfileCurve(QString());
    curve->setPen(pen);
    // The arrays are drawn in place; they never move and only grow.
    curve->setRawSamples(x, y, count > 0 ? count : 0);
    curve->attach(plot);
}

void addGrid(QwtPlot *plot)
{
    QwtPlotGrid *grid = new QwtPlotGrid;
    grid->enableXMin(true);
    grid->setMajorPen(QPen(QBrush(Qt::black), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->setMinorPen(QPen(QBrush(Qt::gray), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->attach(plot);
}

QPen curvePen(Qt::GlobalColor colour)
{
    return QPen(QBrush(colour), 0, Qt::SolidLine);
}
} // namespace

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
        ui->vSpeedLabel->setText(QString::fromLatin1(*step.text));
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
    const FlightProfiles &p = profiles;
    std::printf("profHeightC in plotProfiles: %d\r\n", p.heightTrack.count());

    QwtPlot *tu = ui->qwtPlot4;
    resetPlot(tu, -100, 100);
    addCurve(tu, p.tempProfile.column(FlightProfiles::Value), p.tempProfile.column(FlightProfiles::ValueHeight),
             p.tempProfile.count(), curvePen(Qt::red));
    addCurve(tu, p.humProfile.column(FlightProfiles::Value), p.humProfile.column(FlightProfiles::ValueHeight),
             p.humProfile.count(), curvePen(Qt::blue));
    addGrid(tu);
    tu->replot();

    QwtPlot *height = ui->qwtPlotHeight;
    resetPlot(height, 0, kReferenceEndSeconds);
    addCurve(height, p.heightTrack.column(FlightProfiles::TrackTime),
             p.heightTrack.column(FlightProfiles::TrackHeight), p.heightTrack.count(), curvePen(Qt::black));
    QwtPlotCurve *reference = new QwtPlotCurve(QString());
    reference->setSamples(QVector<double>{0, kReferenceEndSeconds}, QVector<double>{0, kReferenceEndKm});
    reference->setPen(QPen(QBrush(Qt::black), 1, Qt::DotLine));
    reference->attach(height);
    addGrid(height);
    height->replot();

    const int midCount = p.windProfile.count() - kFirstMidWindEntry;
    const double *midHeights = p.windProfile.column(FlightProfiles::MidHeight) + kFirstMidWindEntry;
    QwtPlot *speed = ui->qwtPlot3;
    resetPlot(speed, 0, 50);
    addCurve(speed, p.windProfile.column(FlightProfiles::MidSpeed) + kFirstMidWindEntry, midHeights, midCount,
             curvePen(Qt::blue));
    addGrid(speed);
    speed->replot();

    QwtPlot *direction = ui->qwtPlot3_2;
    resetPlot(direction, 0, 360);
    addCurve(direction, p.windProfile.column(FlightProfiles::MidDirection) + kFirstMidWindEntry, midHeights,
             midCount, curvePen(Qt::blue));
    addGrid(direction);
    direction->replot();
}
