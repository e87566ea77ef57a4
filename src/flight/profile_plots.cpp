#include "flight/profile_plots.h"

#include "flight/profile_curve.h"
#include "flight/wind.h"

#include <QPen>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>

#include <vector>

namespace {
// The mid values of the wind profile start at index 2: index 0 holds only a
// height and index 1 is never filled, so drawing them would put a false calm
// at the ground.
constexpr int kFirstMidWindEntry = 2;
constexpr double kReferenceEndSeconds = 7200;
constexpr double kReferenceEndKm = 36; // 5 m/s mean ascent
constexpr double kHeightAxisKm = 40;

struct CurveData
{
    const double *x;
    const double *y;
    int count;
    Qt::GlobalColor colour;
};

QPen curvePen(Qt::GlobalColor colour)
{
    return QPen(QBrush(colour), 0, Qt::SolidLine);
}

QPen referencePen()
{
    return QPen(QBrush(Qt::black), 1, Qt::DotLine);
}

void setScale(QwtPlot *plot, int axis, double min, double max)
{
    // Setting the same scale again makes the plot divide it anew at the
    // next replot; the division of an unchanged scale is the same.
    const QwtScaleDiv &div = plot->axisScaleDiv(axis);
    if (!plot->axisAutoScale(axis) && div.lowerBound() == min && div.upperBound() == max)
        return;
    plot->setAxisScale(axis, min, max, 0);
}

void setAxes(QwtPlot *plot, double xMin, double xMax)
{
    setScale(plot, QwtPlot::yLeft, 0, kHeightAxisKm);
    setScale(plot, QwtPlot::xBottom, xMin, xMax);
}

void addCurve(QwtPlot *plot, const CurveData &data)
{
    // Draws the same pixels as a plain curve with far fewer line segments
    // once a long flight puts many entries on one pixel row.
    QwtPlotCurve *curve = new ProfileCurve(QString());
    curve->setPen(curvePen(data.colour));
    // The arrays are drawn in place; they never move and only grow.
    curve->setRawSamples(data.x, data.y, data.count > 0 ? data.count : 0);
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

void addReference(QwtPlot *plot)
{
    QwtPlotCurve *reference = new QwtPlotCurve(QString());
    reference->setSamples(QVector<double>{0, kReferenceEndSeconds}, QVector<double>{0, kReferenceEndKm});
    reference->setPen(referencePen());
    reference->attach(plot);
}

// The items of the last refresh, in their order: the profile curves with
// their pens, the reference line where the plot has one, the grid. Anything
// else, or any of them changed, means the plot is rebuilt.
bool holdsLastRefresh(const QwtPlot *plot, const std::vector<CurveData> &curves, bool reference,
                      std::vector<ProfileCurve *> &found)
{
    const QwtPlotItemList &items = plot->itemList();
    if (items.size() != static_cast<int>(curves.size()) + (reference ? 2 : 1))
        return false;
    int grids = 0;
    int references = 0;
    found.clear();
    for (QwtPlotItem *item : items) {
        if (auto *curve = dynamic_cast<ProfileCurve *>(item)) {
            if (found.size() >= curves.size() || curve->pen() != curvePen(curves[found.size()].colour))
                return false;
            found.push_back(curve);
        } else if (item->rtti() == QwtPlotItem::Rtti_PlotGrid) {
            ++grids;
        } else if (auto *line = dynamic_cast<QwtPlotCurve *>(item)) {
            if (!reference || line->pen() != referencePen() || line->dataSize() != 2)
                return false;
            ++references;
        } else {
            return false;
        }
    }
    return found.size() == curves.size() && grids == 1 && references == (reference ? 1 : 0);
}

void refreshPlot(QwtPlot *plot, double xMin, double xMax, const std::vector<CurveData> &curves, bool reference)
{
    if (!plot)
        return;
    std::vector<ProfileCurve *> kept;
    if (holdsLastRefresh(plot, curves, reference, kept)) {
        setAxes(plot, xMin, xMax);
        for (std::size_t i = 0; i < curves.size(); ++i)
            kept[i]->setRawSamples(curves[i].x, curves[i].y, curves[i].count > 0 ? curves[i].count : 0);
    } else {
        plot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
        setAxes(plot, xMin, xMax);
        for (const CurveData &c : curves)
            addCurve(plot, c);
        if (reference)
            addReference(plot);
        addGrid(plot);
    }
    plot->replot();
}
} // namespace

void refreshProfilePlots(const ProfilePlots &plots, const FlightProfiles &p)
{
    using FP = FlightProfiles;
    refreshPlot(plots.temperature, -100, 100,
                {{p.tempProfile.column(FP::Value), p.tempProfile.column(FP::ValueHeight), p.tempProfile.count(), Qt::red},
                 {p.humProfile.column(FP::Value), p.humProfile.column(FP::ValueHeight), p.humProfile.count(), Qt::blue}},
                false);
    refreshPlot(plots.height, 0, kReferenceEndSeconds,
                {{p.heightTrack.column(FP::TrackTime), p.heightTrack.column(FP::TrackHeight), p.heightTrack.count(),
                  Qt::black}},
                true);
    const int midCount = p.windProfile.count() - kFirstMidWindEntry;
    const double *midHeights = p.windProfile.column(FP::MidHeight) + kFirstMidWindEntry;
    refreshPlot(plots.speed, 0, 50,
                {{p.windProfile.column(FP::MidSpeed) + kFirstMidWindEntry, midHeights, midCount, Qt::blue}}, false);
    refreshPlot(plots.direction, 0, 360,
                {{p.windProfile.column(FP::MidDirection) + kFirstMidWindEntry, midHeights, midCount, Qt::blue}},
                false);
}
