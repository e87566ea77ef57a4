// The echo plot's canvas, which keeps its background and border and draws
// only the items anew at a replot: the same pixels as Qwt's own canvas
// through replots, new samples, a new size, palette and frame, and the
// background drawn again only when one of those changed.

#include "test_station.h"
#include "ui/kept_background_canvas.h"
#include "ui/repaint_throttle.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QPen>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kSamples = 396;

// An echo plot as the main window builds it: one antialiased red curve over
// arrays it draws in place, no axes.
struct EchoPlot
{
    explicit EchoPlot(bool kept)
    {
        plot.setFrameShadow(QFrame::Sunken);
        if (kept) {
            canvas = new KeptBackgroundCanvas;
            plot.setCanvas(canvas);
        }
        curve.setRenderHint(QwtPlotItem::RenderAntialiased);
        curve.setPen(QPen(Qt::red));
        for (int k = 0; k < kSamples; ++k) {
            x[k] = k * 0.1;
            y[k] = 0;
        }
        curve.setRawSamples(x, y, kSamples);
        curve.attach(&plot);
        plot.enableAxis(QwtPlot::xBottom, false);
        plot.enableAxis(QwtPlot::yLeft, false);
        plot.resize(700, 150);
        plot.replot();
    }
    ~EchoPlot() { curve.detach(); }
    void echo(int step)
    {
        for (int k = 0; k < kSamples; ++k)
            y[k] = std::max(0.0, 120.0 * std::sin((k + 7 * step) * 0.05)) + (k * step) % 13;
        plot.replot();
    }
    QImage picture() { return plot.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    QwtPlot plot;
    QwtPlotCurve curve{QStringLiteral("y = sin(x)")};
    KeptBackgroundCanvas *canvas = nullptr;
    double x[400];
    double y[400];
};

int pixelsDiffering(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int row = 0; row < a.height(); ++row)
        for (int col = 0; col < a.width(); ++col)
            n += a.pixel(col, row) != b.pixel(col, row);
    return n;
}

} // namespace

class TestUiKeptBackgroundCanvas : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsQwtsCanvas_data();
    void samePixelsAsQwtsCanvas();
    void backgroundDrawnOnlyWhenItChanges();
    void styleSheetLeftToQwt();
    void axesKeptAsWithoutMemo();
    void bandRepaintShowsWhatAFullReplotShows();
};

void TestUiKeptBackgroundCanvas::samePixelsAsQwtsCanvas_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("replots with new samples") << "none";
    QTest::newRow("a new size") << "size";
    QTest::newRow("a new canvas colour") << "palette";
    QTest::newRow("a plain box frame") << "frame";
    QTest::newRow("no frame") << "noframe";
    QTest::newRow("a paint without a replot") << "repaint";
}

void TestUiKeptBackgroundCanvas::samePixelsAsQwtsCanvas()
{
    QFETCH(QString, change);
    EchoPlot qwt(false);
    EchoPlot kept(true);
    for (int step = 0; step < 6; ++step) {
        if (step == 3) {
            for (EchoPlot *e : {&qwt, &kept}) {
                QWidget *canvas = e->plot.canvas();
                auto *frame = static_cast<QFrame *>(canvas);
                if (change == "size")
                    e->plot.resize(640, 181);
                if (change == "palette")
                    e->plot.setCanvasBackground(QColor(30, 40, 50));
                if (change == "frame") {
                    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
                    frame->setLineWidth(3);
                }
                if (change == "noframe")
                    frame->setFrameStyle(QFrame::NoFrame);
            }
        }
        if (change != "repaint" || step < 3) {
            qwt.echo(step);
            kept.echo(step);
        }
        const QImage a = qwt.picture();
        const QImage b = kept.picture();
        QVERIFY(!a.isNull());
        QCOMPARE(pixelsDiffering(a, b), 0);
        QVERIFY(kept.canvas->keptLastPaint());
    }
}

void TestUiKeptBackgroundCanvas::backgroundDrawnOnlyWhenItChanges()
{
    EchoPlot kept(true);
    kept.picture();
    const long long first = kept.canvas->backgroundsDrawn();
    QCOMPARE(first, 1);
    for (int step = 0; step < 5; ++step) {
        kept.echo(step);
        kept.picture();
    }
    QCOMPARE(kept.canvas->backgroundsDrawn(), first);
    kept.plot.resize(500, 120);
    kept.echo(9);
    kept.picture();
    QCOMPARE(kept.canvas->backgroundsDrawn(), first + 1);
    kept.plot.setCanvasBackground(Qt::darkGray);
    kept.echo(10);
    kept.picture();
    QCOMPARE(kept.canvas->backgroundsDrawn(), first + 2);
}

