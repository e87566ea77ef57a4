#pragma once

#include "app/form1.h"
#include "flight/range_message.h"
#include "tracking/angles.h"
#include "tracking/autosearch.h"

// State of the tracking and range units that the main window keeps between
// messages.
struct Form1::TrackingUnits
{
    // The last 100 accepted azimuths and elevations (azimuthRing, elevationRing, ringIndex).
    AngleRings angleRings;
    // Median filter histories of the raw range and of the elevation.
    MedianFilter rangeHistory;
    MedianFilter elevationHistory;
    // Whole-metre ranges stored while range tracking is automatic.
    RecentRanges recentRanges;
    // Autosearch sample tables (searchLevels ... searchSampleCount).
    AutosearchSamples searchSamples;
};
