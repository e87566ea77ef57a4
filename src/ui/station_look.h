#pragma once

// The station's look: the application's style, with its frames kept once
// drawn (FrameCacheStyle), then the fonts and their stand-ins
// (installFontSubstitutes()). Setting a style resets the fonts set per
// widget class (the tab bars' narrow face among them), so the style comes
// first. The station's main and the tests' main both call this, so the
// tests see the window the station shows. Call once, after the
// application object exists.
void setUpStationLook();
