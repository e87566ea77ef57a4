#pragma once

#include <QString>

// What both signal level indicators share. Deliberately not polymorphic: the
// main window keeps a SpeedoMeter* and casts it to the widget chosen by the
// indicator type setting.
class SpeedoMeter
{
public:
    QString levelText = QStringLiteral("0.00");
};
