#pragma once

// The report window's plots (Qwt): the skew-T log-p diagram, the height
// over time of the ascent and the wind profile.

#include "levels.h"
#include "profile.h"
#include "qc_marks.h"

#include <qwt_plot.h>

class QwtPlotCurve;
class QwtPlotPicker;

namespace report {

// Skew-T log-p: x = T + kSkew·log10(1000/p), y = p on a log axis. The
// layers of the ascent marked bad are shaded; a new layer is chosen by
// dragging along the pressure axis.
class SkewTPlot : public QwtPlot
{
    Q_OBJECT
public:
    static constexpr double kSkew = 45; // K per decade of pressure
    explicit SkewTPlot(QWidget *parent = nullptr);
    void show(const Profile &profile, const Sounding &sounding, const QcMarks &marks);
    static double skewedX(double celsius, double pressure);

signals:
    void layerChosen(double highPressure, double lowPressure);

private:
    void drawBackground(double topPressure);
    QList<QwtPlotItem *> dataItems;
    QwtPlotPicker *picker;
    double backgroundTop = -1;
};

// The shade of a quantity's marks, the same in every plot.
QColor markColour(QcQuantity quantity);

// Height (km) against time (min) since launch; spans marked bad are shaded
// and a new span is chosen by dragging along the time axis.
class HeightTimePlot : public QwtPlot
{
    Q_OBJECT
public:
    explicit HeightTimePlot(QWidget *parent = nullptr);
    void show(const Profile &profile, const QcMarks &marks);

signals:
    void spanChosen(double fromSeconds, double toSeconds);

private:
    QwtPlotCurve *curve;
    QwtPlotPicker *picker;
    QList<QwtPlotItem *> markItems;
};

// Wind speed (bottom axis) and direction (top axis) against height.
class WindProfilePlot : public QwtPlot
{
    Q_OBJECT
public:
    explicit WindProfilePlot(QWidget *parent = nullptr);
    void show(const Profile &profile);

private:
    QwtPlotCurve *speed, *direction;
};

} // namespace report
