// The archive directory of the per-user store rolled over to a date: any
// stored text and any year and month. The result keeps the stored value's
// length and everything before its last seven characters, ends in the date
// when it changed at all, and rolling it again to the same date changes
// nothing.
#include "fuzz_support.h"

#include "config/archive_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int year = provider.ConsumeIntegralInRange<int>(1, 9999);
    const int month = provider.ConsumeIntegralInRange<int>(1, 12);
    const std::vector<char> rest = provider.ConsumeRemainingBytes<char>();
    const QString stored = QString::fromUtf8(rest.data(), int(rest.size()));

    const ArchivePathRollover r = rollArchivePath(stored, year, month);
    FUZZ_CHECK(r.afterMonth.size() == stored.size() && r.afterYear.size() == stored.size(), "length changed");
    if (!r.monthChanged && !r.yearChanged) {
        FUZZ_CHECK(r.afterYear == stored && r.afterMonth == stored, "changed without a step");
        return 0;
    }
    const int n = stored.size();
    FUZZ_CHECK(r.afterYear.left(n - 7) == stored.left(n - 7), "the directory above the year changed");
    const QString date = QStringLiteral("%1/%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
    if (r.yearChanged)
        FUZZ_CHECK(r.afterYear.right(7) == date, "ends in '%s', not '%s'", qPrintable(r.afterYear.right(7)),
                   qPrintable(date));
    else
        FUZZ_CHECK(r.afterYear.right(2) == date.right(2) && r.afterYear.mid(n - 7, 4) == date.left(4), "not the date");
    const ArchivePathRollover again = rollArchivePath(r.afterYear, year, month);
    FUZZ_CHECK(!again.monthChanged && !again.yearChanged && again.afterYear == r.afterYear, "not settled");
    return 0;
}
