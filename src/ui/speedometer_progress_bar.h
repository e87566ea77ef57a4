#pragma once

#include <QProgressBar>

#include "ui/speedometer_base.h"

// Signal level as a bar; the main window sets its range, colour and
// orientation.
class SpeedoMeterProgressBar : public QProgressBar, public SpeedoMeter
{
    Q_OBJECT

public:
    explicit SpeedoMeterProgressBar(QWidget *parent = nullptr);
};
