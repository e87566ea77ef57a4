#pragma once

#include <vector>

// A point of the straight-line fit.
struct _fpoint
{
    float x;
    float y;
};

// Least-squares line through `count` points. With fewer than two points the
// slope and intercept are left as they are; a zero denominator (all x equal)
// gives slope 0 and the mean y as intercept.
void fitLine(const _fpoint *points, int count, float *slope, float *intercept);
inline void fitLine(const std::vector<_fpoint> &points, float *slope, float *intercept)
{
    fitLine(points.data(), static_cast<int>(points.size()), slope, intercept);
}

// The value at `value` on the line through (fromPoint, fromValue) and
// (toPoint, toValue); with both points at the same place, the mean value.
float interpolateValue(float fromPoint, float fromValue, float toPoint, float toValue, float value);
