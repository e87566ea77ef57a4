#pragma once

#include <qwt_scale_draw.h>
#include <qwt_text.h>

class QwtPlot;
class QwtSlider;
namespace Ui {
class Form1;
}

// Scale numbers as plain C numbers: Qwt writes them through the default
// QLocale, which puts group separators into them ("1,670", "7,200") and
// would follow the operator's locale. Same digits as Qwt's ("%g", six
// significant), no separators, "." as the decimal point.
class PlainScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;
};

// The text of a scale number (PlainScaleDraw::label).
QString plainScaleNumber(double value);

// Every shown axis of `plot` drawn with a PlainScaleDraw.
void usePlainScaleNumbers(QwtPlot *plot);
void usePlainScaleNumbers(QwtSlider *slider);

// The window's scales: plain numbers on the plots and the frequency
// slider, and each flight plot's axes titled with what they carry and its
// unit (the echo plot shows no axes).
void setUpWindowScales(Ui::Form1 *ui);
