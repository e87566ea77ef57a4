#include "diagrams.h"

#include "physics.h"

#include <qwt_painter.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace report {

namespace {

constexpr double kBottomPressure = 1050;

// Levels of the ascent only, every n-th so that a long flight stays light
// to draw (the curves cannot show more points than the canvas has pixels).
template <typename F>
QPolygonF ascentPoints(const Profile &profile, F point, size_t most = 2500)
{
    QPolygonF out;
    const size_t n = std::min(profile.levels.size(), static_cast<size_t>(profile.burstIndex) + 1);
    const size_t step = std::max<size_t>(1, n / most);
    for (size_t i = 0; i < n; i += step) {
        const QPointF p = point(profile.levels[i]);
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            out << p;
    }
    return out;
}

// The same points split where a value is missing, so that no straight line
// is drawn across a layer without data (a marked span, stuck telemetry).
template <typename F>
std::vector<QPolygonF> ascentRuns(const Profile &profile, F point, size_t most = 2500)
{
    std::vector<QPolygonF> out(1);
    const size_t n = std::min(profile.levels.size(), static_cast<size_t>(profile.burstIndex) + 1);
    const size_t step = std::max<size_t>(1, n / most);
    for (size_t i = 0; i < n; ++i) {
        const QPointF p = point(profile.levels[i]);
        if (!(std::isfinite(p.x()) && std::isfinite(p.y()))) {
            if (!out.back().isEmpty())
                out.emplace_back();
            continue;
        }
        // Thinned as in ascentPoints, keeping the last point before a gap.
        const bool lastOfRun = i + 1 >= n || !std::isfinite(point(profile.levels[i + 1]).x())
            || !std::isfinite(point(profile.levels[i + 1]).y());
        if (i % step == 0 || lastOfRun || out.back().isEmpty())
            out.back() << p;
    }
    if (out.back().isEmpty())
        out.pop_back();
    return out;
}

QwtPlotCurve *lineCurve(const QPolygonF &points, const QPen &pen, QwtPlot *plot)
{
    auto *c = new QwtPlotCurve;
    c->setPen(pen);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    c->setSamples(points);
    c->setItemAttribute(QwtPlotItem::Legend, false);
    c->attach(plot);
    return c;
}

// Dew point over water from the vapour pressure (inverse of Magnus, WMO-No. 8).
double dewPointOfVapour(double e)
{
    const double l = std::log(e / 6.112);
    return 243.12 * l / (17.62 - l);
}

// Saturation mixing ratio, kg/kg.
double saturationMixingRatio(double celsius, double pressure)
{
    const double es = saturationVapourPressure(celsius);
    return 0.622 * es / std::max(pressure - es, 1e-3);
}

// Wind barbs of the sounding's levels, drawn at the right edge of the canvas.
class WindBarbs : public QwtPlotItem
{
public:
    struct Barb { double pressure, direction, speed; };
    std::vector<Barb> barbs;
    int rtti() const override { return QwtPlotItem::Rtti_PlotUserItem + 1; }
    void draw(QPainter *painter, const QwtScaleMap &, const QwtScaleMap &yMap, const QRectF &canvas) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::black, 1.2));
        const double x0 = canvas.right() - 28;
        {
            // The unit of the barbs, over their column.
            QFont f = painter->font();
            f.setPointSizeF(7);
            painter->setFont(f);
            painter->drawText(QRectF(canvas.right() - 58, canvas.top() + 2, 56, 12), Qt::AlignRight | Qt::AlignTop,
                              QStringLiteral("м/с"));
        }
        double lastY = -1e9;
        for (const Barb &b : barbs) {
            const double y = yMap.transform(b.pressure);
            if (y < canvas.top() || y > canvas.bottom() || std::fabs(y - lastY) < 14)
                continue;
            lastY = y;
            // The staff points to where the wind comes from (north up).
            const double a = b.direction * M_PI / 180;
            const QPointF dir(std::sin(a), -std::cos(a));
            const QPointF side(-dir.y(), dir.x()); // to the right of the staff
            const QPointF base(x0, y);
            const double length = 24;
            painter->drawLine(base, base + dir * length);
            if (b.speed < 1) {
                painter->drawEllipse(base, 3, 3);
                continue;
            }
            // Pennant 25 m/s, full barb 5 m/s, half 2.5 m/s.
            double left = b.speed + 1.25;
            double pos = length;
            while (left >= 25) {
                const QPointF a1 = base + dir * pos, a2 = base + dir * (pos - 5);
                painter->setBrush(Qt::black);
                painter->drawPolygon(QPolygonF({a1, a1 + side * 9, a2}));
                pos -= 6;
                left -= 25;
            }
            while (left >= 5) {
                const QPointF a1 = base + dir * pos;
                painter->drawLine(a1, a1 + side * 9 + dir * 3);
                pos -= 3.5;
                left -= 5;
            }
            if (left >= 2.5) {
                const QPointF a1 = base + dir * pos;
                painter->drawLine(a1, a1 + side * 4.5 + dir * 1.5);
            }
        }
        painter->restore();
    }
};

