#include "config/value_conversion.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

namespace conversion {

int xmlInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

double xmlDouble(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

int catalogueInt(const QString &text, int fallback)
{
    std::string digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += static_cast<char>(c.unicode());
    }
    if (digits.empty())
        return fallback;
    // strtoull with base 0: decimal, or octal after a leading 0 (stops at 8 or 9).
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 0);
    if (errno == ERANGE || v > static_cast<unsigned long long>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(v);
}

double catalogueReal(const QString &text, double fallback)
{
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return fallback;
    return value;
}

} // namespace conversion
