#pragma once

// The window designs name the fonts "MS Shell Dlg 2" and "MS Serif" and
// leave the rest to the design platform's dialog font (Segoe UI, 9 points).
// Where those fonts do not exist, faces from Debian's font packages stand
// in, chosen so that every designed text fits where the design puts it
// (scripts/install-deps installs them):
// - "MS Shell Dlg 2" (Tahoma on the design platform): PT Sans, whose widths
//   hold the longest designed lines of the cloud-code page, else Liberation
//   Sans or DejaVu Sans;
// - the application's font, 9 points whatever the desktop says: Liberation
//   Sans (Arial's widths), else DejaVu Sans;
// - the tab bars, whose five captions the design fits into a 512 pixel wide
//   pane in bold 9: a narrow face, PT Sans Narrow (made for Cyrillic), else
//   Liberation Sans Narrow or DejaVu Sans Condensed;
// - "MS Serif": Times New Roman, Liberation Serif or DejaVu Serif.
// Call once, after the application object exists.
void installFontSubstitutes();
