#pragma once

#include <cstdint>

// Strict, locale-free readers of the fixed-position numeric fields the
// services send. A field is usable when, with leading and trailing blanks
// dropped, it is an optionally signed decimal number; anything else (empty,
// inner blanks, exponents, "nan", binary bytes) is refused.
namespace wire {

bool parseInteger(const char *text, int length, long long *value);
bool parseDecimal(const char *text, int length, float *value);

// Truncation toward zero that never invokes undefined behaviour: NaN gives 0,
// values beyond the target range are clamped.
long long truncateToLongLong(double value);
int truncateToInt(double value);

} // namespace wire
