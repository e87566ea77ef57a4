#pragma once

// Quality-control marks: spans of flight time the aerologist has found bad
// for temperature, humidity or wind. They are applied as missing data before
// the sounding is rebuilt, and kept in a small text file beside the flight
// (BASE.qc) so that every later run gives the same result.
//
// The file, UTF-8, one mark a line, '#' starts a comment line:
//     # wexa report quality-control marks
//     T 1520.0 1610.5
//     U 300 420
//     W 4000 4100
// The letter names the quantity (T temperature, U humidity, W wind), then
// the span's first and last second after launch, inclusive, with a decimal
// point. Marking temperature bad also leaves the dew point missing.

#include "profile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace report {

constexpr const char *kQcSuffix = "qc";

enum class QcQuantity { Temperature, Humidity, Wind };

struct QcMark
{
    QcQuantity quantity = QcQuantity::Temperature;
    double from = 0; // seconds since launch
    double to = 0;
    bool operator==(const QcMark &o) const { return quantity == o.quantity && from == o.from && to == o.to; }
};

using QcMarks = std::vector<QcMark>;

// Letter of the file and the operator's name of a quantity.
char qcLetter(QcQuantity q);
QString qcQuantityName(QcQuantity q);

// The file's text and back; false with the line number when a line is not a mark.
QByteArray qcFileText(const QcMarks &marks);
bool parseQcFile(const QByteArray &bytes, QcMarks &marks, QString &error);

// Temperature and humidity marks on the meteo lines (before the profile is built).
void applyQcMarks(const QcMarks &marks, FlightInput &input);
// Wind marks on the built profile (the wind comes from the track; the
// surface wind, measured on the ground, is never marked).
void applyQcMarks(const QcMarks &marks, Profile &profile);

// The skew-T diagram's axis is pressure, the marks' is time: the ascent
// (levels up to the burst) ties them. The span of time from the first to
// the last ascent level whose pressure lies between the two (either order,
// inclusive); false when none does.
bool ascentSecondsBetween(const Profile &profile, double pressureA, double pressureB, double &from, double &to);
// The highest and the lowest pressure of the ascent levels within a span
// of time (inclusive); false when none is.
bool ascentPressuresBetween(const Profile &profile, double from, double to, double &highPressure, double &lowPressure);

} // namespace report
