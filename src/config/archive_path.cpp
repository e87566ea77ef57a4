#include "config/archive_path.h"

namespace {

bool allDigits(const QString &s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !s.isEmpty();
}

} // namespace

ArchivePathRollover rollArchivePath(const QString &stored, int year, int month)
{
    ArchivePathRollover r;
    r.afterMonth = stored;
    r.afterYear = stored;
    const int length = stored.size();
    // The rollover needs "YYYY/MM" at the end; a shorter value has no such
    // positions and is used as it is.
    if (length < 7)
        return r;
    const QString storedYear = stored.mid(length - 7, 4);
    const QString storedMonth = stored.mid(length - 2, 2);
    if (!allDigits(storedYear) || !allDigits(storedMonth))
        return r;
    QString p = stored;
    const QString m = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    if (storedMonth != m) {
        p = p.left(length - 2) + m;
        r.monthChanged = true;
    }
    r.afterMonth = p;
    const QString y = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    if (storedYear != y) {
        p = p.left(length - 7) + y + QLatin1Char('/') + p.right(2);
        r.yearChanged = true;
    }
    r.afterYear = p;
    return r;
}
