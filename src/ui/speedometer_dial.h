#pragma once

#include <qwt_dial.h>

#include "ui/speedometer_base.h"

// Signal level as a read-only half dial, left over the top to the right,
// showing only the scale and the needle.
class SpeedoMeterDial : public QwtDial, public SpeedoMeter
{
    Q_OBJECT

public:
    explicit SpeedoMeterDial(QWidget *parent = nullptr);

    // Keeps the level text; the main window's level label shows the number.
    void setLabel(const QString &text);

protected:
    void drawScaleContents(QPainter *painter, const QPointF &center, double radius) const override;
};
