#include "flight/profile_curve.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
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
};

// Takes points in path order and passes on, of each run of consecutive points
// on one pixel row (Rows) or column, its first point, its extremes along the
// run in path order and its last point, without repeats. Only the current run
// is held, so reducers chain into one pass, and a reducer is a plain value:
// a curve keeps one between paints to go on where the last paint stopped.
template <bool Rows>
class RunReducer
{
public:
    template <class Next>
    void add(const QPointF &p, Next &next)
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
        flush(next);
        m_open = true;
        m_key = k;
        m_first = m_low = m_high = m_last = a;
        m_lowAt = m_highAt = m_lastAt = 0;
    }

    template <class Next>
    void flush(Next &next)
    {
        if (!m_open)
            return;
        m_open = false;
        next.add(point(m_first));
        const bool lowFirst = m_lowAt < m_highAt;
        const int firstAt = lowFirst ? m_lowAt : m_highAt;
        const int secondAt = lowFirst ? m_highAt : m_lowAt;
        if (firstAt > 0)
            next.add(point(lowFirst ? m_low : m_high));
        if (secondAt > firstAt)
            next.add(point(lowFirst ? m_high : m_low));
        if (m_lastAt > secondAt)
            next.add(point(m_last));
    }

private:
    static double key(const QPointF &p) { return Rows ? p.y() : p.x(); }
    static double along(const QPointF &p) { return Rows ? p.x() : p.y(); }
    QPointF point(double a) const { return Rows ? QPointF(a, m_key) : QPointF(m_key, a); }

    bool m_open = false;
    double m_key = 0, m_first = 0, m_low = 0, m_high = 0, m_last = 0;
    int m_lowAt = 0, m_highAt = 0, m_lastAt = 0;
};

// Runs on pixel rows reduced first, then runs on pixel columns, into `Sink`.
// What has reached the sink is final; the open runs are the curve's tail.
struct PixelRunState
{
    RunReducer<true> rows;
    RunReducer<false> columns;

    template <class Sink>
    struct ToColumns
    {
        RunReducer<false> &columns;
        Sink &sink;
        void add(const QPointF &p) { columns.add(p, sink); }
    };

    template <class Sink>
    void add(const QPointF &p, Sink &sink)
    {
        ToColumns<Sink> next{columns, sink};
        rows.add(p, next);
    }
    template <class Sink>
    void finish(Sink &sink)
    {
        ToColumns<Sink> next{columns, sink};
        rows.flush(next);
        columns.flush(sink);
    }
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

// Maps samples `from` to `to` into `state`; the runs they leave open stay
// open in it.
template <class Sample, class Map, class Sink>
void mapInto(const Sample &sample, const Map &xMap, const Map &yMap, int from, int to, PixelRunState &state,
             Sink &sink)
{
    for (int i = from; i <= to; ++i) {
        const QPointF s = sample(i);
        state.add(QPointF(toPixel(xMap.transform(s.x())), toPixel(yMap.transform(s.y()))), sink);
    }
}

template <class Sample, class Sink>
void mapInto(const Sample &sample, const QwtScaleMap &xMap, const QwtScaleMap &yMap, int from, int to,
             PixelRunState &state, Sink &sink)
{
    const LinearMap x(xMap), y(yMap);
    if (x.matches(xMap) && y.matches(yMap))
        mapInto(sample, x, y, from, to, state, sink);
    else
        mapInto<Sample, QwtScaleMap, Sink>(sample, xMap, yMap, from, to, state, sink);
}

// The arrays behind a series the station's curves draw in place
// (QwtCPointerData) or own (QwtPointArrayData); null for any other series.
struct SeriesArrays
{
    const double *x = nullptr;
    const double *y = nullptr;

