// The profile curve draws the pixels of a plain curve with fewer segments.
#include "flight/profile_curve.h"
#include "test_station.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

class TestProfileCurve : public QObject
{
    Q_OBJECT

    static QImage render(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y)
    {
        QwtPlot plot;
        plot.resize(400, 300);
        plot.setAxisScale(QwtPlot::xBottom, 0, 100);
        plot.setAxisScale(QwtPlot::yLeft, 0, 40);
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

    void denseProfilesDrawLikeAPlainCurve_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("noise");
        QTest::newRow("1k smooth") << 1000 << 0.0;
        QTest::newRow("40k smooth") << 40000 << 0.0;
        QTest::newRow("40k noisy") << 40000 << 3.0;
    }

    void denseProfilesDrawLikeAPlainCurve()
    {
        QFETCH(int, count);
        QFETCH(double, noise);
        QRandomGenerator random(7);
        QVector<double> x(count), y(count);
        for (int i = 0; i < count; ++i) {
            y[i] = 40.0 * i / count;
            x[i] = 50 + 30 * std::sin(i * 0.001) + noise * (random.generateDouble() - 0.5);
        }
        const QImage plain = render(new QwtPlotCurve, x, y);
        const QImage reduced = render(new ProfileCurve, x, y);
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
