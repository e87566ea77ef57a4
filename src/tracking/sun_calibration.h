#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The Sun-pointing calibration log: each time the operator confirms that the
// beam is centred on the Sun, the antenna's azimuth and elevation, the Sun's
// computed place and their difference, with the time. One file in the station
// directory, a line per confirmation, kept across the months (the archive
// directory moves every month).
struct SunCalibrationEntry
{
    QDateTime utc;
    double antennaAzimuth = 0;
    double antennaElevation = 0;
    double sunAzimuth = 0;
    double sunElevation = 0;
    // Antenna minus Sun; the azimuth difference reduced to -180..180.
    double azimuthOffset() const;
    double elevationOffset() const { return antennaElevation - sunElevation; }
};

constexpr char kSunCalibrationFileName[] = "sun-calibration.csv";
// The first line of a new file.
QByteArray sunCalibrationHeader();
// One line, C-locale: time (UTC, ISO 8601), antenna azimuth and elevation,
// Sun azimuth and elevation, azimuth and elevation offsets, degrees.
QByteArray sunCalibrationLine(const SunCalibrationEntry &entry);
// Every line that reads back; the header and damaged lines are skipped.
QList<SunCalibrationEntry> parseSunCalibration(const QByteArray &text);

// The mean offsets of one calendar month (UTC).
struct SunCalibrationMonth
{
    QString month; // "2026-12"
    int count = 0;
    double azimuthOffset = 0;
    double elevationOffset = 0;
};
QList<SunCalibrationMonth> sunCalibrationMonths(const QList<SunCalibrationEntry> &entries);

// How the offsets move with time: the slope of a straight line through all
// entries, degrees per 30 days. Needs entries spanning a day at least.
struct SunCalibrationDrift
{
    bool known = false;
    double azimuthPerMonth = 0;
    double elevationPerMonth = 0;
};
SunCalibrationDrift sunCalibrationDrift(const QList<SunCalibrationEntry> &entries);
