// Refresh time of the four flight plots against the number of profile
// entries. The plots are those of the designed main window at its start size
// (1280 x 720), on the offscreen platform. BM_PlotRefresh rebuilds them from
// nothing (every item detached and deleted, axes set, new curves drawing the
// profile arrays in place, a new grid, replot) and then paints each plot
// completely; BM_StationRefresh runs the station's own refresh
// (refreshProfilePlots) as a flight goes on, one new profile step before each
// refresh, and paints each plot completely.

#include "flight/profile_curve.h"

#include "flight/profile_array.h"
#include "flight/profile_plots.h"
#include "flight/wind.h"
#include "ui/font_substitutes.h"
#include "ui_form1.h"

#include <QApplication>
#include <QMainWindow>
#include <QPen>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

using Profiles = FlightProfiles;

// A flight of the station lasts about two hours with one profile step a
// second, and the arrays are not cleared between the flights of one program
// run: `points` entries are that many seconds of flights of 7200 s, one after
// the other. The sonde rises at 5 m/s; temperature and humidity carry the
// small telemetry noise, wind from positions one second apart the large one.
void fillProfiles(Profiles &p, int points)
{
    constexpr int kFlightSteps = 7200;
    std::mt19937 random(20240601u);
    std::normal_distribution<double> telemetryNoise(0.0, 0.2);
    std::normal_distribution<double> speedNoise(0.0, 2.0);
    std::normal_distribution<double> directionNoise(0.0, 25.0);

    p.tempProfile.setFirst({15.0, 0.14});
    p.humProfile.setFirst({80.0, 0.14});
    double windHeight = 0;
    for (int i = 0; i < points; ++i) {
        const int step = i % kFlightSteps;
        const double t = step + 1.0;
        const double h = 0.14 + 0.005 * t; // km
        p.heightTrack.append({t, h + 0.01 * telemetryNoise(random)});

        const double temperature = h < 11 ? 15 - 6.5 * h : (h < 20 ? -56.5 : -56.5 + (h - 20));
        p.tempProfile.append({temperature + telemetryNoise(random), h});
        const double humidity = std::max(3.0, 80.0 - 7.0 * h);
        p.humProfile.append({humidity + 5 * telemetryNoise(random), h});

        // Stored wind heights never decrease, also across flights.
        windHeight = std::max(windHeight, h);
        const double speed = std::fabs(5 + 25 * std::sin(h / 12.0 * 3.14159) + speedNoise(random));
        double direction = std::fmod(250 + 3 * h + directionNoise(random), 360.0);
        if (direction < 0)
            direction += 360;
        const int n = p.windProfile.count();
        p.windProfile.append({windHeight, speed, direction, 0, 0, 0});
        p.windProfile.set(FlightProfiles::MidHeight, 0, p.windProfile.at(FlightProfiles::WindHeight, 0));
        if (n > 1) {
            const double h0 = p.windProfile.at(FlightProfiles::WindHeight, n - 1);
            const double mid = (h0 + windHeight) / 2;
            p.windProfile.set(FlightProfiles::MidHeight, n, mid);
            p.windProfile.set(FlightProfiles::MidSpeed, n,
                              (p.windProfile.at(FlightProfiles::WindSpeed, n - 1) + speed) / 2);
            p.windProfile.set(FlightProfiles::MidDirection, n,
                              (p.windProfile.at(FlightProfiles::WindDirection, n - 1) + direction) / 2);
        }
    }
}

// How the curves are painted, as bits: 0 as the station asks for them;
// FilterPoints leaves out points that fall on the pixel just drawn;
// WholePolylines hands each curve to the paint engine in one call, where Qwt
// by default cuts it into pieces of a few points (a work-around for the Qt 4
// raster engine); PixelRuns draws the curves with ProfileCurve, which hands
// Qt at most four points per pixel row or column. None of them changes a
// pixel of a solid, one-pixel curve (main() checks PixelRuns).
enum CurveMode { AsDesigned = 0, FilterPoints = 1, WholePolylines = 2, PixelRuns = 4 };

// Sets Qwt's process-wide polyline splitting for the mode, for one benchmark.
class PolylineSplitting
{
public:
    explicit PolylineSplitting(int mode) : m_previous(QwtPainter::polylineSplitting())
    {
        QwtPainter::setPolylineSplitting(!(mode & WholePolylines));
    }
    ~PolylineSplitting() { QwtPainter::setPolylineSplitting(m_previous); }

private:
    bool m_previous;
};

