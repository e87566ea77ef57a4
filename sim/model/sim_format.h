#pragma once
// Locale-independent number text for the wire and the truth log. The
// simulator runs inside a QCoreApplication, which switches the C library to
// the user's locale, so printf-family conversions could write a decimal
// comma; these helpers never do.

#include <cstddef>
#include <string_view>

#include <QByteArray>

namespace simfmt {

// Writes v with `decimals` decimals, right-aligned and space-padded to
// `width`; a wider number is written whole (as printf would). Returns the
// number of characters written; dst must hold max(width, 32) characters.
int writeFixed(char *dst, int width, double v, int decimals);

// Integer right-aligned in `width`, padded with spaces or with zeros (after
// the sign) when zeroPad is set. Same contract as writeFixed.
int writeInt(char *dst, int width, long long v, bool zeroPad = false);

void appendFixed(QByteArray &out, double v, int width, int decimals);
void appendInt(QByteArray &out, long long v, int width = 0, bool zeroPad = false);

// The fixed-point text of v in exactly `width` characters with as many
// decimals as fit (at least none). Empty when v is negative, not finite or
// too large for the width.
QByteArray fixedMaxPrecision(double v, int width);

// Whole-text decimal number: ASCII blanks around it are dropped, a leading
// sign is allowed, an exponent too. False for anything else (empty, trailing
// garbage, not finite).
bool parseNumber(std::string_view text, double &out);

// Whole-text base-10 integer with optional blanks and sign.
bool parseInt(std::string_view text, long long &out);

// The number the station reads from a value text: the number, or 0 when the
// text is not one.
double numberOrZero(std::string_view text);

std::string_view trimmed(std::string_view text);

} // namespace simfmt
