#include "flight/profile_curve.h"

#include <QPainter>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>
#include <qwt_series_data.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Collects the reduced polyline and whether every point of it lies inside
// the clip rectangle (a NaN counts as outside, so the clipper sees it).
struct PolylineSink
{
    std::vector<QPointF> &points;
    QRectF clipRect;
    bool inside = true;

    void add(const QPointF &p)
    {
        inside = inside && p.x() >= clipRect.left() && p.x() <= clipRect.right() && p.y() >= clipRect.top()
                 && p.y() <= clipRect.bottom();
        points.push_back(p);
    }
    void finish() {}
};

// Takes points in path order and passes on, of each run of consecutive points
// on one pixel row (Rows) or column, its first point, its extremes along the
// run in path order and its last point, without repeats. Only the current run
// is held, so reducers chain into one pass.
template <bool Rows, class Next>
class RunReducer
{
public:
    explicit RunReducer(Next &next) : m_next(next) {}

    void add(const QPointF &p)
    {
        const double k = key(p);
        const double a = along(p);
        if (m_open && k == m_key) {
            // Written as selects, not branches: on noisy profiles which
            // point is the new extreme is a coin toss for the predictor.
            const int at = ++m_lastAt;
            m_last = a;
            const bool lower = a < m_low;
            const bool higher = a > m_high;
            m_low = lower ? a : m_low;
            m_lowAt = lower ? at : m_lowAt;
            m_high = higher ? a : m_high;
            m_highAt = higher ? at : m_highAt;
            return;
        }
        flush();
        m_open = true;
        m_key = k;
        m_first = m_low = m_high = m_last = a;
        m_lowAt = m_highAt = m_lastAt = 0;
    }

    void finish()
    {
        flush();
        m_next.finish();
    }

private:
    static double key(const QPointF &p) { return Rows ? p.y() : p.x(); }
    static double along(const QPointF &p) { return Rows ? p.x() : p.y(); }
    QPointF point(double a) const { return Rows ? QPointF(a, m_key) : QPointF(m_key, a); }

    void flush()
    {
        if (!m_open)
            return;
        m_open = false;
        m_next.add(point(m_first));
        const bool lowFirst = m_lowAt < m_highAt;
        const int firstAt = lowFirst ? m_lowAt : m_highAt;
        const int secondAt = lowFirst ? m_highAt : m_lowAt;
        if (firstAt > 0)
            m_next.add(point(lowFirst ? m_low : m_high));
        if (secondAt > firstAt)
            m_next.add(point(lowFirst ? m_high : m_low));
        if (m_lastAt > secondAt)
            m_next.add(point(m_last));
    }

    Next &m_next;
    bool m_open = false;
    double m_key = 0, m_first = 0, m_low = 0, m_high = 0, m_last = 0;
    int m_lowAt = 0, m_highAt = 0, m_lastAt = 0;
};

