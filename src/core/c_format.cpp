#include "core/c_format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {
locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
} // namespace

QByteArray cFormat(const char *format, ...)
{
    const locale_t previous = uselocale(cLocale());
    char stackBuffer[256];
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    QByteArray result;
    if (needed < 0) {
        result = QByteArray();
    } else if (static_cast<size_t>(needed) < sizeof stackBuffer) {
        result = QByteArray(stackBuffer, needed);
    } else {
        result.resize(needed);
        va_start(args, format);
        std::vsnprintf(result.data(), static_cast<size_t>(needed) + 1, format, args);
        va_end(args);
    }
    uselocale(previous);
    return result;
}
