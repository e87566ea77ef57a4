// Flight-data steps of the main cycle and the values the tracking handlers
// read from the flight data. Not built yet.
#include "app/form1.h"

void Form1::verticalSpeedAndProfileStep() {}
void Form1::plotRefreshStep() {}
void Form1::telemetryTimeoutStep() {}
void Form1::archiveCadenceStep() {}
double Form1::currentSondeTemperature() const { return 0; }
double Form1::currentSondeHumidity() const { return 0; }
QString Form1::currentCoordFilePath() const { return QString(); }
