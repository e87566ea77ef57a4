#pragma once

#include <QByteArray>
#include <QString>

// Reading numbers back from main-window labels and telemetry text. All of it
// is independent of the process locale.
namespace flight {

// A label holds a number when its whole text (surrounding blanks allowed) is a
// finite decimal number; placeholders such as "/////" or "-------------" are not.
bool labelNumber(const QString &text, double &value);
// The label's number, or 0 when it holds none.
double labelNumberOr0(const QString &text);
// Integer conversion of a label: "37.5" or "abc" give 0.
int labelInt(const QString &text);

// The number that starts the text, read as the C library's atof would: blanks
// and a sign are allowed before it, anything after it is ignored, no number
// gives 0. Infinities, NaN and values out of single-precision range count as
// no number, so telemetry garbage can never put a non-finite value into the
// conversions or the meteo points.
double leadingNumber(const char *begin, const char *end);
inline double leadingNumber(const QByteArray &text)
{
    return leadingNumber(text.constData(), text.constData() + text.size());
}

} // namespace flight
