#include "tracking/wire_numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace wire {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text between the blanks, as [*begin, *end), with a leading sign taken
// off into *negative. False for no text at all.
bool unsignedPart(const char *text, int length, const char **begin, const char **end, bool *negative)
{
    if (!text || length <= 0)
        return false;
    *begin = text;
    *end = text + length;
    while (*begin < *end && isBlank(**begin))
        ++*begin;
    while (*end > *begin && isBlank(*(*end - 1)))
        --*end;
    *negative = false;
    if (*begin < *end && (**begin == '+' || **begin == '-')) {
        *negative = **begin == '-';
        ++*begin;
    }
    return true;
}

} // namespace

bool parseInteger(const char *text, int length, long long *value)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    bool negative = false;
    if (!unsignedPart(text, length, &begin, &end, &negative))
        return false;
    if (begin == end)
        return false;
    for (const char *p = begin; p < end; ++p) {
        if (!isDigit(*p))
            return false;
    }
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(begin, end, magnitude);
    if (result.ec != std::errc() || result.ptr != end || magnitude > static_cast<unsigned long long>(LLONG_MAX))
        return false;
    *value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

bool parseDecimal(const char *text, int length, float *value)
{
    const char *begin = nullptr;
    const char *end = nullptr;
    bool negative = false;
    if (!unsignedPart(text, length, &begin, &end, &negative))
        return false;
    int digits = 0;
    int points = 0;
    for (const char *p = begin; p < end; ++p) {
        if (isDigit(*p))
            ++digits;
        else if (*p == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    if (digits == 0)
        return false;
    float magnitude = 0;
    const auto result = std::from_chars(begin, end, magnitude, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    *value = negative ? -magnitude : magnitude;
    return true;
}

long long truncateToLongLong(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^62 keeps every conversion inside the range of long long.
    constexpr double kLimit = 4611686018427387904.0;
    if (value >= kLimit)
        return static_cast<long long>(kLimit);
    if (value <= -kLimit)
        return -static_cast<long long>(kLimit);
    return static_cast<long long>(value);
}

int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace wire