// A style sheet paints the canvas its own way: Qwt's painting, same pixels.
void TestUiKeptBackgroundCanvas::styleSheetLeftToQwt()
{
    EchoPlot qwt(false);
    EchoPlot kept(true);
    for (EchoPlot *e : {&qwt, &kept})
        e->plot.canvas()->setStyleSheet(QStringLiteral("background: #203040; border: 2px solid gray;"));
    qwt.echo(4);
    kept.echo(4);
    QCOMPARE(pixelsDiffering(qwt.picture(), kept.picture()), 0);
    QVERIFY(!kept.canvas->keptLastPaint());
}

// The replot that remembers its axes' last division decides as the one that
// divides them anew, through new samples, new bounds and a new engine
// setting; and it keeps the axes whenever the samples stay within them.
void TestUiKeptBackgroundCanvas::axesKeptAsWithoutMemo()
{
    EchoPlot remembered(true);
    EchoPlot plain(true);
    RepaintThrottle::AxesMemo memo;
    int kept = 0;
    for (int step = 0; step < 12; ++step) {
        for (EchoPlot *e : {&remembered, &plain}) {
            for (int k = 0; k < kSamples; ++k)
                e->y[k] = (k * (step + 3)) % 50 + (step >= 6 ? 400 : 0);
            if (step == 9)
                e->plot.axisScaleEngine(QwtPlot::yLeft)->setAttribute(QwtScaleEngine::Inverted, true);
        }
        // A raw series measures its bounds once: new arrays are handed over
        // as the range channel's first message does.
        if (step == 6) {
            remembered.curve.setRawSamples(remembered.x, remembered.y, kSamples);
            plain.curve.setRawSamples(plain.x, plain.y, kSamples);
        }
        const bool withMemo = RepaintThrottle::replotKeepingAxes(&remembered.plot, &memo);
        const bool without = RepaintThrottle::replotKeepingAxes(&plain.plot);
        QCOMPARE(withMemo, without);
        kept += withMemo;
        QCOMPARE(remembered.plot.axisScaleDiv(QwtPlot::yLeft), plain.plot.axisScaleDiv(QwtPlot::yLeft));
        QCOMPARE(remembered.plot.axisScaleDiv(QwtPlot::xBottom), plain.plot.axisScaleDiv(QwtPlot::xBottom));
        QCOMPARE(pixelsDiffering(remembered.picture(), plain.picture()), 0);
    }
    QVERIFY(kept >= 8);
}

// On the screen, where only the band the curve moved in is repainted: what
// Qwt's full replot shows, through echoes that rise, fall, move and lie
// flat, a new size and a new canvas colour.
void TestUiKeptBackgroundCanvas::bandRepaintShowsWhatAFullReplotShows()
{
    EchoPlot qwt(false);
    EchoPlot kept(true);
    for (EchoPlot *e : {&qwt, &kept}) {
        // Scales from a first echo spanning 0 to 199 (a raw series is
        // measured once), kept by the later ones.
        for (int k = 0; k < kSamples; ++k)
            e->y[k] = k % 200;
        e->curve.setRawSamples(e->x, e->y, kSamples);
        e->plot.replot();
        e->plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e->plot));
    }
    const auto screen = [](QwtPlot &plot) {
        return QGuiApplication::primaryScreen()->grabWindow(plot.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    int bands = 0;
    for (int step = 0; step < 14; ++step) {
        for (EchoPlot *e : {&qwt, &kept}) {
            for (int k = 0; k < kSamples; ++k) {
                const double peak = 150.0 * std::exp(-std::pow((k - 40.0 - 25.0 * step) / 12.0, 2));
                e->y[k] = step % 5 == 4 ? 0.0 : peak + (k % 7);
            }
            if (step == 9)
                e->plot.resize(e->plot.width() - 60, e->plot.height() + 20);
            if (step == 11)
                e->plot.setCanvasBackground(QColor(250, 250, 235));
        }
        qwt.plot.replot();
        // As the window does: the band alone while the axes stay.
        RepaintThrottle::replotKeepingAxes(&kept.plot);
        // Both have painted once the pictures agree (a fault never does).
        QTRY_COMPARE_WITH_TIMEOUT(pixelsDiffering(screen(kept.plot), screen(qwt.plot)), 0, 2000);
        bands += kept.canvas->keptLastPaint();
    }
    QVERIFY(bands > 0);
    QVERIFY(kept.canvas->bandsRepainted() > 5);
}

WEXA_TEST_MAIN(TestUiKeptBackgroundCanvas)
#include "tst_ui_kept_background_canvas.moc"
