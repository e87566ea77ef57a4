#include "ui/plot_axes.h"

#include "ui_form1.h"

#include <QString>
#include <qwt_plot.h>
#include <qwt_slider.h>

QString plainScaleNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QwtText PlainScaleDraw::label(double value) const
{
    return QwtText(plainScaleNumber(value));
}

void usePlainScaleNumbers(QwtPlot *plot)
{
    // The scale widget hands the new draw its alignment, division and
    // transformation.
    for (int axis = 0; plot && axis < QwtPlot::axisCnt; ++axis)
        plot->setAxisScaleDraw(axis, new PlainScaleDraw);
}

void usePlainScaleNumbers(QwtSlider *slider)
{
    if (slider)
        slider->setScaleDraw(new PlainScaleDraw);
}

namespace {

void titleAxes(QwtPlot *plot, const QString &left, const QString &bottom)
{
    plot->setAxisTitle(QwtPlot::yLeft, left);
    plot->setAxisTitle(QwtPlot::xBottom, bottom);
}

} // namespace

void setUpWindowScales(Ui::Form1 *ui)
{
    // The echo plot's axes are hidden, but were one shown it would agree.
    for (QwtPlot *plot : {ui->qwtPlot4, ui->qwtPlot3, ui->qwtPlot3_2, ui->qwtPlotHeight, ui->qwtPlot1})
        usePlainScaleNumbers(plot);
    usePlainScaleNumbers(ui->qwtSlider1);

    const QString height = QStringLiteral("Высота, км");
    titleAxes(ui->qwtPlot4, height, QStringLiteral("Температура, °C; влажность, %"));
    titleAxes(ui->qwtPlot3, height, QStringLiteral("Скорость, м/с"));
    titleAxes(ui->qwtPlot3_2, height, QStringLiteral("Направление, °"));
    titleAxes(ui->qwtPlotHeight, height, QStringLiteral("Время полёта, с"));
}
