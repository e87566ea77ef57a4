#include "ui/speedometer_progress_bar.h"

SpeedoMeterProgressBar::SpeedoMeterProgressBar(QWidget *parent)
    : QProgressBar(parent)
{
    setOrientation(Qt::Vertical);
}
