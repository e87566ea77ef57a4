// Flight-data slots of the main window that are not built yet.
#include "app/form1.h"

void Form1::readTelemetry() {}
void Form1::telemetryConnected() { loadCfg(); }
void Form1::TelegrammTimerHandler() {}
void Form1::runTelegramm(bool) {}
void Form1::startButtonClicked() {}
void Form1::allowFinishClicked() {}
void Form1::armButton() {}
void Form1::runTelegrammNoData() {}
void Form1::resetLaunchCounter() {}
void Form1::setupTelemetryLog() {}
void Form1::connectUploader() {}
