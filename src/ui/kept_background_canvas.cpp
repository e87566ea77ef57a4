#include "ui/kept_background_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>

KeptBackgroundCanvas::KeptBackgroundCanvas(QwtPlot *plot) : QwtPlotCanvas(plot) {}

bool KeptBackgroundCanvas::Key::operator==(const Key &o) const
{
    return size == o.size && ratio == o.ratio && palette == o.palette && role == o.role
           && frameStyle == o.frameStyle && lineWidth == o.lineWidth && midLineWidth == o.midLineWidth
           && style == o.style;
}

KeptBackgroundCanvas::Key KeptBackgroundCanvas::key() const
{
    Key k;
    k.size = size();
    k.ratio = devicePixelRatioF();
    k.palette = palette().cacheKey();
    k.role = backgroundRole();
    k.frameStyle = frameStyle();
    k.lineWidth = lineWidth();
    k.midLineWidth = midLineWidth();
    k.style = style();
    return k;
}

bool KeptBackgroundCanvas::canKeep() const
{
    // The cases in which QwtPlotCanvas fills its picture from this widget's
    // own opaque background and draws the border over it.
    return plot() && testPaintAttribute(QwtPlotCanvas::BackingStore) && backingStore()
           && !testAttribute(Qt::WA_StyledBackground) && borderRadius() <= 0.0 && autoFillBackground()
           && palette().brush(backgroundRole()).isOpaque();
}

QRect KeptBackgroundCanvas::itemsExtent() const
{
    const QwtPlot *p = plot();
    if (!p)
        return QRect();
    QRect extent;
    for (const QwtPlotItem *item : p->itemList()) {
        if (!item->isVisible())
            continue;
        const auto *curve = dynamic_cast<const QwtPlotCurve *>(item);
        if (!curve || item->rtti() != QwtPlotItem::Rtti_PlotCurve || curve->style() != QwtPlotCurve::Lines
            || (curve->symbol() && curve->symbol()->style() != QwtSymbol::NoSymbol)
            || curve->testCurveAttribute(QwtPlotCurve::Fitted) || curve->brush().style() != Qt::NoBrush)
            return QRect();
        const size_t n = curve->dataSize();
        if (n == 0)
            continue;
        const QwtScaleMap xMap = p->canvasMap(curve->xAxis());
        const QwtScaleMap yMap = p->canvasMap(curve->yAxis());
        double left = 0, right = 0, top = 0, bottom = 0;
        for (size_t i = 0; i < n; ++i) {
            const QPointF s = curve->sample(int(i));
            const double x = xMap.transform(s.x());
            const double y = yMap.transform(s.y());
            if (!std::isfinite(x) || !std::isfinite(y))
                return QRect();
            if (i == 0) {
                left = right = x;
                top = bottom = y;
            } else {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // The pen and the antialiasing reach past the points.
        const int reach = int(std::ceil(curve->pen().widthF())) + 3;
        const auto clampInt = [](double v) { return int(std::clamp(v, -1.0e6, 1.0e6)); };
        extent |= QRect(QPoint(clampInt(std::floor(left)) - reach, clampInt(std::floor(top)) - reach),
                        QPoint(clampInt(std::ceil(right)) + reach, clampInt(std::ceil(bottom)) + reach));
    }
    return extent.isNull() ? QRect(0, 0, 0, 0) : extent;
}

void KeptBackgroundCanvas::replotItems()
{
    const QRect before = drawnItems;
    invalidateBackingStore();
    const QRect now = itemsExtent();
    if (!canKeep() || pictureFresh || before.isNull() || now.isNull() || background.isNull()
        || !(key() == backgroundKey)) {
        update(contentsRect());
        return;
    }
    const QRect changed = (before | now) & contentsRect();
    if (!changed.isEmpty()) {
        ++bands;
        update(changed);
    }
}

void KeptBackgroundCanvas::paintEvent(QPaintEvent *event)
{
    kept = canKeep();
    if (!kept) {
        QwtPlotCanvas::paintEvent(event);
        return;
    }
    // A replot empties QwtPlotCanvas' picture; the one kept here then stands
    // for it (shared, not copied), so a paint without a replot copies it as
    // QwtPlotCanvas would.
    QPixmap &store = *const_cast<QPixmap *>(backingStore());
    if (store.isNull() || store.size() != size() * store.devicePixelRatio()) {
        const Key k = key();
        if (background.isNull() || !(k == backgroundKey)) {
            background = QwtPainter::backingStore(this, size());
            QwtPainter::fillPixmap(this, background);
            if (frameWidth() > 0) {
                QPainter p(&background);
                drawBorder(&p);
            }
            backgroundKey = k;
            ++drawn;
        }
        // Qwt's hold on the last picture is let go first, so the picture is
        // drawn over in place instead of being copied anew.
        store = QPixmap();
        const bool fresh = picture.size() != background.size()
                           || picture.devicePixelRatio() != background.devicePixelRatio() || pictureFresh
                           || drawnBackground != drawn;
        if (picture.size() != background.size() || picture.devicePixelRatio() != background.devicePixelRatio())
            picture = QwtPainter::backingStore(this, size());
        // The picture is the background but where its items were drawn:
        // that band is given the background back, or all of it.
        const QRect restore = fresh || drawnItems.isNull() ? picture.rect() : drawnItems & contentsRect();
        const QRect now = itemsExtent();
        QPainter p(&picture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (!restore.isEmpty())
            p.drawPixmap(restore.topLeft(), background, restore);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(contentsRect(), Qt::IntersectClip);
        plot()->drawCanvas(&p);
        p.end();
        drawnItems = now;
        drawnBackground = drawn;
        pictureFresh = false;
        store = picture;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, store);
    if (hasFocus() && focusIndicator() == CanvasFocusIndicator)
        drawFocusIndicator(&painter);
}
