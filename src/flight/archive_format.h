#pragma once

#include "config/station_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Names and lines of the flight archive files. Every number is written in the
// C locale; lines end with a bare line feed.

// archiveDir + "/" + "%d.%d.%d-%d.%d" (day, month, year, hour, minute).
QString flightBaseName(const QString &archiveDir, int day, int month, int year, int hour, int minute);

// Every file a flight keeps under its base name, as the suffix after it.
// A new kind of flight file is added here, so that a new flight never takes
// a base name under which any file of an earlier flight exists.
QStringList flightFileSuffixes();

// What goes after the minute when a base name is taken: "-2", "-3", ...
// The name still begins with the launch's day.month.year-hour.minute.
constexpr const char kFlightNameCollisionSeparator[] = "-";
constexpr int kFirstCollisionNumber = 2;
constexpr int kLastCollisionNumber = 9999;

// `baseName` itself when `exists` is false for every flight file under it
// (flightFileSuffixes), otherwise the first of baseName + "-2", "-3", ...
// under which no flight file exists.
QString freeFlightBaseName(const QString &baseName, const std::function<bool(const QString &path)> &exists);

constexpr const char kInfoFileSuffix[] = ".info";
constexpr const char kCoordFileSuffix[] = ".crd";
constexpr const char kMeteoFileSuffix[] = ".tu";
constexpr const char kMeteoTestFileSuffix[] = ".tu1";
constexpr const char kCoordCompanionFileSuffix[] = ".crdf"; // the coordinate lines unrounded
constexpr const char kAutosearchFileSuffix[] = ".autosearch"; // after the coordinate file's name

struct FlightFileNames
{
    QString info;     // .info
    QString coord;    // .crd
    QString meteo;    // .tu
    QString meteoTest; // .tu1
    // Beside the coordinate file, one line per coordinate line with the
    // values before the labels rounded them (see coordCompanionLine).
    QString coordCompanion; // .crdf
};
FlightFileNames flightFileNames(const QString &baseName);

// archiveDir + "/" + "%d.%d.%d-%d.%d.tlm".
QString telemetryLogFileName(const QString &archiveDir, int day, int month, int year, int hour, int minute);
// The autosearch record beside the coordinate file.
QString autosearchFileName(const QString &crdFilePath);

// Coordinate file: the launch line (time 0, angles in radians) and a flight line.
QByteArray coordLaunchLine(float distance, float azimuthRadians, float elevationRadians);
QByteArray coordFlightLine(float seconds, double distance, double azimuthRadians, double elevationRadians);
// Flight line from the label values: angles in degrees are converted here.
QByteArray coordFlightLineFromDegrees(float seconds, double distance, double azimuthDegrees,
                                      double elevationDegrees);

// Companion of the coordinate file, written at the same moment as each
// coordinate line: flight time in whole milliseconds, slant range in metres
// with three decimals, azimuth and elevation in radians with nine decimals,
// "%lld\t%.3f\t%.9f\t%.9f\n". The range never rounds up into the next metre
// (152.9996 is "152.999"), so its metre is the coordinate line's truncated
// one. The report program prefers it to the rounded coordinate file.
QByteArray coordCompanionLine(qint64 flightMs, double distance, double azimuthRadians, double elevationRadians);

// Meteo file (and meteo test file): the surface line and a flight line.
QByteArray meteoSurfaceLine(float temperature, float humidity);
QByteArray meteoFlightLine(float seconds, float temperature, float humidity);
// Console trace of a meteo line: "%f %f %f\n".
QByteArray meteoTraceLine(float seconds, float temperature, float humidity);

// Telemetry log: flight time and the frequencies in the order reference,
// kind '1', humidity, kind '2'.
QByteArray telemetryLogLine(float seconds, double refFreq, double tempFreq1, double humFreq,
                            double tempFreq2);

// One autosearch sample.
QByteArray autosearchLine(int index, double level, double azimuth, double elevation);

// Everything the info file says about a launch.
struct InfoFileValues
{
    QString index, longitude, latitude, altitude; // label texts
    QString exeeding;                             // setting Station/exeeding
    QString pressure, windDirection, windSpeed;   // label texts
    float humidityError = 0;                      // flight record
    float temperatureError = 0;
    int year = 0, month = 0, day = 0;             // flight record
    int hourNow = 0, minuteNow = 0;               // local clock when the file is written
    QString cloudCode;                            // clLabel text
    int sondeFMCode = 0;
    double sondeTDeltaAtSetup = -999;
    double sondeUDeltaAtSetup = -999;
    QString groundTemperature, groundHumidity;    // settings Meteo/temperature, Meteo/humidity
    double sondeTemperature = 0, sondeHumidity = 0;
    QString sondeNumber;
    QString l616Code;
    QString wmoSondeType; // written only when the catalogue has one
    QString wigosId;      // setting Station/wigosId; written only when set
    int procType = 0;
    ZondRecord coefficients;                      // written only for ProcType 0
};
QByteArray infoFileText(const InfoFileValues &values);

// Creates or replaces the file with `bytes`; false when it cannot be written
// or a symbolic link stands in its place (it is not followed).
bool writeNewFile(const QString &path, const QByteArray &bytes);
// Appends `bytes` to the file (opened and closed around this one write, so a
// crash loses nothing already written); false when it cannot be written, and
// only this line is lost: the file keeps ending with whole lines. A symbolic
// link in place of the file is not followed.
bool appendLine(const QString &path, const QByteArray &bytes);
