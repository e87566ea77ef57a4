#pragma once

// The station's metadata for the messages, from the report program's
// settings file (telegramm.ini beside the program): who sends them, the
// bulletins' headings and how the station observes. Nothing of it is a
// constant of the program: a setting that is not there is missing in the
// messages and named in the self-check.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace report {

struct ReportSettings
{
    int originatingCentre = -1;     // Common Code table C-11 (BUFR section 1); -1 not set
    int originatingSubCentre = 0;   // Common Code table C-12
    QString cccc;                   // the station's or centre's location indicator for the headings
    // TTAAii of each bulletin; empty: that bulletin is not written.
    QString headingA, headingB, headingC, headingD, headingBufr;
    int solarCorrection = -1;       // sr (code table 3849) = 0 02 013; -1 missing
    int trackingTechnique = 3;      // sasa (code table 3872) = 0 02 014: automatic with auxiliary ranging
    int measuringEquipment = 3;     // a4 (code table 0265) = 0 02 003: radar
    int heightCalculation = 2;      // 0 02 191: geopotential height from radar height
};

// The file's path: WEXA_REPORT_SETTINGS when set, else telegramm.ini in
// the given directory (the program's own).
QString reportSettingsPath(const QString &programDirectory);

// Parses the file (INI form, section [Report], C locale); unknown keys
// and bad values are listed in notes and left at their defaults.
ReportSettings parseReportSettings(const QByteArray &bytes, QStringList &notes);

// Reads the file at path; a missing file gives the defaults and a note.
ReportSettings loadReportSettings(const QString &path, QStringList &notes);

} // namespace report
