#pragma once

// The flights of the station's archive for the report window's list: the
// month folder the station writes to (its ARCHIVE_PATH, ".../YYYY/MM") and
// the months before and after it, newest flight first.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace report {

struct FlightEntry
{
    QString baseName;        // ends with "."
    QDateTime launch;        // the station's local time, as its info file has it
    double duration = 0;     // s, last line of the meteo or coordinate file
    double topHeight = 0;    // m above sea level, highest point of the track
    bool hasTemp = false;    // BASE.temp exists
    bool hasBufr = false;    // BASE.bufr exists
    bool hasMarks = false;   // BASE.qc exists
};

// The month folder itself and its neighbours ("2021/03" → 2021/02, 2021/03,
// 2021/04); a path not ending in "YYYY/MM" is taken alone.
QStringList archiveMonthFolders(const QString &archivePath);

// The per-user store's ARCHIVE_PATH of the station.
QString stationArchivePath();

// Every flight (an info file with a coordinate or companion file) in the
// folders, newest first; unreadable flights are left out.
std::vector<FlightEntry> listFlights(const QStringList &folders);

// A flight's base name from what an operator may type or pick: the base
// itself ("…/5.3.2021-14.7.") or one of its files ("….info", "….crd", ...).
QString baseNameOf(const QString &pathOrBase);

} // namespace report
