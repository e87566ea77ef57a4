#include "repaint_throttle.h"

#include "ui/kept_background_canvas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <qwt_interval.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

RepaintThrottle::RepaintThrottle(QWidget *w, int minimumIntervalMs)
    : QObject(w), window(w), intervalMs(minimumIntervalMs)
{
    deferred.setSingleShot(true);
    connect(&deferred, &QTimer::timeout, this, &RepaintThrottle::deliver);
    // Layout requests go to the widget that owns the layout, anywhere in the
    // window, so the filter sits on the application.
    qApp->installEventFilter(this);
}

RepaintThrottle::~RepaintThrottle()
{
    qApp->removeEventFilter(this);
}

bool RepaintThrottle::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::UpdateRequest && type != QEvent::LayoutRequest)
        return false;
    if (type == QEvent::LayoutRequest) {
        if (QTabWidget *tabs = qobject_cast<QTabWidget *>(watched)) {
            if (tabs->window() == window && tabWidgetUnchanged(tabs))
                return true;
        }
    }
    if (delivering)
        return false;
    if (watched == window)
        return type == QEvent::UpdateRequest ? holdUpdate() : holdLayout(window);
    if (type == QEvent::LayoutRequest && watched->isWidgetType()) {
        QWidget *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window)
            return holdLayout(widget);
    }
    return false;
}

bool RepaintThrottle::holdUpdate()
{
    if (!updateHeld && layoutsHeld.isEmpty() && fieldsWritten.isEmpty() && (!sinceLast.isValid() || sinceLast.elapsed() >= intervalMs)) {
        sinceLast.start();
        replotPending();
        if (beforePaint)
            beforePaint();
        return false;
    }
    // The window keeps its dirty regions; Qt posts no further request while
    // one is outstanding, so the held one is sent again at the delivery.
    updateHeld = true;
    ++held;
    scheduleDelivery();
    return true;
}

bool RepaintThrottle::holdLayout(QWidget *widget)
{
    // A layout's request is compressed by Qt to one pending per widget; the
    // held ones are sent again, in their order, at the delivery.
    bool known = false;
    for (const QPointer<QWidget> &w : qAsConst(layoutsHeld))
        known = known || w == widget;
    if (!known)
        layoutsHeld.append(widget);
    ++held;
    scheduleDelivery();
    return true;
}

bool RepaintThrottle::tabWidgetUnchanged(QTabWidget *tabs)
{
    const QSize hint = tabs->sizeHint();
    const QSize minimum = tabs->minimumSizeHint();
    const QSize bar = tabs->tabBar()->sizeHint();
    for (TabHints &known : tabHints) {
        if (known.tabs == tabs) {
            if (known.hint == hint && known.minimum == minimum && known.bar == bar)
                return true;
            known.hint = hint;
            known.minimum = minimum;
            known.bar = bar;
            return false;
        }
    }
    tabHints.append({tabs, hint, minimum, bar});
    return false;
}

void RepaintThrottle::setFieldText(QLabel *field, const QString &text)
{
    if (!field)
        return;
    const QString current = field->text();
    if (current == text)
        return;
    if (field->window() != window || !takesQuietText(field)) {
        measures.remove(field);
        field->setText(text);
        return;
    }
    bool known = false;
    for (const FieldWritten &w : qAsConst(fieldsWritten))
        known = known || w.field == field;
    if (!known) {
        // The hints the layouts last saw: those worked out at the last
        // delivery, or the field's cached ones, since every change of them
        // since has been told to the layouts. A text set some other way
        // (which told the layouts itself) leaves the measure behind.
        const auto m = measures.constFind(field);
        if (m != measures.constEnd() && m->text == current && measureHolds(field, *m))
            fieldsWritten.append({field, m->hints});
        else
            fieldsWritten.append({field, fieldHints(field)});
    }
    setTextQuietly(field, text);
    // The field's repaint goes through the window's update request, held
    // until the delivery has compared the hints.
    scheduleDelivery();
}

bool RepaintThrottle::measureHolds(const QLabel *field, const FieldMeasure &m) const
{
    return field->font() == m.font && field->minimumSize() == m.minimum
           && field->maximumSize() == m.maximum && field->contentsMargins() == m.margins
           && field->frameWidth() == m.frameWidth && field->margin() == m.margin && field->indent() == m.indent
           && int(field->alignment()) == m.alignment;
}

bool RepaintThrottle::checkFields()
{
    const QVector<FieldWritten> written = fieldsWritten;
    fieldsWritten.clear();
    bool moved = false;
    for (const FieldWritten &w : written) {
        if (!w.field)
            continue;
        QLabel *field = w.field;
        const QString text = field->text();
        auto m = measures.find(field);
        const bool sameRoom = m != measures.end() && measureHolds(field, *m);
        // The digits kept in the shape are those of the font's last measure.
        const int plainDigits = sameRoom ? m->plainDigits : plainDigitsOf(field->font());
        const QString shape = numberShape(text, plainDigits);
        if (sameRoom && !shape.isEmpty() && shape == m->shape && m->hints == w.before) {
            // Same shape, font and room: the hints the layouts have.
            m->text = text;
            ++hintsKept;
            continue;
        }
        const FieldHints now = fieldHints(field);
        ++hintsMeasured;
        FieldMeasure measure;
        measure.text = text;
        measure.shape = shape;
        measure.hints = now;
        measure.font = field->font();
        measure.minimum = field->minimumSize();
        measure.maximum = field->maximumSize();
        measure.margins = field->contentsMargins();
        measure.frameWidth = field->frameWidth();
        measure.margin = field->margin();
        measure.indent = field->indent();
        measure.alignment = int(field->alignment());
        measure.plainDigits = plainDigits;
        if (m == measures.end())
            connect(field, &QObject::destroyed, this, [this, field]() { measures.remove(field); });
        measures.insert(field, measure);
        if (now == w.before)
            continue;
        field->updateGeometry();
        ++relaidOut;
        moved = true;
    }
    return moved;
}

