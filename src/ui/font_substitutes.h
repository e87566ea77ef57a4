#pragma once

// The window designs name the fonts "MS Shell Dlg 2" and "MS Serif". Where
// they do not exist, metric-compatible fonts stand in, so that the designed
// geometry holds the texts.
void installFontSubstitutes();
