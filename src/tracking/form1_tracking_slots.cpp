// Tracking slots of the main window that are not built yet.
#include "app/form1.h"

void Form1::readUpperMachine() {}
void Form1::writeToUpperMachine() {}
void Form1::refreshSunPosition() {}
void Form1::timerHandler() {}
void Form1::lockSequenceRun() {}
void Form1::overstSequenceRun() {}
void Form1::motorTimerHandler() {}
void Form1::asTimerHandler() {}
void Form1::motorFastLeftAndStop() {}
void Form1::motorFastRightAndStop() {}
void Form1::motorSlowLeft() {}
void Form1::motorSlowRight() {}
void Form1::motorStop() {}
void Form1::motorFastRight() {}
void Form1::motorFastLeft() {}
void Form1::butRightAlwaysSlot() {}
void Form1::bStop() {}
void Form1::bLeftAlwaysSlot() {}
void Form1::LockOn() {}
void Form1::farNearToggle() {}
void Form1::bUp() {}
void Form1::bDown() {}
void Form1::bLeftOnce() {}
void Form1::bRightOnce() {}
void Form1::autoSearch() {}
void Form1::cbAttToggle() {}
void Form1::AutoSearchThenToggled() {}
void Form1::freqChanged() {}
void Form1::PllOn() {}
void Form1::AimPressed() {}
void Form1::SolarAimPressed() {}
