#include "sim_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace simfmt {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int padInto(char *dst, int width, const char *text, int length)
{
    int pad = width > length ? width - length : 0;
    std::memset(dst, ' ', static_cast<size_t>(pad));
    std::memcpy(dst + pad, text, static_cast<size_t>(length));
    return pad + length;
}

} // namespace

int writeFixed(char *dst, int width, double v, int decimals)
{
    char buf[352];
    if (!std::isfinite(v))
        v = 0.0;
    // Keep a negative zero from printing as "-0.00".
    if (v == 0.0)
        v = 0.0;
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    int length = res.ec == std::errc() ? static_cast<int>(res.ptr - buf) : 0;
    // "-0.00" from a tiny negative value: printf keeps that sign too, but
    // on the wire it only confuses a reader, so drop it.
    if (length > 1 && buf[0] == '-') {
        bool allZero = true;
        for (int i = 1; i < length; ++i)
            if (buf[i] != '0' && buf[i] != '.')
                allZero = false;
        if (allZero) {
            std::memmove(buf, buf + 1, static_cast<size_t>(length - 1));
            --length;
        }
    }
    return padInto(dst, width, buf, length);
}

int writeInt(char *dst, int width, long long v, bool zeroPad)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    int length = static_cast<int>(res.ptr - buf);
    if (!zeroPad || length >= width)
        return padInto(dst, width, buf, length);
    int sign = v < 0 ? 1 : 0;
    int zeros = width - length;
    if (sign)
        dst[0] = '-';
    std::memset(dst + sign, '0', static_cast<size_t>(zeros));
    std::memcpy(dst + sign + zeros, buf + sign, static_cast<size_t>(length - sign));
    return width;
}

void appendFixed(QByteArray &out, double v, int width, int decimals)
{
    char buf[400];
    int n = writeFixed(buf, width > 360 ? 360 : width, v, decimals > 30 ? 30 : decimals);
    out.append(buf, n);
}

void appendInt(QByteArray &out, long long v, int width, bool zeroPad)
{
    char buf[64];
    int n = writeInt(buf, width > 60 ? 60 : width, v, zeroPad);
    out.append(buf, n);
}

QByteArray fixedMaxPrecision(double v, int width)
{
    if (!std::isfinite(v) || v < 0.0 || width < 1 || width > 30)
        return {};
    char buf[400];
    for (int decimals = width - 2; decimals >= 0; --decimals) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        if (res.ec != std::errc())
            return {};
        int length = static_cast<int>(res.ptr - buf);
        if (length == width)
            return QByteArray(buf, length);
        if (decimals == 0 && length < width) {
            // Too few digits even without decimals: cannot happen for
            // width >= 2, but keep the field width exact.
            return QByteArray(width - length, ' ') + QByteArray(buf, length);
        }
    }
    return {};
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parseNumber(std::string_view text, double &out)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would take "inf" and "nan"; neither is a value here.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return false;
    double value = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value))
        return false;
    out = negative ? -value : value;
    return true;
}

bool parseInt(std::string_view text, long long &out)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return false;
    long long value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = negative ? -value : value;
    return true;
}

double numberOrZero(std::string_view text)
{
    double v = 0.0;
    return parseNumber(text, v) ? v : 0.0;
}

} // namespace simfmt
