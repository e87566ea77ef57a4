#pragma once

#include "flight/coord_item.h"
#include "flight/meteo_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The launch snapshot of station and surface data, and the flight's sample
// lists. One instance lives for the whole run and is refilled at every
// launch; the lists are never cleared, so they span all flights of the run.
class FlightRecord
{
public:
    // The cloud code has room for 7 characters.
    static constexpr int kCloudCodeLength = 7;

    // Texts of the main-window fields read at launch, and the sonde values.
    struct LaunchTexts
    {
        QString index;       // indexLabel
        QString longitude;   // longLabel
        QString latitude;    // latLabel
        QString altitude;    // altLabel
        QString pressure;    // pLabel
        QString temperature; // tempLabel
        QString humidity;    // hLabel
        QString windDirection; // windLabel
        QString windSpeed;     // windSpeedLabel
        QString groundHumidity;    // settings Meteo/humidity
        QString groundTemperature; // settings Meteo/temperature
        double sondeHumidity = 0;
        double sondeTemperature = 0;
        QString pointDistance; // pointDistLabel
        QString azimuth;       // azLabel, degrees
        QString elevation;     // elLabel, degrees
        QString cloudCode;     // clLabel
    };

    int stationIndex = 0;
    int longitude = 0; // integer conversion: a text with decimals gives 0
    int latitude = 0;
    int stationAltitude = 0; // m
    float surfacePressure = 0;    // hPa
    float surfaceTemperature = 0; // °C
    float surfaceHumidity = 0;    // %
    float surfaceWindDirection = 0;
    float surfaceWindSpeed = 0;
    float humidityError = 0;
    float temperatureError = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float launchDistance = 0;  // m
    float launchAzimuth = 0;   // degrees
    float launchElevation = 0; // degrees

    QList<_coord_item> coordList;
    QList<_meteo_item> meteoList;

    // Fills the snapshot in field order from the launch texts and the local
    // date and time of the launch. The lists are left alone.
    void fillAtLaunch(const LaunchTexts &texts, const QDateTime &localNow);
    // Date and time fields only (also used by the telemetry log naming).
    void setDateTime(const QDateTime &localNow);

    // Longer text is cut to 7 characters.
    void setCloudCode(const QString &code);
    QString cloudCode() const { return m_cloudCode; }

    // The launch point (time 0, angles in radians) and the surface point.
    _coord_item launchPoint() const;
    _meteo_item surfacePoint() const;
    // Appends both to the lists, as the flight start-up does.
    void appendLaunchPoints();

private:
    QString m_cloudCode;
};
