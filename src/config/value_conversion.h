#pragma once

#include <QString>

// Conversions of settings and catalogue text into numbers, independent of the
// process locale.
namespace conversion {

// settings.xml: base-10 integer; anything unparsable gives 0.
int xmlInt(const QString &text);
// settings.xml: decimal number; anything unparsable gives 0.
double xmlDouble(const QString &text);
// settings.xml: true exactly when the text is "1".
inline bool xmlBool(const QString &text) { return text == QLatin1String("1"); }

// sondes.ini integers: every non-digit is removed, then the rest is read as a
// C integer literal (a leading 0 makes it octal). Nothing left: `fallback`.
int catalogueInt(const QString &text, int fallback);
// sondes.ini reals: the number that starts the value, or `fallback`.
double catalogueReal(const QString &text, double fallback);

} // namespace conversion