QwtPlotCurve *attachCurve(QwtPlot *plot, const double *x, const double *y, int count, const QPen &pen,
                          int mode)
{
    QwtPlotCurve *curve = (mode & PixelRuns) ? new ProfileCurve() : new QwtPlotCurve();
    curve->setPen(pen);
    curve->setRawSamples(x, y, count);
    if (mode & FilterPoints)
        curve->setPaintAttribute(QwtPlotCurve::FilterPoints, true);
    curve->attach(plot);
    return curve;
}

void attachGrid(QwtPlot *plot)
{
    auto *grid = new QwtPlotGrid();
    grid->enableXMin(true);
    grid->setMajorPen(QPen(Qt::black, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->setMinorPen(QPen(Qt::gray, 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    grid->attach(plot);
}

void resetPlot(QwtPlot *plot, double xMin, double xMax)
{
    plot->setAxisScale(QwtPlot::yLeft, 0, 40);
    plot->setAxisScale(QwtPlot::xBottom, xMin, xMax);
    plot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
}

// The station's plot refresh of the four flight plots.
void rebuildPlots(Ui::Form1 &ui, const Profiles &p, int mode)
{
    using FP = FlightProfiles;
    const QPen thin(Qt::black, 0);

    resetPlot(ui.qwtPlot4, -100, 100);
    attachCurve(ui.qwtPlot4, p.tempProfile.column(FP::Value), p.tempProfile.column(FP::ValueHeight),
                p.tempProfile.count(), QPen(Qt::red, 0), mode);
    attachCurve(ui.qwtPlot4, p.humProfile.column(FP::Value), p.humProfile.column(FP::ValueHeight),
                p.humProfile.count(), QPen(Qt::blue, 0), mode);
    attachGrid(ui.qwtPlot4);
    ui.qwtPlot4->replot();

    resetPlot(ui.qwtPlotHeight, 0, 7200);
    attachCurve(ui.qwtPlotHeight, p.heightTrack.column(FP::TrackTime), p.heightTrack.column(FP::TrackHeight),
                p.heightTrack.count(), thin, mode);
    auto *reference = new QwtPlotCurve();
    reference->setSamples(QVector<double>{0, 7200}, QVector<double>{0, 36});
    reference->setPen(QPen(Qt::black, 1, Qt::DotLine));
    reference->attach(ui.qwtPlotHeight);
    attachGrid(ui.qwtPlotHeight);
    ui.qwtPlotHeight->replot();

    resetPlot(ui.qwtPlot3, 0, 50);
    attachCurve(ui.qwtPlot3, p.windProfile.column(FP::MidSpeed), p.windProfile.column(FP::MidHeight),
                p.windProfile.count(), QPen(Qt::blue, 0), mode);
    attachGrid(ui.qwtPlot3);
    ui.qwtPlot3->replot();

    resetPlot(ui.qwtPlot3_2, 0, 360);
    attachCurve(ui.qwtPlot3_2, p.windProfile.column(FP::MidDirection), p.windProfile.column(FP::MidHeight),
                p.windProfile.count(), QPen(Qt::blue, 0), mode);
    attachGrid(ui.qwtPlot3_2);
    ui.qwtPlot3_2->replot();
}

// The designed main window, shown offscreen at its start size, with every
// flight tab laid out once so that each plot has its on-screen size.
struct Station
{
    Station()
    {
        ui.setupUi(&window);
        window.resize(1280, 720);
        window.show();
        for (QWidget *page : {ui.tab, ui.tab1, ui.tabHeight}) {
            ui.tabWidget2->setCurrentWidget(page);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    QwtPlot *plot(int i) const
    {
        QwtPlot *const plots[] = {ui.qwtPlot4, ui.qwtPlotHeight, ui.qwtPlot3, ui.qwtPlot3_2};
        return plots[i];
    }
    QMainWindow window;
    Ui::Form1 ui;
};

Station *g_station = nullptr;

const Profiles &profilesWith(int points)
{
    // One set per size, built once: 40000 entries take a few milliseconds.
    static std::unique_ptr<Profiles> cache[3];
    const int slot = points <= 1000 ? 0 : (points <= 10000 ? 1 : 2);
    if (!cache[slot]) {
        cache[slot] = std::make_unique<Profiles>();
        fillProfiles(*cache[slot], points);
    }
    return *cache[slot];
}

// Paints the whole plot (axes, canvas with grid and curves) the way the
// window system would when it is shown.
void paintPlot(QwtPlot *plot)
{
    const QPixmap pixmap = plot->grab();
    benchmark::DoNotOptimize(pixmap.cacheKey());
}

// The whole refresh with all four plots painted: the most the station can
// spend, were all of them visible at once (on screen only the plots of the
// current tab are painted).
void BM_PlotRefresh(benchmark::State &state)
{
    const int points = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const Profiles &p = profilesWith(points);
    const PolylineSplitting splitting(mode);
    for (auto _ : state) {
        rebuildPlots(g_station->ui, p, mode);
        for (int i = 0; i < 4; ++i)
            paintPlot(g_station->plot(i));
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_PlotRefresh)
    ->ArgNames({"points", "mode"})
    ->ArgsProduct({{1000, 10000, 40000}, {AsDesigned, FilterPoints, WholePolylines, PixelRuns}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

template <int Columns>
void copyEntry(ProfileArray<Columns> &to, const ProfileArray<Columns> &from, int index)
{
    if (index >= from.count())
        return;
    std::array<double, Columns> entry;
    for (int c = 0; c < Columns; ++c)
        entry[static_cast<std::size_t>(c)] = from.at(c, index);
    to.append(entry);
}

// Entry `index` of every profile of `from` appended to `to`: one profile step.
void appendStep(Profiles &to, const Profiles &from, int index)
{
    copyEntry(to.tempProfile, from.tempProfile, index);
    copyEntry(to.humProfile, from.humProfile, index);
    copyEntry(to.windProfile, from.windProfile, index);
    copyEntry(to.heightTrack, from.heightTrack, index);
}

ProfilePlots stationPlots()
{
    const Ui::Form1 &ui = g_station->ui;
    return ProfilePlots{ui.qwtPlot4, ui.qwtPlotHeight, ui.qwtPlot3, ui.qwtPlot3_2};
}

void paintAll()
{
    for (int i = 0; i < 4; ++i)
        paintPlot(g_station->plot(i));
}

// Profiles of `points` entries less `stepsLeft`, refreshed and painted once
// as the station would have them by then.
void startFlight(Profiles &work, const Profiles &full, int points, int stepsLeft)
{
    work = Profiles();
    for (int i = 0; i < points - stepsLeft; ++i)
        appendStep(work, full, i);
    for (int i = 0; i < 4; ++i)
        g_station->plot(i)->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    refreshProfilePlots(stationPlots(), work);
    paintAll();
}

// The station's refresh with all four plots painted, as a flight goes on: a
// new profile step before each refresh (at the nominal rates there is one
// profile step a second and one refresh every 1.1 s). The last 1000 steps up
// to `points` are timed; then the flight starts again, untimed.
void BM_StationRefresh(benchmark::State &state)
{
    constexpr int kTimedSteps = 1000;
    const int points = static_cast<int>(state.range(0));
    const Profiles &full = profilesWith(points);
    auto work = std::make_unique<Profiles>();
    startFlight(*work, full, points, kTimedSteps);
    int next = points - kTimedSteps;
    for (auto _ : state) {
        if (next >= points) {
            state.PauseTiming();
            startFlight(*work, full, points, kTimedSteps);
            next = points - kTimedSteps;
            state.ResumeTiming();
        }
        appendStep(*work, full, next++);
        refreshProfilePlots(stationPlots(), *work);
        paintAll();
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_StationRefresh)->ArgName("points")->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The station's refresh with the profiles unchanged (a refresh while no
// profile step came, or the arrays full): the plots repainted from what the
// curves hold.
void BM_StationRepaint(benchmark::State &state)
{
    const int points = static_cast<int>(state.range(0));
    const Profiles &full = profilesWith(points);
    auto work = std::make_unique<Profiles>();
    startFlight(*work, full, points, 0);
    for (auto _ : state) {
        refreshProfilePlots(stationPlots(), *work);
        paintAll();
    }
}
BENCHMARK(BM_StationRepaint)->ArgName("points")->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rebuild and replot alone, without painting: what the refresh costs
// while the flight plots' tabs are hidden.
void BM_PlotRebuild(benchmark::State &state)
{
    const int points = static_cast<int>(state.range(0));
    const Profiles &p = profilesWith(points);
    for (auto _ : state)
        rebuildPlots(g_station->ui, p, AsDesigned);
}
BENCHMARK(BM_PlotRebuild)->ArgName("points")->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each plot painted on its own, to see where the time goes.
void BM_PlotPaint(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    const int points = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    const Profiles &p = profilesWith(points);
    const PolylineSplitting splitting(mode);
    rebuildPlots(g_station->ui, p, mode);
    QwtPlot *plot = g_station->plot(which);
    auto *canvas = qobject_cast<QwtPlotCanvas *>(plot->canvas());
    for (auto _ : state) {
        // Invalidate the canvas' backing store, as every refresh does.
        if (canvas)
            canvas->invalidateBackingStore();
        paintPlot(plot);
    }
    state.SetLabel(plot->objectName().toStdString());
}
BENCHMARK(BM_PlotPaint)
    ->ArgNames({"plot", "points", "mode"})
    ->ArgsProduct({{0, 1, 2, 3}, {1000, 40000}, {AsDesigned, PixelRuns}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ProfileCurve's mapping, rounding and reduction of one curve alone (the
// temperature profile of qwtPlot4, the densest), without the painting.
void BM_ProfilePixelRuns(benchmark::State &state)
{
    using FP = FlightProfiles;
    const int points = static_cast<int>(state.range(0));
    const Profiles &p = profilesWith(points);
    rebuildPlots(g_station->ui, p, PixelRuns);
    QwtPlot *plot = g_station->ui.qwtPlot4;
    paintPlot(plot);
    const QwtScaleMap xMap = plot->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = plot->canvasMap(QwtPlot::yLeft);
    const QwtCPointerData series(p.tempProfile.column(FP::Value), p.tempProfile.column(FP::ValueHeight),
                                 p.tempProfile.count());
    size_t kept = 0;
    for (auto _ : state) {
        const QPolygonF runs = ProfileCurve::pixelRuns(series, xMap, yMap, 0, p.tempProfile.count() - 1);
        kept = runs.size();
        benchmark::DoNotOptimize(runs.constData());
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ProfilePixelRuns)->ArgName("points")->Arg(1000)->Arg(40000)->Unit(benchmark::kMicrosecond)->UseRealTime();

long long differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    long long different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}

// The station's refresh after 100 profile steps added one by one against
// the same plots rebuilt from nothing: the same pixels. Returns the number of
// plots that differ.
int checkStationRefresh()
{
    int differing = 0;
    for (const int points : {1000, 40000}) {
        const Profiles &full = profilesWith(points);
        auto work = std::make_unique<Profiles>();
        startFlight(*work, full, points, 100);
        for (int i = points - 100; i < points; ++i) {
            appendStep(*work, full, i);
            refreshProfilePlots(stationPlots(), *work);
            paintAll();
        }
        QImage grown[4];
        for (int i = 0; i < 4; ++i) {
            grown[i] = g_station->plot(i)->grab().toImage();
            g_station->plot(i)->detachItems(QwtPlotItem::Rtti_PlotItem, true);
        }
        refreshProfilePlots(stationPlots(), *work);
        for (int i = 0; i < 4; ++i) {
            const long long different = differingPixels(grown[i], g_station->plot(i)->grab().toImage());
            differing += different != 0;
            std::fprintf(stderr, "pixel check, station refresh grown against rebuilt: %-13s %5d points: %lld pixels differ\n",
                         qPrintable(g_station->plot(i)->objectName()), points, different);
        }
    }
    return differing;
}

// The pixels of every plot drawn with ProfileCurve against QwtPlotCurve.
// Returns the number of plots in which more than kJoinPixels pixels differ.
int checkPixelRuns()
{
    int differing = 0;
    for (const int points : {1000, 10000, 40000}) {
        const Profiles &p = profilesWith(points);
        for (int i = 0; i < 4; ++i) {
            QwtPlot *plot = g_station->plot(i);
            rebuildPlots(g_station->ui, p, AsDesigned);
            const QImage designed = plot->grab().toImage();
            rebuildPlots(g_station->ui, p, PixelRuns);
            const QImage reduced = plot->grab().toImage();
            long long different = 0;
            if (designed.size() != reduced.size()) {
                different = -1;
            } else {
                for (int y = 0; y < designed.height(); ++y)
                    for (int x = 0; x < designed.width(); ++x)
                        if (designed.pixel(x, y) != reduced.pixel(x, y)) {
                            ++different;
                            if (qEnvironmentVariableIsSet("BENCH_PIXEL_DEBUG"))
                                std::fprintf(stderr, "  at %d,%d designed %08x reduced %08x\n", x, y, designed.pixel(x, y), reduced.pixel(x, y));
                        }
            }
            constexpr long long kJoinPixels = 8;
            if (different < 0 || different > kJoinPixels)
                ++differing;
            std::fprintf(stderr, "pixel check: %-13s %5d points, %dx%d: %lld pixels differ\n",
                         qPrintable(plot->objectName()), points, designed.width(), designed.height(), different);
        }
    }
    return differing + checkStationRefresh();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    installFontSubstitutes();
    QApplication app(argc, argv);
    Station station;
    g_station = &station;
    const int differing = checkPixelRuns();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_station = nullptr;
    // Qt's thin-line drawing may add or leave out a join pixel where a path
    // turns back on its own pixel row, so a few pixels can differ; a broken
    // reduction changes hundreds and makes the figures worthless.
    return differing == 0 ? 0 : 2;
}
