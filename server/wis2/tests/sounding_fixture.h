#pragma once

// Soundings for the tests: the recorded Niamey report (BUFR 3 09 052)
// re-encoded with ecCodes for another station, launch minute or corrected
// value, so that every station of a simulated network sends a BUFR that a
// real decoder reads.

#include <QByteArray>

QByteArray recordedSounding();
// Station 61 000 + station, launched at 10:00 + minute; a "correction"
// changes the surface temperature by that many tenths of a kelvin.
QByteArray soundingVariant(int station, int minute, int correction = 0);