// Rounded to a pixel exactly as Qwt's point mapper rounds (half away from
// zero), without a libm call for the values a canvas can have.
inline double toPixel(double v)
{
    constexpr double kExact = 4503599627370496.0; // 2^52: every double beyond is whole
    if (v >= 0.0 && v < kExact)
        return static_cast<double>(static_cast<std::int64_t>(v + 0.5));
    if (v < 0.0 && v > -kExact)
        return static_cast<double>(static_cast<std::int64_t>(v - 0.5));
    return v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// A linear scale map's transform with its factors held in registers: Qwt's
// inline transform reloads them at every sample, since it may call the
// map's transformation. Used only where it gives Qwt's values to the bit.
struct LinearMap
{
    double p1, s1, factor;

    explicit LinearMap(const QwtScaleMap &map)
        : p1(map.p1()), s1(map.s1()), factor(map.s1() != map.s2() ? (map.p2() - map.p1()) / (map.s2() - map.s1()) : 1.0)
    {
    }
    double transform(double s) const { return p1 + (s - s1) * factor; }
    bool matches(const QwtScaleMap &map) const
    {
        if (map.transformation())
            return false;
        for (const double s : {map.s1(), map.s2(), 0.5 * (map.s1() + map.s2()), map.s1() + 0.1234567})
            if (transform(s) != map.transform(s))
                return false;
        return true;
    }
};

template <class Sample, class Map, class Sink>
void mapAndReduce(const Sample &sample, const Map &xMap, const Map &yMap, int from, int to, Sink &sink)
{
    RunReducer<false, Sink> columns(sink);
    RunReducer<true, RunReducer<false, Sink>> rows(columns);
    for (int i = from; i <= to; ++i) {
        const QPointF s = sample(i);
        rows.add(QPointF(toPixel(xMap.transform(s.x())), toPixel(yMap.transform(s.y()))));
    }
    rows.finish();
}

template <class Sample, class Sink>
void mapAndReduce(const Sample &sample, const QwtScaleMap &xMap, const QwtScaleMap &yMap, int from, int to,
                  Sink &sink)
{
    const LinearMap x(xMap), y(yMap);
    if (x.matches(xMap) && y.matches(yMap))
        mapAndReduce(sample, x, y, from, to, sink);
    else
        mapAndReduce<Sample, QwtScaleMap, Sink>(sample, xMap, yMap, from, to, sink);
}

// The station's curves draw its profile arrays in place (QwtCPointerData);
// reading those arrays directly spares a virtual call per sample.
template <class Sink>
void mapSeries(const QwtSeriesData<QPointF> &series, const QwtScaleMap &xMap, const QwtScaleMap &yMap, int from,
               int to, Sink &sink)
{
    const double *x = nullptr;
    const double *y = nullptr;
    if (const auto *raw = dynamic_cast<const QwtCPointerData *>(&series)) {
        x = raw->xData();
        y = raw->yData();
    } else if (const auto *arrays = dynamic_cast<const QwtPointArrayData *>(&series)) {
        x = arrays->xData().constData();
        y = arrays->yData().constData();
    }
    if (x && y)
        mapAndReduce([x, y](int i) { return QPointF(x[i], y[i]); }, xMap, yMap, from, to, sink);
    else
        mapAndReduce([&series](int i) { return series.sample(static_cast<size_t>(i)); }, xMap, yMap, from, to,
                     sink);
}

// Reused by every curve painted in this thread: the station deletes and
// recreates its curves at each refresh, so a buffer of the curve's own would
// be allocated anew every time.
std::vector<QPointF> &polylineBuffer()
{
    thread_local std::vector<QPointF> buffer;
    buffer.clear();
    return buffer;
}

} // namespace

void ProfileCurve::reducePixelRuns(QPolygonF &points)
{
    std::vector<QPointF> reduced;
    PolylineSink sink{reduced, QRectF()};
    RunReducer<false, PolylineSink> columns(sink);
    RunReducer<true, RunReducer<false, PolylineSink>> rows(columns);
    for (const QPointF &p : qAsConst(points))
        rows.add(p);
    rows.finish();
    points = QPolygonF(QVector<QPointF>(reduced.begin(), reduced.end()));
}

QPolygonF ProfileCurve::pixelRuns(const QwtSeriesData<QPointF> &series, const QwtScaleMap &xMap,
                                  const QwtScaleMap &yMap, int from, int to)
{
    std::vector<QPointF> reduced;
    PolylineSink sink{reduced, QRectF()};
    mapSeries(series, xMap, yMap, from, to, sink);
    return QPolygonF(QVector<QPointF>(reduced.begin(), reduced.end()));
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

    // The clip rectangle QwtPlotCurve uses: the canvas widened by the pen.
    const bool clip = testPaintAttribute(ClipPolygons);
    const qreal pw = qMax(qreal(1.0), painter->pen().widthF());
    std::vector<QPointF> &points = polylineBuffer();
    PolylineSink sink{points, canvasRect.adjusted(-pw, -pw, pw, pw)};
    mapSeries(*data(), xMap, yMap, from, to, sink);

    if (clip && !sink.inside) {
        const QPolygonF polyline(QVector<QPointF>(points.begin(), points.end()));
        QwtPainter::drawPolyline(painter, QwtClipper::clipPolygonF(sink.clipRect, polyline, false));
    } else {
        QwtPainter::drawPolyline(painter, points.data(), static_cast<int>(points.size()));
    }
}
