#pragma once

#include "app/form1.h"
#include "tracking/angles.h"
#include "tracking/autosearch.h"

// State of the tracking units that the main window keeps between messages.
struct Form1::TrackingUnits
{
    // The last 100 accepted azimuths and elevations (azimuthRing, elevationRing, ringIndex).
    AngleRings angleRings;
    // Autosearch sample tables (searchLevels ... searchSampleCount).
    AutosearchSamples searchSamples;
};
