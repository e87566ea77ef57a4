// The profile curve draws the pixels of a plain curve with fewer segments.
#include "flight/profile_curve.h"
#include "test_station.h"

#include <QImage>
#include <memory>
#include <QPainter>
#include <QRandomGenerator>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_point_data.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>
#include <qwt_transform.h>

class TestProfileCurve : public QObject
{
    Q_OBJECT

    static QImage render(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y, bool raw = false)
    {
        QwtPlot plot;
        plot.resize(400, 300);
        plot.setAxisScale(QwtPlot::xBottom, 0, 100);
        plot.setAxisScale(QwtPlot::yLeft, 0, 40);
        if (raw)
            curve->setRawSamples(x.constData(), y.constData(), x.size());
        else
            curve->setSamples(x, y);
        curve->setPen(QPen(Qt::red, 0));
        curve->attach(&plot);
        plot.replot();
        QImage image(plot.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        plot.render(&image);
        return image;
    }

private slots:
    void runsOnOneRowKeepFirstExtremesAndLast()
    {
        QPolygonF points(QVector<QPointF>{{5, 1}, {9, 1}, {2, 1}, {7, 1}, {6, 1}, {6, 4}});
        ProfileCurve::reducePixelRuns(points);
        // The run on row 1 keeps 5 (first), 9 and 2 (the extremes, in order), 6 (last).
        QCOMPARE(points, QPolygonF(QVector<QPointF>{{5, 1}, {9, 1}, {2, 1}, {6, 1}, {6, 4}}));
    }

    void shortRunsStayAsTheyAre()
    {
        QPolygonF points(QVector<QPointF>{{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        const QPolygonF before = points;
        ProfileCurve::reducePixelRuns(points);
        QCOMPARE(points, before);
    }

    // The one-pass mapping gives the points Qwt's own mapper rounds to,
    // reduced: whatever kind of series the curve holds, at half pixels on
    // either side of zero (Qwt rounds halves away from zero) and far beyond
    // any canvas.
    void pixelRunsMapLikeQwt_data()
    {
        QTest::addColumn<QVector<double>>("x");
        QTest::addColumn<QVector<double>>("y");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("series");
        QTest::addColumn<bool>("logarithmic");
        QVector<double> x, y;
        for (int i = 0; i < 2000; ++i) {
            x.append(50 + 40 * std::sin(i * 0.01) + 0.3 * std::sin(i * 7.1));
            y.append(i * 0.02);
        }
        for (const char *series : {"raw", "arrays", "points"})
            QTest::newRow(qPrintable(QString("dense, %1").arg(series))) << x << y << 0 << 1999 << series << false;
        QTest::newRow("part of the series") << x << y << 500 << 1499 << "raw" << false;
        QTest::newRow("one sample") << x << y << 7 << 7 << "raw" << false;
        QTest::newRow("logarithmic x scale") << x << y << 0 << 1999 << "raw" << true;
        // One unit is 4 pixels: 0.125 maps to 0.5 pixels.
        const QVector<double> halves{0.125, -0.125, 0.375, -0.375, -2.625, 2.625, 0.125};
        QTest::newRow("half pixels") << halves << halves << 0 << int(halves.size()) - 1 << "raw" << false;
        const QVector<double> far{1e12, -1e12, 3e15, -3e15, 50, 1e300, -1e300, 20};
        QTest::newRow("far outside") << far << QVector<double>{5, 6, -1e13, 7, 1e13, 8, 9, 10} << 0
                                     << int(far.size()) - 1 << "points" << false;
    }

    void pixelRunsMapLikeQwt()
    {
        QFETCH(QVector<double>, x);
        QFETCH(QVector<double>, y);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, series);
        QFETCH(bool, logarithmic);
        QwtScaleMap xMap, yMap;
        if (logarithmic)
            xMap.setTransformation(new QwtLogTransform);
        xMap.setScaleInterval(logarithmic ? 1 : 0, 100);
        xMap.setPaintInterval(0, 400);
        yMap.setScaleInterval(0, 40);
        yMap.setPaintInterval(300, 0);

        QVector<QPointF> samples;
        for (int i = 0; i < x.size(); ++i)
            samples.append(QPointF(x[i], y[i]));
        std::unique_ptr<QwtSeriesData<QPointF>> data;
        if (series == "raw")
            data.reset(new QwtCPointerData(x.constData(), y.constData(), x.size()));
        else if (series == "arrays")
            data.reset(new QwtPointArrayData(x, y));
        else
            data.reset(new QwtPointSeriesData(samples));

        QwtPointMapper mapper;
        mapper.setFlag(QwtPointMapper::RoundPoints, true);
        QPolygonF expected = mapper.toPolygonF(xMap, yMap, data.get(), from, to);
        ProfileCurve::reducePixelRuns(expected);
        QCOMPARE(ProfileCurve::pixelRuns(*data, xMap, yMap, from, to), expected);
    }

    void denseProfilesDrawLikeAPlainCurve_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("centre"); // negative: around -centre, with wild values
        QTest::addColumn<bool>("raw");
        QTest::newRow("1k smooth") << 1000 << 0.0 << 50.0 << false;
        QTest::newRow("40k smooth") << 40000 << 0.0 << 50.0 << false;
        QTest::newRow("40k noisy") << 40000 << 3.0 << 50.0 << false;
        // The arrays drawn in place, as the station's curves draw them.
        QTest::newRow("40k noisy, raw arrays") << 40000 << 3.0 << 50.0 << true;
        // Part of the curve beyond the right edge, and wild values far
        // outside that the paint engine cannot take unclipped.
        QTest::newRow("40k noisy, beyond the canvas") << 40000 << 3.0 << 90.0 << true;
        QTest::newRow("1k smooth, beyond the canvas") << 1000 << 0.0 << 90.0 << false;
        QTest::newRow("40k noisy, wild values") << 40000 << 3.0 << -1.0 << true;
    }

    void denseProfilesDrawLikeAPlainCurve()
    {
        QFETCH(int, count);
        QFETCH(double, noise);
        QFETCH(double, centre);
        QFETCH(bool, raw);
        QRandomGenerator random(7);
        QVector<double> x(count), y(count);
        for (int i = 0; i < count; ++i) {
            y[i] = 40.0 * i / count;
            x[i] = std::fabs(centre) + 30 * std::sin(i * 0.001) + noise * (random.generateDouble() - 0.5);
            if (centre < 0 && i % 997 == 0)
                x[i] = (i % 2 ? 1e9 : -1e9);
        }
        const QImage plain = render(new QwtPlotCurve, x, y, raw);
        const QImage reduced = render(new ProfileCurve, x, y, raw);
        QCOMPARE(plain.size(), reduced.size());
        int differing = 0;
        for (int row = 0; row < plain.height(); ++row)
            for (int col = 0; col < plain.width(); ++col)
                differing += plain.pixel(col, row) != reduced.pixel(col, row);
        // Where the line turns back on its own pixel row or column the
        // rasteriser may end a segment one pixel differently; a lost extreme
        // or a skipped run would cost hundreds of pixels.
        QVERIFY2(differing <= 60, qPrintable(QString::number(differing)));
    }
};

WEXA_TEST_MAIN(TestProfileCurve)
#include "tst_flight_profile_curve.moc"