void RepaintThrottle::replotAtPaint(QwtPlot *plot)
{
    if (!plot)
        return;
    for (const QPointer<QwtPlot> &p : qAsConst(plotsPending)) {
        if (p == plot)
            return;
    }
    plotsPending.append(plot);
    updateHeld = true;
    scheduleDelivery();
}

void RepaintThrottle::replotPending()
{
    const QVector<QPointer<QwtPlot>> plots = plotsPending;
    plotsPending.clear();
    for (const QPointer<QwtPlot> &p : plots) {
        if (p)
            replotKeepingAxes(p, &axesMemos[p.data()]);
    }
}

bool RepaintThrottle::replotKeepingAxes(QwtPlot *plot, AxesMemo *memo)
{
    // The scales an autoscaled plot gives its axes: the items' bounding
    // rectangles united per axis, rounded and divided by the axis' engine.
    QwtInterval intervals[QwtPlot::axisCnt];
    for (const QwtPlotItem *item : plot->itemList()) {
        if (!item->testItemAttribute(QwtPlotItem::AutoScale))
            continue;
        const QRectF rect = item->boundingRect();
        if (rect.width() >= 0.0)
            intervals[item->xAxis()] |= QwtInterval(rect.left(), rect.right());
        if (rect.height() >= 0.0)
            intervals[item->yAxis()] |= QwtInterval(rect.top(), rect.bottom());
    }
    bool scaledToItems = false;
    for (const QwtInterval &interval : intervals)
        scaledToItems = scaledToItems || interval.isValid();
    bool unchanged = scaledToItems;
    for (int axis = 0; axis < QwtPlot::axisCnt && unchanged; ++axis) {
        const QwtScaleEngine *engine = plot->axisScaleEngine(axis);
        // A fixed scale may have been set anew since the last replot.
        if (!plot->axisAutoScale(axis) || !engine) {
            unchanged = false;
            break;
        }
        // An autoscaled axis without items keeps the scale it has.
        if (!intervals[axis].isValid())
            continue;
        // What the engine divided last time for the same interval and
        // engine settings, when the axis still shows it, needs no dividing.
        AxesMemo::Axis *known = memo ? &memo->axes[axis] : nullptr;
        const bool same = known && known->valid && known->interval == intervals[axis] && known->engine == engine
                          && known->attributes == int(engine->attributes()) && known->lower == engine->lowerMargin()
                          && known->upper == engine->upperMargin() && known->reference == engine->reference()
                          && known->base == engine->base() && known->maxMajor == plot->axisMaxMajor(axis)
                          && known->maxMinor == plot->axisMaxMinor(axis);
        if (same) {
            unchanged = known->div == plot->axisScaleDiv(axis);
            continue;
        }
        double minValue = intervals[axis].minValue();
        double maxValue = intervals[axis].maxValue();
        double step = 0.0;
        engine->autoScale(plot->axisMaxMajor(axis), minValue, maxValue, step);
        const QwtScaleDiv div =
            engine->divideScale(minValue, maxValue, plot->axisMaxMajor(axis), plot->axisMaxMinor(axis), step);
        unchanged = div == plot->axisScaleDiv(axis);
        if (known) {
            known->valid = true;
            known->interval = intervals[axis];
            known->engine = engine;
            known->attributes = int(engine->attributes());
            known->lower = engine->lowerMargin();
            known->upper = engine->upperMargin();
            known->reference = engine->reference();
            known->base = engine->base();
            known->maxMajor = plot->axisMaxMajor(axis);
            known->maxMinor = plot->axisMaxMinor(axis);
            known->div = div;
        }
    }
    auto *canvas = qobject_cast<QwtPlotCanvas *>(plot->canvas());
    if (!unchanged || !canvas) {
        plot->replot();
        return false;
    }
    // The echo plot's canvas repaints only the band its curve moved in.
    if (auto *kept = dynamic_cast<KeptBackgroundCanvas *>(canvas))
        kept->replotItems();
    else
        canvas->replot();
    return true;
}

void RepaintThrottle::scheduleDelivery()
{
    if (deferred.isActive())
        return;
    qint64 wait = 0;
    if (sinceLast.isValid())
        wait = intervalMs - sinceLast.elapsed();
    deferred.start(static_cast<int>(qBound<qint64>(0, wait, intervalMs)));
}

void RepaintThrottle::deliver()
{
    sinceLast.start();
    delivering = true;
    replotPending();
    if (beforePaint)
        beforePaint();
    const bool fieldsMoved = checkFields();
    const QVector<QPointer<QWidget>> layouts = layoutsHeld;
    layoutsHeld.clear();
    for (const QPointer<QWidget> &w : layouts) {
        if (w) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(w, &request);
        }
    }
    // A layout that changed asks its parent's layout in turn (posted
    // requests); those belong to this delivery too.
    if (!layouts.isEmpty() || fieldsMoved)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    updateHeld = false;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
    delivering = false;
}
