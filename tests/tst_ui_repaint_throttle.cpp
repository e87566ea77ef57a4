// The main window's repaints and relayouts gathered to the display rate: the
// values change at once, the screen catches up within the interval with the
// last of them, and a label changing on a tab page does not repaint the
// whole tab widget.

#include "test_station.h"

#include "ui/repaint_throttle.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {

// Counts the paint events a widget gets and keeps the label text each one
// showed.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *w) : widget(w) { w->installEventFilter(this); }
    int paints = 0;
    QString lastShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget && event->type() == QEvent::Paint) {
            ++paints;
            if (auto *label = qobject_cast<QLabel *>(widget))
                lastShown = label->text();
        }
        return false;
    }

private:
    QWidget *widget;
};

// A window like the station's: a tab widget whose page holds a group box
// with a value label, and a second value label in a group box beside it.
struct Window
{
    QWidget top;
    QTabWidget *tabs = new QTabWidget;
    QGroupBox *box = new QGroupBox(QStringLiteral("Угол"));
    QLabel *value = new QLabel(QStringLiteral("0.00"));
    QLabel *pageValue = new QLabel(QStringLiteral("0.00"));

    Window()
    {
        auto *row = new QHBoxLayout(&top);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        auto *pageBox = new QGroupBox(QStringLiteral("Время"));
        auto *pageBoxLayout = new QVBoxLayout(pageBox);
        pageBoxLayout->addWidget(pageValue);
        pageLayout->addWidget(pageBox);
        tabs->addTab(page, QStringLiteral("Полет"));
        tabs->addTab(new QWidget, QStringLiteral("Ветер"));
        row->addWidget(tabs);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(value);
        row->addWidget(box);
        top.resize(500, 300);
    }

    bool show()
    {
        PaintRecorder firstValue(value);
        PaintRecorder firstPageValue(pageValue);
        top.show();
        if (!QTest::qWaitForWindowExposed(&top))
            return false;
        // The first layout and paint: both labels painted, and whatever the
        // layouts still asked for delivered, so that no paint of the start
        // is counted by a test.
        if (!waitUntil([&] { return firstValue.paints > 0 && firstPageValue.paints > 0; }, 5000))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(&top, QEvent::UpdateRequest);
        return true;
    }
};

class CountingPlot : public QwtPlot
{
public:
    using QwtPlot::QwtPlot;
    int replots = 0;
    void replot() override
    {
        ++replots;
        QwtPlot::replot();
    }
};

} // namespace

class TestRepaintThrottle : public QObject
{
    Q_OBJECT

private slots:
    void changesInOneIntervalArePaintedOnceWithTheLastValue();
    void aLongerTextIsLaidOutAtTheDelivery();
    void aPageLabelDoesNotRepaintTheTabWidget();
    void aPlotIsReplottedOncePerPaint();
    void echoAxesKeptWhileTheirScalesHold_data();
    void echoAxesKeptWhileTheirScalesHold();
};

void TestRepaintThrottle::changesInOneIntervalArePaintedOnceWithTheLastValue()
{
    Window w;
    QVERIFY(w.show());
    // Long enough that no delivery can fall inside the burst below.
    auto *throttle = new RepaintThrottle(&w.top, 5000);
    PaintRecorder value(w.value);

    // The first change after a quiet spell is painted at once.
    w.value->setText(QStringLiteral("1.00"));
    QTRY_COMPARE_WITH_TIMEOUT(value.lastShown, QStringLiteral("1.00"), 2000);
    const int afterFirst = value.paints;

    // A burst within the interval: the texts are there at once, the screen
    // waits.
    for (int i = 2; i <= 20; ++i) {
        w.value->setText(QString::number(i) + QStringLiteral(".00"));
        QCoreApplication::processEvents();
    }
    QCOMPARE(w.value->text(), QStringLiteral("20.00"));
    QCOMPARE(value.paints, afterFirst);
    QVERIFY(throttle->heldBack() > 0);

    // The delivery paints the last value, once.
    QTRY_COMPARE_WITH_TIMEOUT(value.lastShown, QStringLiteral("20.00"), 10000);
    QCOMPARE(value.paints, afterFirst + 1);
}

void TestRepaintThrottle::aLongerTextIsLaidOutAtTheDelivery()
{
    Window w;
    new RepaintThrottle(&w.top, 0);
    QVERIFY(w.show());
    const int before = w.value->width();
    const QString longer = QStringLiteral("12345678901234567890.00");
    w.value->setText(longer);
    // The layout gives the label room for its text when the held request is
    // delivered.
    QTRY_VERIFY_WITH_TIMEOUT(w.value->width() > before, 2000);
    QVERIFY(w.value->width() >= w.value->sizeHint().width());
}

