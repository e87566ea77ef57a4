#pragma once

class FlightProfiles;
class QwtPlot;

// The four flight plots the profiles are drawn in.
struct ProfilePlots
{
    QwtPlot *temperature = nullptr; // temperature and humidity against height
    QwtPlot *height = nullptr;      // height against flight time
    QwtPlot *speed = nullptr;       // mid wind speeds against mid heights
    QwtPlot *direction = nullptr;   // mid wind directions against mid heights
};

// The plot refresh of the main cycle: each plot gets its axes, its curves
// drawing the profile arrays in place, its grid, and is replotted.
//
// A plot that holds the items of the last refresh keeps them: its curves are
// pointed at the arrays' new counts and the axes set only where they differ,
// so each curve adds the new points to what it has drawn (ProfileCurve)
// instead of drawing the whole flight again. The picture is the one a plot
// rebuilt from nothing shows. A plot holding anything else is cleared and
// rebuilt.
void refreshProfilePlots(const ProfilePlots &plots, const FlightProfiles &profiles);
