#pragma once

// TEMP (FM 35) text: parts A and B up to 100 hPa, C and D above.

#include "levels.h"

#include <QDateTime>
#include <QString>

namespace report {

struct TempIdentification
{
    QString stationIndex;      // IIiii
    QDateTime launchUtc;       // actual launch time (8GGgg); GG is its nearest whole hour
    QString radiosondeType;    // rara, code table 3685, two digits ("//" when unknown)
    int solarCorrection = -1;  // sr, code table 3849; -1 missing ("/")
    int trackingTechnique = 3; // sasa, code table 3872: 03 automatic with auxiliary ranging
    int measuringEquipment = 3; // a4, code table 0265: 3 radar
    QString cloudGroup;        // NhCLhCMCH, five characters, or empty
};

struct TempReport
{
    QString partA, partB, partC, partD; // empty when the part has no data
    QString text() const;               // the parts in order, one blank line apart
};

// Group codings that are easy to get wrong, exposed for their tests.
QString temperatureCode(double celsius);               // TTTa: parity of tenths gives the sign
QString dewPointDepressionCode(double depression);     // DD, code table 0777
QString windCode(double direction, double speed);      // dddff, m/s, 500 added for 100 m/s and over
QString standardHeightCode(double pressure, double geopotential); // hhh
QString pressureCode(double hPa, bool tenths);         // PPP: whole hPa, or tenths above 100 hPa
QString temperatureDewPointGroup(double celsius, double dewPoint); // TTTaDD

// Day/hour group: the nominal hour is the launch time rounded to the hour
// (wind speeds in m/s: the day is not offset).
QString dayHourPart(const QDateTime &launchUtc);

TempReport encodeTemp(const Sounding &sounding, const TempIdentification &id, bool upperParts);

} // namespace report