void TestRepaintThrottle::aPageLabelDoesNotRepaintTheTabWidget()
{
    Window w;
    new RepaintThrottle(&w.top, 0);
    QVERIFY(w.show());
    PaintRecorder bar(w.tabs->tabBar());
    PaintRecorder pageValue(w.pageValue);

    for (int i = 1; i <= 5; ++i) {
        const QString text = QString::number(i) + QStringLiteral(".50");
        w.pageValue->setText(text);
        QTRY_COMPARE_WITH_TIMEOUT(pageValue.lastShown, text, 2000);
    }
    QCOMPARE(bar.paints, 0);

    // A change of the tab widget's hints still reaches its own layout: a
    // page whose content needs more room makes the tab widget ask for it.
    const QSize hintBefore = w.tabs->minimumSizeHint();
    w.pageValue->setMinimumWidth(hintBefore.width() + 200);
    QTRY_VERIFY_WITH_TIMEOUT(w.tabs->width() >= hintBefore.width() + 200, 2000);
}

void TestRepaintThrottle::aPlotIsReplottedOncePerPaint()
{
    Window w;
    auto *plot = new CountingPlot;
    w.box->layout()->addWidget(plot);
    QVERIFY(w.show());
    auto *throttle = new RepaintThrottle(&w.top, 5000);
    plot->replots = 0;

    // Changes before the first paint: one replot, at once.
    for (int i = 0; i < 10; ++i)
        throttle->replotAtPaint(plot);
    QTRY_COMPARE_WITH_TIMEOUT(plot->replots, 1, 2000);

    // Changes within the interval wait for its end, and are one replot.
    for (int i = 0; i < 10; ++i) {
        throttle->replotAtPaint(plot);
        QCoreApplication::processEvents();
    }
    QCOMPARE(plot->replots, 1);
    QTRY_COMPARE_WITH_TIMEOUT(plot->replots, 2, 10000);
}

// The echo plot: one autoscaled curve, axes hidden. New samples within the
// scales shown redraw the canvas only, and show what a full replot shows;
// samples beyond them divide the scales anew.
void TestRepaintThrottle::echoAxesKeptWhileTheirScalesHold_data()
{
    QTest::addColumn<double>("peak");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("kept");
    QTest::newRow("same peak") << 1800.0 << true << true;
    QTest::newRow("lower peak in the same step") << 1650.0 << true << true;
    QTest::newRow("peak beyond the scale") << 2600.0 << true << false;
    QTest::newRow("peak far below") << 300.0 << true << false;
    QTest::newRow("axes shown, same peak") << 1800.0 << false << true;
}

void TestRepaintThrottle::echoAxesKeptWhileTheirScalesHold()
{
    QFETCH(double, peak);
    QFETCH(bool, hidden);
    QFETCH(bool, kept);
    double x[400], y[400];
    auto fill = [&](double top) {
        for (int k = 0; k < 400; ++k) {
            x[k] = k * 0.1;
            y[k] = top * std::exp(-0.001 * (k - 200) * (k - 200)) + (k % 7);
        }
    };
    QwtPlot plot, reference;
    QwtPlotCurve *curves[2];
    fill(1800);
    for (QwtPlot *p : {&plot, &reference}) {
        p->resize(500, 120);
        auto *curve = new QwtPlotCurve;
        curve->setPen(QPen(Qt::red));
        curve->setRawSamples(x, y, 400);
        curve->attach(p);
        curves[p == &plot ? 0 : 1] = curve;
        p->enableAxis(QwtPlot::xBottom, !hidden);
        p->enableAxis(QwtPlot::yLeft, !hidden);
    }
    plot.replot();
    plot.grab();
    const QwtScaleDiv before = plot.axisScaleDiv(QwtPlot::yLeft);

    // New samples (the series measures its bounds again).
    fill(peak);
    for (QwtPlotCurve *curve : curves)
        curve->setRawSamples(x, y, 400);
    QCOMPARE(RepaintThrottle::replotKeepingAxes(&plot), kept);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft) == before, kept);
    reference.replot();
    const QImage shown = plot.grab().toImage();
    const QImage full = reference.grab().toImage();
    QCOMPARE(shown.size(), full.size());
    QVERIFY(shown == full);
}

WEXA_TEST_MAIN(TestRepaintThrottle)
#include "tst_ui_repaint_throttle.moc"
