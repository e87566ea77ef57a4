#pragma once

#include <QPolygonF>
#include <qwt_plot_curve.h>

#include <memory>

class QwtScaleMap;

// A line curve that draws exactly the pixels of QwtPlotCurve with far fewer
// line segments when many points fall on the same pixel row or column, as
// the profiles of a long flight do (tens of entries per pixel row at 40000
// entries).
//
// The points are mapped and rounded to pixels as QwtPlotCurve does on a
// raster device. Within a run of consecutive points on one pixel row, a
// one-pixel solid line covers exactly the pixels between the smallest and the
// largest x of the run, so the run is replaced by its first point, its
// extremes in the order they came, and its last point; the same is then done
// for runs on one pixel column. The segments entering and leaving a run keep
// their end points, so the drawn pixels are the same.
//
// Mapping, rounding and both reductions are one pass over the samples, read
// straight from the curve's arrays where it has them, so a paint touches no
// buffer the size of the series. The polygon clipper only runs when a point
// lies outside the canvas: for points inside it would return them unchanged.
//
// A profile only grows: the curve keeps what it has drawn in a layer of its
// own, an image of the canvas that holds its pixels and nothing else, and a
// paint adds the segments of the samples appended since the last one, copies
// the layer onto the canvas and draws the open runs at the end live. The
// layer is drawn again from the first sample when anything it depends on
// changes: a scale, the canvas, the pen, the painter's transform, the arrays
// or their first sample, or a count smaller than the one drawn. So the
// samples drawn before, but for the first one, must not be rewritten while the
// arrays stay the same. Since the pen is opaque and not antialiased, every
// pixel of the layer is the curve's colour or untouched, and the copy leaves
// the canvas exactly as drawing the whole polyline on it would.
//
// Anything where the geometry of the path shows (antialiasing, dashed or wide
// pens, a fill, a curve fitter, a device without pixel rounding) is drawn by
// QwtPlotCurve itself.
class ProfileCurve : public QwtPlotCurve
{
public:
    explicit ProfileCurve(const QString &title = QString());
    ~ProfileCurve() override;

    // Samples mapped by the paints so far for the layer (for the figures:
    // an incremental paint maps only the new ones).
    long long samplesMapped() const { return mapped; }

    // Reduces `points`, already rounded to pixels, in place; exposed for the
    // check that the reduction keeps every pixel.
    static void reducePixelRuns(QPolygonF &points);

    // Samples `from` to `to` of `series` mapped and rounded to pixels as
    // QwtPlotCurve maps them, then reduced as reducePixelRuns does: what
    // drawLines hands to the clipper and the painter.
    static QPolygonF pixelRuns(const QwtSeriesData<QPointF> &series, const QwtScaleMap &xMap,
                               const QwtScaleMap &yMap, int from, int to);

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;

private:
    struct Layer;

    bool reducible(const QPainter *painter) const;
    bool drawWithLayer(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                       const QRectF &canvasRect, const QRectF &clipRect, int from, int to) const;

    mutable std::unique_ptr<Layer> layer;
    mutable long long mapped = 0;
};
