#pragma once

#include <QByteArray>

// printf-style formatting that always uses the C locale, whatever locale the
// process runs in: every number that goes on a wire, into a file or into the
// log is written with a decimal point.
QByteArray cFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
