#include "tracking/line_fit.h"

void fitLine(const _fpoint *points, int count, float *slope, float *intercept)
{
    if (!points || count <= 1 || !slope || !intercept)
        return;
    float sumX = 0, sumY = 0, sumXX = 0;
    for (int i = 0; i < count; ++i) {
        sumX += points[i].x;
        sumY += points[i].y;
        sumXX += points[i].x * points[i].x;
    }
    const float meanX = sumX / count;
    const float meanY = sumY / count;
    float sumDxY = 0;
    for (int i = 0; i < count; ++i)
        sumDxY += (points[i].x - meanX) * points[i].y;
    const float denominator = sumXX - sumX * meanX;
    *slope = denominator == 0.0f ? 0.0f : sumDxY / denominator;
    *intercept = meanY - *slope * meanX;
}

float interpolateValue(float fromPoint, float fromValue, float toPoint, float toValue, float value)
{
    const _fpoint points[2] = {{fromPoint, fromValue}, {toPoint, toValue}};
    float slope = 0, intercept = 0;
    fitLine(points, 2, &slope, &intercept);
    return value * slope + intercept;
}