// Labels of horizontal lines, above them on a light ground: at the left
// edge, or clear of the wind barbs' column at the right. A label that would
// overlap the one below it is left out (near the ground and on a diagram to
// 10 hPa the standard surfaces lie a few pixels apart).
class SurfaceLabels : public QwtPlotItem
{
public:
    struct Label { double pressure; QString text; };
    std::vector<Label> labels; // from the ground up
    QColor colour = QColor(100, 100, 100);
    bool right = false;
    int rtti() const override { return QwtPlotItem::Rtti_PlotUserItem + 2; }
    void draw(QPainter *painter, const QwtScaleMap &, const QwtScaleMap &yMap, const QRectF &canvas) const override
    {
        painter->save();
        QFont f = painter->font();
        f.setPointSizeF(8);
        painter->setFont(f);
        const QFontMetricsF metrics(f);
        const double h = metrics.height();
        double lastTop = 1e9;
        for (const Label &l : labels) {
            const double y = yMap.transform(l.pressure);
            const double width = metrics.horizontalAdvance(l.text) + 4;
            const QRectF box(right ? canvas.right() - 64 - width : canvas.left() + 3, y - h - 1, width, h);
            if (box.top() < canvas.top() || y > canvas.bottom() || box.bottom() > lastTop)
                continue;
            lastTop = box.top();
            painter->fillRect(box, QColor(255, 255, 255, 200));
            painter->setPen(colour);
            painter->drawText(box, Qt::AlignCenter, l.text);
        }
        painter->restore();
    }
};

} // namespace

double SkewTPlot::skewedX(double celsius, double pressure)
{
    return celsius + kSkew * std::log10(1000.0 / pressure);
}

SkewTPlot::SkewTPlot(QWidget *parent) : QwtPlot(parent)
{
    setCanvasBackground(Qt::white);
    setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine);
    setAxisTitle(QwtPlot::yLeft, QStringLiteral("Давление, гПа"));
    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Температура у 1000 гПа, °C"));
    setAxisScale(QwtPlot::xBottom, -40, 50, 10);
    drawBackground(100);
    picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::RectRubberBand, QwtPicker::AlwaysOff, canvas());
    picker->setStateMachine(new QwtPickerDragRectMachine);
    picker->setRubberBandPen(QPen(Qt::darkRed));
    connect(picker, qOverload<const QRectF &>(&QwtPlotPicker::selected), this, [this](const QRectF &r) {
        const double a = r.top(), b = r.bottom();
        if (std::isfinite(a) && std::isfinite(b) && a != b)
            emit layerChosen(std::max(a, b), std::min(a, b));
    });
}

QColor markColour(QcQuantity quantity)
{
    return quantity == QcQuantity::Temperature ? QColor(230, 60, 60, 70)
        : quantity == QcQuantity::Humidity     ? QColor(60, 160, 60, 70)
                                               : QColor(60, 60, 230, 70);
}

