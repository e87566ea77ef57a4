#pragma once

// Values the whole program shares, set each time the settings are applied.
extern float north;         // antenna north correction, degrees
extern float vangleshift;   // elevation shift, degrees
extern float stationHeight; // station altitude, metres
