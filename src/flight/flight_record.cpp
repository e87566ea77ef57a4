#include "flight/flight_record.h"

#include "flight/flight_numbers.h"
#include "flight/wind.h"

namespace {
float labelFloat(const QString &text)
{
    return static_cast<float>(flight::labelNumberOr0(text));
}
} // namespace

void FlightRecord::fillAtLaunch(const LaunchTexts &texts, const QDateTime &localNow)
{
    stationIndex = flight::labelInt(texts.index);
    longitude = flight::labelInt(texts.longitude);
    latitude = flight::labelInt(texts.latitude);
    stationAltitude = flight::labelInt(texts.altitude);
    surfacePressure = labelFloat(texts.pressure);
    surfaceTemperature = labelFloat(texts.temperature);
    surfaceHumidity = labelFloat(texts.humidity);
    surfaceWindDirection = labelFloat(texts.windDirection);
    surfaceWindSpeed = labelFloat(texts.windSpeed);
    humidityError = static_cast<float>(flight::labelNumberOr0(texts.groundHumidity) - texts.sondeHumidity);
    temperatureError =
        static_cast<float>(flight::labelNumberOr0(texts.groundTemperature) - texts.sondeTemperature);
    setDateTime(localNow);
    launchDistance = labelFloat(texts.pointDistance);
    launchAzimuth = labelFloat(texts.azimuth);
    launchElevation = labelFloat(texts.elevation);
    setCloudCode(texts.cloudCode);
}

void FlightRecord::setDateTime(const QDateTime &localNow)
{
    const QDate date = localNow.date();
    const QTime time = localNow.time();
    year = date.year();
    month = date.month();
    day = date.day();
    hour = time.hour();
    minute = time.minute();
}

void FlightRecord::setCloudCode(const QString &code)
{
    m_cloudCode = code.left(kCloudCodeLength);
}

_coord_item FlightRecord::launchPoint() const
{
    return _coord_item{0.0f, launchDistance, static_cast<float>(launchAzimuth * kDegreesToRadians),
                       static_cast<float>(launchElevation * kDegreesToRadians)};
}

_meteo_item FlightRecord::surfacePoint() const
{
    return _meteo_item{0.0f, surfaceTemperature, surfaceHumidity};
}

void FlightRecord::appendLaunchPoints()
{
    coordList.append(launchPoint());
    meteoList.append(surfacePoint());
}