void SkewTPlot::drawBackground(double top)
{
    if (top == backgroundTop)
        return;
    backgroundTop = top;
    // The sounding's own items first (barbs and shades are neither curves
    // nor markers), then the background's.
    for (QwtPlotItem *i : dataItems) {
        i->detach();
        delete i;
    }
    dataItems.clear();
    detachItems(QwtPlotItem::Rtti_PlotCurve, true);
    detachItems(QwtPlotItem::Rtti_PlotMarker, true);
    setAxisScale(QwtPlot::yLeft, kBottomPressure, top);
    const double xLow = -40, xHigh = 50;
    setAxisScale(QwtPlot::xBottom, xLow, xHigh, 10);
    auto line = [&](auto f, double pLow, double pHigh, const QPen &pen) {
        QPolygonF pts;
        for (double lp = std::log(pHigh); lp >= std::log(pLow) - 1e-9; lp -= 0.02) {
            const double p = std::exp(lp);
            pts << QPointF(skewedX(f(p), p), p);
        }
        lineCurve(pts, pen, this);
    };
    // Isotherms every 10 K, labelled in °C where they cross 500 hPa (or the
    // top, on a diagram that ends below it).
    const double labelPressure = std::max(top * 1.15, 500.0);
    for (double t = -160; t <= 50; t += 10) {
        line([t](double) { return t; }, top, kBottomPressure, QPen(QColor(200, 200, 200), 0.8));
        const double x = skewedX(t, labelPressure);
        if (x < xLow + 2 || x > xHigh - 8)
            continue;
        auto *label = new QwtPlotMarker;
        label->setValue(x, labelPressure);
        QwtText text(QString::number(t, 'f', 0));
        text.setColor(QColor(150, 150, 150));
        QFont f = text.font();
        f.setPointSizeF(7);
        text.setFont(f);
        label->setLabel(text);
        label->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        label->attach(this);
    }
    // Dry adiabats: potential temperature every 10 K.
    for (double theta = -30; theta <= 200; theta += 10)
        line([theta](double p) { return (theta + 273.15) * std::pow(p / 1000.0, 0.2857) - 273.15; }, top, kBottomPressure,
             QPen(QColor(210, 150, 90), 0.8));
    // Moist (pseudo-)adiabats from 1000 hPa, integrated upwards to 200 hPa.
    for (double t0 = -16; t0 <= 36; t0 += 4) {
        QPolygonF pts;
        double t = t0 + 273.15;
        const double pEnd = std::max(top, 200.0);
        for (double p = 1050; p >= pEnd; p -= 5) {
            pts << QPointF(skewedX(t - 273.15, p), p);
            const double rs = saturationMixingRatio(t - 273.15, p);
            const double L = 2.501e6, cp = 1005.7, Rd = 287.05, eps = 0.622;
            const double dTdp = (Rd * t + L * rs) / (p * (cp + L * L * rs * eps / (Rd * t * t)));
            t -= 5 * dTdp;
        }
        lineCurve(pts, QPen(QColor(60, 150, 60), 0.8, Qt::DashLine), this);
    }
    // Mixing-ratio lines, g/kg, below 400 hPa.
    for (double w : {0.4, 1.0, 2.0, 4.0, 7.0, 10.0, 16.0, 24.0}) {
        line([w](double p) { return dewPointOfVapour(w * p / (622.0 + w)); }, 400, kBottomPressure, QPen(QColor(90, 140, 210), 0.8, Qt::DotLine));
        auto *label = new QwtPlotMarker;
        label->setValue(skewedX(dewPointOfVapour(w * 1040 / (622.0 + w)), 1040), 1040);
        QwtText text(QString::number(w));
        text.setColor(QColor(90, 140, 210));
        QFont f = text.font();
        f.setPointSizeF(7);
        text.setFont(f);
        label->setLabel(text);
        label->attach(this);
    }
    Q_UNUSED(xLow);
    Q_UNUSED(xHigh);
}