    explicit SeriesArrays(const QwtSeriesData<QPointF> &series)
    {
        if (const auto *raw = dynamic_cast<const QwtCPointerData *>(&series)) {
            x = raw->xData();
            y = raw->yData();
        } else if (const auto *arrays = dynamic_cast<const QwtPointArrayData *>(&series)) {
            x = arrays->xData().constData();
            y = arrays->yData().constData();
        }
    }
    bool valid() const { return x && y; }
};

// Reading the arrays directly spares a virtual call per sample.
template <class Sink>
void mapSeries(const QwtSeriesData<QPointF> &series, const QwtScaleMap &xMap, const QwtScaleMap &yMap, int from,
               int to, PixelRunState &state, Sink &sink)
{
    const SeriesArrays arrays(series);
    if (arrays.valid()) {
        const double *x = arrays.x;
        const double *y = arrays.y;
        mapInto([x, y](int i) { return QPointF(x[i], y[i]); }, xMap, yMap, from, to, state, sink);
    } else {
        mapInto([&series](int i) { return series.sample(static_cast<size_t>(i)); }, xMap, yMap, from, to, state,
                sink);
    }
}

template <class Sink>
void mapSeries(const QwtSeriesData<QPointF> &series, const QwtScaleMap &xMap, const QwtScaleMap &yMap, int from,
               int to, Sink &sink)
{
    PixelRunState state;
    mapSeries(series, xMap, yMap, from, to, state, sink);
    state.finish(sink);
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
    PixelRunState state;
    for (const QPointF &p : qAsConst(points))
        state.add(p, sink);
    state.finish(sink);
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

// Segments per piece of a polyline Qwt draws on a raster painter.
constexpr std::size_t kQwtPiece = 6;

// What a curve's layer holds and what its pixels depend on.
struct ProfileCurve::Layer
{
    struct Key
    {
        double xs1 = 0, xs2 = 0, xp1 = 0, xp2 = 0, ys1 = 0, ys2 = 0, yp1 = 0, yp2 = 0;
        bool linear = false;
        QRectF canvasRect;
        QPen pen;
        QTransform transform;
        QPainter::RenderHints hints;
        const double *x = nullptr;
        const double *y = nullptr;
        int from = 0;

        bool operator==(const Key &o) const
        {
            return xs1 == o.xs1 && xs2 == o.xs2 && xp1 == o.xp1 && xp2 == o.xp2 && ys1 == o.ys1 && ys2 == o.ys2
                   && yp1 == o.yp1 && yp2 == o.yp2 && linear && o.linear && canvasRect == o.canvasRect
                   && pen == o.pen && transform == o.transform && hints == o.hints && x == o.x && y == o.y
                   && from == o.from;
        }
    };

    // The pen is at most one pixel wide; the margin takes the pixels a line
    // on the clip rectangle's edge puts outside the canvas.
    static constexpr int kMargin = 3;

    bool valid = false;
    bool refused = false; // a point beyond the clip rectangle: drawn in full
    Key key;
    QImage image;
    QPoint origin; // the image's top left in the painter's coordinates
    int next = 0;  // the first sample not yet mapped
    QPointF first, last;
    PixelRunState runs;
    bool drawn = false;             // the image holds a piece of the curve
    std::vector<QPointF> pending;   // final points not in the image, from a piece's start
    std::vector<QPointF> fresh;
};

ProfileCurve::ProfileCurve(const QString &title) : QwtPlotCurve(title) {}

ProfileCurve::~ProfileCurve() = default;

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
    if (drawWithLayer(painter, xMap, yMap, canvasRect, canvasRect.adjusted(-pw, -pw, pw, pw), from, to))
        return;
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

bool ProfileCurve::drawWithLayer(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                 const QRectF &canvasRect, const QRectF &clipRect, int from, int to) const
{
    const SeriesArrays arrays(*data());
    const QTransform &transform = painter->transform();
    const QPaintEngine *engine = painter->paintEngine();
    if (!QwtPainter::polylineSplitting() || !engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QPaintDevice *device = painter->device();
    // Whole-pixel translations only: the layer is drawn one to one.
    if (!arrays.valid() || transform.type() > QTransform::TxTranslate || transform.dx() != std::round(transform.dx())
        || transform.dy() != std::round(transform.dy()) || !device || device->devicePixelRatioF() != 1.0
        || painter->pen().color().alpha() != 255 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    Layer::Key key;
    key.xs1 = xMap.s1();
    key.xs2 = xMap.s2();
    key.xp1 = xMap.p1();
    key.xp2 = xMap.p2();
    key.ys1 = yMap.s1();
    key.ys2 = yMap.s2();
    key.yp1 = yMap.p1();
    key.yp2 = yMap.p2();
    key.linear = !xMap.transformation() && !yMap.transformation();
    key.canvasRect = canvasRect;
    key.pen = painter->pen();
    key.transform = transform;
    key.hints = painter->renderHints();
    key.x = arrays.x;
    key.y = arrays.y;
    key.from = from;
    if (!key.linear)
        return false;

    if (!layer)
        layer = std::make_unique<Layer>();
    Layer &l = *layer;
    const QPointF first(arrays.x[from], arrays.y[from]);
    const bool goesOn = l.valid && l.key == key && to + 1 >= l.next && l.first == first
                        && (l.next == from || QPointF(arrays.x[l.next - 1], arrays.y[l.next - 1]) == l.last);
    if (!goesOn) {
        // Drawn again from the first sample.
        l = Layer();
        l.key = key;
        l.valid = true;
        l.first = first;
        l.next = from;
        const QRect canvas = canvasRect.toAlignedRect();
        l.origin = canvas.topLeft() - QPoint(Layer::kMargin, Layer::kMargin);
        l.image = QImage(canvas.size() + QSize(2 * Layer::kMargin, 2 * Layer::kMargin),
                         QImage::Format_ARGB32_Premultiplied);
        l.image.fill(Qt::transparent);
    }
    if (l.refused || l.image.isNull())
        return false;

    // The new samples: what their runs close is final and goes into the
    // layer; the open runs are the tail, drawn live.
    l.fresh.clear();
    PolylineSink sink{l.fresh, clipRect};
    if (to >= l.next) {
        mapSeries(*data(), xMap, yMap, l.next, to, l.runs, sink);
        mapped += to - l.next + 1;
    }
    std::vector<QPointF> &tail = polylineBuffer();
    PolylineSink tailSink{tail, clipRect};
    PixelRunState open = l.runs;
    open.finish(tailSink);
    if (!sink.inside || !tailSink.inside) {
        // The clipper's business: left to the full path while the key holds.
        l.refused = true;
        return false;
    }
    l.next = to + 1;
    l.last = QPointF(arrays.x[to], arrays.y[to]);

    // Qwt hands a raster painter a polyline in pieces of kQwtPiece segments
    // that share their end points, and the pixels where two pieces meet are
    // not quite those of one polyline. So the layer takes whole pieces, in
    // the same places: the points not yet in it start where a piece starts,
    // and they are drawn live with the tail as the rest of the polyline.
    l.pending.insert(l.pending.end(), l.fresh.begin(), l.fresh.end());
    if (l.pending.size() > kQwtPiece) {
        QPainter onLayer(&l.image);
        onLayer.setRenderHints(painter->renderHints());
        onLayer.setPen(painter->pen());
        onLayer.translate(-l.origin);
        std::size_t start = 0;
        for (; l.pending.size() - start > kQwtPiece; start += kQwtPiece)
            QwtPainter::drawPolyline(&onLayer, l.pending.data() + start, kQwtPiece + 1);
        l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<std::ptrdiff_t>(start));
        l.drawn = true;
    }
    if (l.drawn)
        painter->drawImage(QPointF(l.origin), l.image);
    tail.insert(tail.begin(), l.pending.begin(), l.pending.end());
    if (!tail.empty())
        QwtPainter::drawPolyline(painter, tail.data(), static_cast<int>(tail.size()));
    return true;
}
