// The profile curve draws the pixels of a plain curve with fewer segments.
#include "flight/profile_curve.h"
#include "flight/profile_plots.h"
#include "flight/wind.h"
#include "test_station.h"

#include <QImage>
#include <memory>
#include <QPainter>
#include <QRandomGenerator>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_point_data.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>
#include <qwt_transform.h>

class TestProfileCurve : public QObject
{
    Q_OBJECT

    // The plot every curve here is drawn on: 400 × 300, x 0–100, y 0–40.
    static void setUpPlot(QwtPlot &plot)
    {
        plot.resize(400, 300);
        plot.setAxisScale(QwtPlot::xBottom, 0, 100);
        plot.setAxisScale(QwtPlot::yLeft, 0, 40);
    }

    // A profile curve with a red cosmetic pen on `plot` (which owns it).
    static ProfileCurve *redCurveOn(QwtPlot &plot)
    {
        auto *curve = new ProfileCurve;
        curve->setPen(QPen(Qt::red, 0));
        curve->attach(&plot);
        return curve;
    }

    static QImage render(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y, bool raw = false)
    {
        QwtPlot plot;
        setUpPlot(plot);
        if (raw)
            curve->setRawSamples(x.constData(), y.constData(), x.size());
        else
            curve->setSamples(x, y);
        curve->setPen(QPen(Qt::red, 0));
        curve->attach(&plot);
        plot.replot();
        return grabbed(plot);
    }

    static int differingPixels(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return -1;
        int differing = 0;
        for (int row = 0; row < a.height(); ++row)
            for (int col = 0; col < a.width(); ++col)
                differing += a.pixel(col, row) != b.pixel(col, row);
        return differing;
    }

