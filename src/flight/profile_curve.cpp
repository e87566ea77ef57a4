#include "flight/profile_curve.h"

#include <QPainter>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>


namespace {

// One pass over the polyline: runs of consecutive points on one pixel row
// (Rows) or column shrink to first, extremes, last. Returns the new count.
template <bool Rows>
int reduceRuns(QPointF *points, int count)
{
    const auto key = [](const QPointF &p) { return Rows ? p.y() : p.x(); };
    const auto along = [](const QPointF &p) { return Rows ? p.x() : p.y(); };
    int out = 0;
    int i = 0;
    while (i < count) {
        const double k = key(points[i]);
        int low = i;
        int high = i;
        int j = i + 1;
        for (; j < count && key(points[j]) == k; ++j) {
            if (along(points[j]) < along(points[low]))
                low = j;
            if (along(points[j]) > along(points[high]))
                high = j;
        }
        const int last = j - 1;
        // Indices in path order, without repeats: first, extremes, last.
        int keep[4] = {i, low < high ? low : high, low < high ? high : low, last};
        int previous = -1;
        for (int index : keep) {
            if (index > previous) {
                points[out++] = points[index];
                previous = index;
            }
        }
        i = j;
    }
    return out;
}

// Rounded to a pixel as QwtPlotCurve does on a raster device (qRound). Far
// outside the canvas, where qRound would overflow, the value stays as it is:
// such points are clipped away anyway.
inline double toPixel(double v)
{
    constexpr double kLimit = 1e9;
    return (v > -kLimit && v < kLimit) ? static_cast<double>(qRound(v)) : v;
}

} // namespace

void ProfileCurve::reducePixelRuns(QPolygonF &points)
{
    int n = reduceRuns<true>(points.data(), points.size());
    n = reduceRuns<false>(points.data(), n);
    points.resize(n);
}

bool ProfileCurve::reducible(const QPainter *painter) const
{
    const QPen &p = pen();
    return QwtPainter::roundingAlignment(const_cast<QPainter *>(painter))
           && !testRenderHint(QwtPlotItem::RenderAntialiased) && p.style() == Qt::SolidLine
           && p.widthF() <= 1.0 && (brush().style() == Qt::NoBrush || brush().color().alpha() == 0)
           && !testCurveAttribute(Fitted);
}

void ProfileCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                             const QRectF &canvasRect, int from, int to) const
{
    if (from > to)
        return;
    if (!reducible(painter)) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    const QwtSeriesData<QPointF> *series = data();
    m_points.resize(to - from + 1);
    QPointF *points = m_points.data();
    for (int i = from; i <= to; ++i) {
        const QPointF sample = series->sample(static_cast<size_t>(i));
        points[i - from] = QPointF(toPixel(xMap.transform(sample.x())), toPixel(yMap.transform(sample.y())));
    }
    reducePixelRuns(m_points);

    if (testPaintAttribute(ClipPolygons)) {
        const qreal pw = qMax(qreal(1.0), painter->pen().widthF());
        const QRectF clipRect = canvasRect.adjusted(-pw, -pw, pw, pw);
        const QPolygonF clipped = QwtClipper::clipPolygonF(clipRect, m_points, false);
        QwtPainter::drawPolyline(painter, clipped);
    } else {
        QwtPainter::drawPolyline(painter, m_points);
    }
}
