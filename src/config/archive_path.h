#pragma once

#include <QString>

// The archive directory kept in the per-user store ends in "YYYY/MM" and is
// moved on to the current year and month. The two steps, as the store is
// rewritten after each: the month first, then the year (which also makes the
// separator before the month a "/"). A value that does not end in four digits,
// one character and two digits is kept as it is.
struct ArchivePathRollover
{
    QString afterMonth; // the value once the month is brought up to date
    QString afterYear;  // ... and then the year: the archive directory
    bool monthChanged = false;
    bool yearChanged = false;
};
ArchivePathRollover rollArchivePath(const QString &stored, int year, int month);