void SkewTPlot::show(const Profile &profile, const Sounding &sounding, const QcMarks &marks)
{
    // The diagram reaches a little above the ascent's top: 10 % of its
    // pressure, at most up to 5 hPa and not below 500 hPa.
    const double top = isMissing(sounding.topPressure) ? 100 : std::clamp(sounding.topPressure * 0.9, 5.0, 500.0);
    drawBackground(top);
    for (QwtPlotItem *i : dataItems) {
        i->detach();
        delete i;
    }
    dataItems.clear();
    auto keep = [this](QwtPlotItem *i) { dataItems << i; };
    // The layers the ascent passed during the marked spans, across the diagram.
    for (const QcMark &m : marks) {
        double high = 0, low = 0;
        if (!ascentPressuresBetween(profile, m.from, m.to, high, low))
            continue;
        auto *shape = new QwtPlotShapeItem(qcQuantityName(m.quantity));
        const QwtInterval x = axisInterval(QwtPlot::xBottom);
        shape->setRect(QRectF(QPointF(x.minValue(), high), QPointF(x.maxValue(), low)));
        shape->setBrush(markColour(m.quantity));
        shape->setPen(QPen(Qt::NoPen));
        shape->setZ(5);
        shape->attach(this);
        keep(shape);
    }
    for (const QPolygonF &run : ascentRuns(profile, [](const ProfileLevel &l) { return QPointF(skewedX(l.temperature, l.pressure), l.pressure); }))
        keep(lineCurve(run, QPen(Qt::red, 2), this));
    for (const QPolygonF &run : ascentRuns(profile, [](const ProfileLevel &l) { return QPointF(skewedX(l.dewPoint, l.pressure), l.pressure); }))
        keep(lineCurve(run, QPen(QColor(0, 110, 0), 2), this));
    // Significant levels as the messages carry them.
    QPolygonF sig;
    for (const Level &l : sounding.significantTemperature)
        if (!isMissing(l.temperature) && !isMissing(l.pressure))
            sig << QPointF(skewedX(l.temperature, l.pressure), l.pressure);
    auto *sigCurve = lineCurve(sig, QPen(Qt::NoPen), this);
    sigCurve->setStyle(QwtPlotCurve::NoCurve);
    sigCurve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::white), QPen(Qt::black, 1.2), QSize(6, 6)));
    keep(sigCurve);
    // Standard surfaces and tropopauses.
    auto hline = [&](double p, const QPen &pen) {
        auto *m = new QwtPlotMarker;
        m->setLineStyle(QwtPlotMarker::HLine);
        m->setLinePen(pen);
        m->setYValue(p);
        m->attach(this);
        keep(m);
        return m;
    };
    auto *surfaces = new SurfaceLabels;
    for (const Level &l : sounding.standard)
        if (!l.belowGround && !isMissing(l.geopotential)) {
            hline(l.pressure, QPen(QColor(120, 120, 120), 0.6, Qt::DashDotLine));
            surfaces->labels.push_back(
                {l.pressure, QStringLiteral("%1 гПа  %2 гпм").arg(l.pressure, 0, 'f', 0).arg(l.geopotential, 0, 'f', 0)});
        }
    std::sort(surfaces->labels.begin(), surfaces->labels.end(),
              [](const SurfaceLabels::Label &a, const SurfaceLabels::Label &b) { return a.pressure > b.pressure; });
    surfaces->setZ(40);
    surfaces->attach(this);
    keep(surfaces);
    auto *tropopauses = new SurfaceLabels;
    tropopauses->colour = QColor(150, 0, 150);
    tropopauses->right = true;
    for (const Level &l : sounding.tropopauses) {
        hline(l.pressure, QPen(tropopauses->colour, 1.5));
        tropopauses->labels.push_back({l.pressure, QStringLiteral("Тропопауза %1 гПа").arg(l.pressure, 0, 'f', 1)});
    }
    std::sort(tropopauses->labels.begin(), tropopauses->labels.end(),
              [](const SurfaceLabels::Label &a, const SurfaceLabels::Label &b) { return a.pressure > b.pressure; });
    tropopauses->setZ(45);
    tropopauses->attach(this);
    keep(tropopauses);
    auto *barbs = new WindBarbs;
    std::vector<Level> windLevels = sounding.significantWind;
    windLevels.insert(windLevels.end(), sounding.standard.begin(), sounding.standard.end());
    std::sort(windLevels.begin(), windLevels.end(), [](const Level &a, const Level &b) { return a.pressure > b.pressure; });
    for (const Level &l : windLevels)
        if (!l.belowGround && !isMissing(l.windSpeed) && !isMissing(l.windDirection) && !isMissing(l.pressure))
            barbs->barbs.push_back({l.pressure, l.windDirection, l.windSpeed});
    barbs->setZ(50);
    barbs->attach(this);
    keep(barbs);
    replot();
}

