// The range channel of the main window (not built yet).
#include "app/form1.h"

void Form1::readDistance() {}
void Form1::changeState() {}
void Form1::sliderVal() {}
