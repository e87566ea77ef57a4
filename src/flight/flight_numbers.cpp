#include "flight/flight_numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace flight {

bool labelNumber(const QString &text, double &value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double labelNumberOr0(const QString &text)
{
    double v = 0;
    return labelNumber(text, v) ? v : 0.0;
}

int labelInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

double leadingNumber(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'
                           || *begin == '\v' || *begin == '\f'))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars takes no sign of its own besides '-', and a second sign is no number.
    if (begin < end && (*begin == '+' || *begin == '-'))
        return 0.0;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // The conversions and the meteo points are single precision: a value
    // beyond float range would become infinite there (undefined narrowing).
    if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > FLT_MAX)
        return 0.0;
    return negative ? -value : value;
}

} // namespace flight