HeightTimePlot::HeightTimePlot(QWidget *parent) : QwtPlot(parent)
{
    setCanvasBackground(Qt::white);
    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Время от выпуска, мин"));
    setAxisTitle(QwtPlot::yLeft, QStringLiteral("Высота, км"));
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(220, 220, 220), 0.8);
    grid->attach(this);
    curve = lineCurve({}, QPen(Qt::blue, 1.5), this);
    picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::VLineRubberBand, QwtPicker::AlwaysOn, canvas());
    picker->setStateMachine(new QwtPickerDragRectMachine);
    picker->setRubberBand(QwtPicker::RectRubberBand);
    picker->setRubberBandPen(QPen(Qt::darkRed));
    connect(picker, qOverload<const QRectF &>(&QwtPlotPicker::selected), this, [this](const QRectF &r) {
        const double a = std::max(0.0, r.left() * 60), b = std::max(0.0, r.right() * 60);
        if (b > a)
            emit spanChosen(a, b);
    });
}

void HeightTimePlot::show(const Profile &profile, const QcMarks &marks)
{
    curve->setSamples(ascentPoints(profile, [](const ProfileLevel &l) { return QPointF(l.seconds / 60, l.height / 1000); }));
    for (QwtPlotItem *i : markItems) {
        i->detach();
        delete i;
    }
    markItems.clear();
    const double top = profile.levels.empty() ? 1 : profile.levels[profile.burstIndex].height / 1000 + 1;
    for (const QcMark &m : marks) {
        auto *shape = new QwtPlotShapeItem;
        shape->setRect(QRectF(QPointF(m.from / 60, 0), QPointF(m.to / 60, top)));
        shape->setBrush(markColour(m.quantity));
        shape->setPen(QPen(Qt::NoPen));
        shape->setTitle(qcQuantityName(m.quantity));
        shape->attach(this);
        markItems << shape;
    }
    replot();
}

WindProfilePlot::WindProfilePlot(QWidget *parent) : QwtPlot(parent)
{
    setCanvasBackground(Qt::white);
    enableAxis(QwtPlot::xTop);
    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Скорость, м/с"));
    setAxisTitle(QwtPlot::xTop, QStringLiteral("Направление, °"));
    setAxisTitle(QwtPlot::yLeft, QStringLiteral("Высота, км"));
    setAxisScale(QwtPlot::xTop, 0, 360, 90);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(220, 220, 220), 0.8);
    grid->attach(this);
    speed = lineCurve({}, QPen(Qt::darkBlue, 1.5), this);
    direction = lineCurve({}, QPen(QColor(200, 100, 0), 1), this);
    direction->setXAxis(QwtPlot::xTop);
    direction->setStyle(QwtPlotCurve::Dots);
}

void WindProfilePlot::show(const Profile &profile)
{
    speed->setSamples(ascentPoints(profile, [](const ProfileLevel &l) { return QPointF(l.windSpeed, l.height / 1000); }));
    direction->setSamples(ascentPoints(profile, [](const ProfileLevel &l) { return QPointF(l.windDirection, l.height / 1000); }));
    replot();
}

} // namespace report
