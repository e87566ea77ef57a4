#pragma once

#include "app/form1.h"
#include "flight/range_message.h"

// State of the range channel that the main window keeps between messages.
struct Form1::RangeChannelState
{
    // Median filter histories of the raw range and of the elevation.
    MedianFilter rangeHistory;
    MedianFilter elevationHistory;
    // Whole-metre ranges stored while range tracking is automatic.
    RecentRanges recentRanges;
};
