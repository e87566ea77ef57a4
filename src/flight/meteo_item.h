#pragma once

// One meteo point of the flight record's meteo list.
struct _meteo_item
{
    float time;        // flight time, s (with fraction)
    float temperature; // °C
    float humidity;    // %, 999.9 when no humidity was paired with it
};
