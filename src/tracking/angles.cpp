#include "tracking/angles.h"

#include <QQuaternion>
#include <QVector3D>

#include <cmath>
#include <cstdlib>

int angleDifference(int a, int b)
{
    // Yaw is the rotation about Qt's vertical (y) axis.
    const QQuaternion toA = QQuaternion::fromEulerAngles(0.0f, static_cast<float>(a), 0.0f);
    const QQuaternion toB = QQuaternion::fromEulerAngles(0.0f, static_cast<float>(b), 0.0f);
    const float yaw = (toA * toB.conjugated()).toEulerAngles().y();
    // The single-precision yaw of whole-degree inputs lies within a few
    // ten-thousandths of the whole answer, on either side; truncating it would
    // turn 121 - 120 into 0, so it is rounded to the whole degree it stands for.
    int degrees = static_cast<int>(std::lround(yaw));
    if (degrees <= -180)
        degrees += 360;
    else if (degrees > 180)
        degrees -= 360;
    return degrees;
}

int angleDistance(int a, int b)
{
    return std::abs(angleDifference(a, b));
}

float overStationGoalAzimuth(float azimuth)
{
    float goal = azimuth + 180.0f;
    if (goal > 360.0f)
        goal -= 360.0f;
    return goal;
}

void AngleRings::add(float azimuth, float elevation)
{
    if (m_ringIndex > kUsedSlots - 1)
        m_ringIndex = 0;
    m_azimuthRing[m_ringIndex] = azimuth;
    m_elevationRing[m_ringIndex] = elevation;
    ++m_ringIndex;
    if (m_counted < kUsedSlots)
        ++m_counted;
    averageAngles();
}

void AngleRings::restart()
{
    m_counted = 0;
}

void AngleRings::averageAngles()
{
    constexpr double kRadiansPerDegree = M_PI / 180.0;
    if (m_counted <= 0)
        return;
    double elevationSum = 0;
    double sineSum = 0;
    double cosineSum = 0;
    // The oldest counted slot first; with all 100 counted that is the slot
    // the next report overwrites.
    int slot = m_ringIndex - m_counted;
    if (slot < 0)
        slot += kUsedSlots;
    for (int i = 0; i < m_counted; ++i, ++slot) {
        if (slot > kUsedSlots - 1)
            slot = 0;
        elevationSum += m_elevationRing[slot];
        const double radians = m_azimuthRing[slot] * kRadiansPerDegree;
        sineSum += std::sin(radians);
        cosineSum += std::cos(radians);
    }
    double mean = std::atan2(sineSum / m_counted, cosineSum / m_counted);
    if (mean < 0)
        mean += 2 * M_PI;
    m_averageAzimuth = static_cast<float>(mean / kRadiansPerDegree);
    m_averageElevation = static_cast<float>(elevationSum / m_counted);
}