    static QImage grabbed(QwtPlot &plot)
    {
        QImage image(plot.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        plot.render(&image);
        return image;
    }

    // A noisy profile: a slow swing, telemetry noise, rising height.
    static void fillNoisy(QVector<double> &x, QVector<double> &y, int count, double centre, quint32 seed)
    {
        QRandomGenerator random(seed);
        x.resize(count);
        y.resize(count);
        for (int i = 0; i < count; ++i) {
            y[i] = 40.0 * i / count;
            x[i] = centre + 30 * std::sin(i * 0.001) + 3 * (random.generateDouble() - 0.5);
        }
    }

    // The flight profiles of `steps` profile steps: five metres a second,
    // noisy temperature, humidity and wind.
    static void growProfiles(FlightProfiles &p, int from, int to)
    {
        QRandomGenerator random(quint32(11 + from));
        for (int i = from; i < to; ++i) {
            const double h = 0.14 + 0.005 * (i % 7200 + 1);
            p.heightTrack.append({double(i % 7200 + 1), h});
            p.tempProfile.append({15 - 6.5 * std::min(h, 11.0) + random.generateDouble() - 0.5, h});
            p.humProfile.append({std::max(3.0, 80 - 7 * h) + 3 * random.generateDouble(), h});
            const int n = p.windProfile.count();
            const double speed = 5 + 20 * std::fabs(std::sin(h / 12)) + 4 * random.generateDouble();
            const double direction = std::fmod(250 + 3 * h + 50 * random.generateDouble(), 360.0);
            p.windProfile.append({h, speed, direction, 0, 0, 0});
            if (n > 1) {
                p.windProfile.set(FlightProfiles::MidHeight, n, (p.windProfile.at(FlightProfiles::WindHeight, n - 1) + h) / 2);
                p.windProfile.set(FlightProfiles::MidSpeed, n, (p.windProfile.at(FlightProfiles::WindSpeed, n - 1) + speed) / 2);
                p.windProfile.set(FlightProfiles::MidDirection, n,
                                  (p.windProfile.at(FlightProfiles::WindDirection, n - 1) + direction) / 2);
            }
        }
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

    // A curve that adds each paint's new samples to what it drew before
    // shows, after any history of paints, exactly what a curve drawing the
    // same samples at once shows; whatever its layer depends on changing in
    // between makes it draw again from the start.
    void growingCurveDrawsWhatAFreshOneDraws_data()
    {
        QTest::addColumn<QVector<int>>("counts"); // samples at each paint
        QTest::addColumn<QString>("between");     // what happens before the last paint
        QTest::addColumn<double>("centre");
        QTest::newRow("one sample, then more") << QVector<int>{1, 2, 3, 50} << "" << 50.0;
        QTest::newRow("steps of a refresh") << QVector<int>{100, 101, 111, 2000, 2001, 20000} << "" << 50.0;
        QVector<int> ones, threes;
        for (int n = 1; n <= 400; ++n)
            ones.append(n);
        for (int n = 1; n <= 3000; n += 1 + n % 7)
            threes.append(n);
        QTest::newRow("one sample a paint") << ones << "" << 50.0;
        QTest::newRow("a few samples a paint") << threes << "" << 50.0;
        QTest::newRow("40k in large steps") << QVector<int>{10000, 30000, 40000} << "" << 50.0;
        QTest::newRow("same count twice") << QVector<int>{5000, 5000, 5000} << "" << 50.0;
        QTest::newRow("first sample rewritten") << QVector<int>{3000, 6000} << "first" << 50.0;
        QTest::newRow("a drawn sample rewritten") << QVector<int>{3000, 6000} << "drawn" << 50.0;
        QTest::newRow("fewer samples") << QVector<int>{6000, 2000} << "" << 50.0;
        QTest::newRow("scale changed") << QVector<int>{3000, 6000} << "scale" << 50.0;
        QTest::newRow("plot resized") << QVector<int>{3000, 6000} << "resize" << 50.0;
        QTest::newRow("pen changed") << QVector<int>{3000, 6000} << "pen" << 50.0;
        QTest::newRow("other arrays") << QVector<int>{3000, 6000} << "arrays" << 50.0;
        // Beyond the canvas the clipper draws it, every time.
        QTest::newRow("partly beyond the canvas") << QVector<int>{3000, 6000, 9000} << "" << 90.0;
    }

    void growingCurveDrawsWhatAFreshOneDraws()
    {
        QFETCH(QVector<int>, counts);
        QFETCH(QString, between);
        QFETCH(double, centre);
        QVector<double> x, y, otherX, otherY;
        fillNoisy(x, y, 40000, centre, 3);
        fillNoisy(otherX, otherY, 40000, centre - 20, 5);

        QwtPlot plot;
        setUpPlot(plot);
        ProfileCurve *curve = redCurveOn(plot);
        const double *xs = x.constData();
        const double *ys = y.constData();
        for (int i = 0; i < counts.size(); ++i) {
            if (i == counts.size() - 1) {
                if (between == "first")
                    x[0] = 20;
                else if (between == "drawn")
                    x[counts[i - 1] - 1] += 7; // the last sample drawn
                else if (between == "scale")
                    plot.setAxisScale(QwtPlot::xBottom, -50, 150);
                else if (between == "resize")
                    plot.resize(420, 310);
                else if (between == "pen")
                    curve->setPen(QPen(Qt::blue, 0));
                else if (between == "arrays") {
                    xs = otherX.constData();
                    ys = otherY.constData();
                }
            }
            curve->setRawSamples(xs, ys, counts[i]);
            plot.replot();
            grabbed(plot);
        }
        const QImage grown = grabbed(plot);

        // The same samples drawn at once, on the same plot (its layout
        // follows its own history of scales and sizes).
        auto *once = new ProfileCurve;
        once->setPen(curve->pen());
        once->setRawSamples(xs, ys, counts.last());
        delete curve;
        once->attach(&plot);
        plot.replot();
        QCOMPARE(differingPixels(grown, grabbed(plot)), 0);
    }

    // The samples a paint maps: only the new ones while nothing changes.
    void paintMapsOnlyTheNewSamples()
    {
        QVector<double> x, y;
        fillNoisy(x, y, 40000, 50, 3);
        QwtPlot plot;
        setUpPlot(plot);
        ProfileCurve *curve = redCurveOn(plot);
        curve->setRawSamples(x.constData(), y.constData(), 30000);
        plot.replot();
        grabbed(plot);
        const long long first = curve->samplesMapped();
        QCOMPARE(first, 30000LL);
        curve->setRawSamples(x.constData(), y.constData(), 30010);
        plot.replot();
        grabbed(plot);
        QCOMPARE(curve->samplesMapped() - first, 10LL);
    }

    // The station's refresh of its four plots, made at every stage of a
    // growing flight, leaves each plot as a refresh of a fresh plot at the
    // end does: the same items, pens and pixels. A plot given something else
    // is rebuilt.
    void refreshedPlotsShowWhatRebuiltPlotsShow_data()
    {
        QTest::addColumn<QVector<int>>("steps"); // profile steps before each refresh
        QTest::addColumn<bool>("foreignItem");
        QTest::newRow("from launch") << QVector<int>{0, 1, 2, 3, 40, 400} << false;
        QTest::newRow("long run") << QVector<int>{20000, 20011, 30000} << false;
        QTest::newRow("an item of someone else") << QVector<int>{500, 900} << true;
    }

    void refreshedPlotsShowWhatRebuiltPlotsShow()
    {
        QFETCH(QVector<int>, steps);
        QFETCH(bool, foreignItem);
        auto profiles = std::make_unique<FlightProfiles>();
        profiles->setSurfacePoints(15, 80, 140);
        QwtPlot grown[4];
        for (QwtPlot &plot : grown)
            plot.resize(300, 400);
        const ProfilePlots plots{&grown[0], &grown[1], &grown[2], &grown[3]};
        int done = 0;
        for (int i = 0; i < steps.size(); ++i) {
            growProfiles(*profiles, done, steps[i]);
            done = steps[i];
            if (foreignItem && i == steps.size() - 1)
                (new QwtPlotGrid)->attach(&grown[0]);
            if (i == steps.size() - 1)
                profiles->setSurfacePoints(-2, 60, 140); // settings applied again
            refreshProfilePlots(plots, *profiles);
            for (QwtPlot &plot : grown)
                grabbed(plot);
        }
        QImage shown[4];
        QVector<int> kinds[4];
        for (int i = 0; i < 4; ++i) {
            shown[i] = grabbed(grown[i]);
            for (const QwtPlotItem *item : grown[i].itemList())
                kinds[i].append(item->rtti());
            // Rebuilt from nothing in the same plot, whose layout follows
            // its own history.
            grown[i].detachItems(QwtPlotItem::Rtti_PlotItem, true);
        }
        refreshProfilePlots(plots, *profiles);
        for (int i = 0; i < 4; ++i) {
            QVector<int> rebuiltKinds;
            for (const QwtPlotItem *item : grown[i].itemList())
                rebuiltKinds.append(item->rtti());
            QCOMPARE(kinds[i], rebuiltKinds);
            QCOMPARE(differingPixels(shown[i], grabbed(grown[i])), 0);
        }
    }
};

WEXA_TEST_MAIN(TestProfileCurve)
#include "tst_flight_profile_curve.moc"
