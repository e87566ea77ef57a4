#include "ui/speedometer_dial.h"

#include <qwt_dial_needle.h>

namespace {
constexpr double kHalfDialOrigin = 180.0; // zero at the left
constexpr double kHalfDialArc = 180.0;
} // namespace

SpeedoMeterDial::SpeedoMeterDial(QWidget *parent)
    : QwtDial(parent)
{
    setWrapping(false);
    setReadOnly(true);
    setOrigin(kHalfDialOrigin);
    setScaleArc(0.0, kHalfDialArc);
    // The dial owns and deletes its needle.
    setNeedle(new QwtDialSimpleNeedle(QwtDialSimpleNeedle::Arrow, true, Qt::red, Qt::gray));
}

void SpeedoMeterDial::setLabel(const QString &text)
{
    levelText = text;
    update();
}

void SpeedoMeterDial::drawScaleContents(QPainter *, const QPointF &, double) const
{
    // Nothing inside the scale but the needle.
}
