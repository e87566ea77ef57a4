#include "upload_text.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace wexa_server {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool percentDecode(const char *p, qint64 n, QByteArray &out)
{
    out.clear();
    out.reserve(int(n));
    for (qint64 i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%') {
            if (i + 2 >= n) // fewer than two digits left
                return false;
            const int hi = hexValue(p[i + 1]), lo = hexValue(p[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out.append(char(hi * 16 + lo));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return true;
}

} // namespace

bool decodeUploadForm(const QByteArray &body, UploadForm &form, QString &error)
{
    form = UploadForm();
    bool seen[5] = {false, false, false, false, false};
    static const char *const names[5] = {"content", "fname", "station_hgt", "station_lat", "station_lon"};
    const char *data = body.constData();
    const qint64 size = body.size();
    qint64 start = 0;
    QByteArray key, value;
    while (start <= size) {
        const char *amp = static_cast<const char *>(std::memchr(data + start, '&', size_t(size - start)));
        const qint64 end = amp ? amp - data : size;
        if (end > start) {
            const char *eq = static_cast<const char *>(std::memchr(data + start, '=', size_t(end - start)));
            const qint64 keyEnd = eq ? eq - data : end;
            if (!percentDecode(data + start, keyEnd - start, key)) {
                error = QStringLiteral("malformed percent escape in a key");
                return false;
            }
            int which = -1;
            for (int i = 0; i < 5; ++i)
                if (key == names[i])
                    which = i;
            if (which >= 0) {
                if (seen[which]) {
                    error = QStringLiteral("field %1 given twice").arg(QLatin1String(names[which]));
                    return false;
                }
                seen[which] = true;
                const qint64 valueStart = eq ? keyEnd + 1 : end;
                if (!percentDecode(data + valueStart, end - valueStart, value)) {
                    error = QStringLiteral("malformed percent escape in %1").arg(QLatin1String(names[which]));
                    return false;
                }
                if (which == 0) {
                    form.content = value;
                } else {
                    if (value.size() > 64) {
                        error = QStringLiteral("%1 is too long").arg(QLatin1String(names[which]));
                        return false;
                    }
                    const QString text = QString::fromUtf8(value);
                    switch (which) {
                    case 1: form.fname = text.trimmed(); break;
                    case 2: form.stationHgt = text; break;
                    case 3: form.stationLat = text; break;
                    case 4: form.stationLon = text; break;
                    }
                }
            }
            // Other fields are ignored: a newer station may send more.
        }
        if (!amp)
            break;
        start = end + 1;
    }
    for (int i = 0; i < 2; ++i)
        if (!seen[i]) {
            error = QStringLiteral("field %1 missing").arg(QLatin1String(names[i]));
            return false;
        }
    static const QRegularExpression indexPattern(QStringLiteral("^[0-9A-Za-z_-]{1,32}$"));
    if (!indexPattern.match(form.fname).hasMatch()) {
        error = QStringLiteral("fname is not a station index");
        return false;
    }
    return true;
}

uint64_t fnv1a64(const char *data, qint64 size, uint64_t state)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qint64 i = 0; i < size; ++i) {
        state ^= p[i];
        state *= 1099511628211ULL;
    }
    return state;
}

UploadDecision decideUpload(const std::optional<StoredRun> &run, const QByteArray &text)
{
    UploadDecision d;
    const qint64 size = text.size();
    // The end of the last whole line.
    qint64 to = size;
    while (to > 0 && text[int(to - 1)] != '\n')
        --to;
    if (run && run->length <= to) {
        const uint64_t prefix = fnv1a64(text.constData(), run->length);
        if (prefix == run->hash) {
            d.from = run->length;
            d.to = to;
            d.hash = fnv1a64(text.constData() + run->length, to - run->length, prefix);
            d.verdict = to > run->length ? UploadVerdict::Extends : UploadVerdict::Unchanged;
            return d;
        }
    }
    // Shorter, or a different beginning: a station's text never shrinks
    // or changes within a program run, so this is a new run.
    if (to == 0)
        return d; // nothing whole yet
    d.verdict = UploadVerdict::NewRun;
    d.from = 0;
    d.to = to;
    d.hash = fnv1a64(text.constData(), to);
    return d;
}

namespace {

// Splits one line at tabs into at most `n` numbers; true when exactly n.
bool readColumns(const char *p, const char *end, double *out, int n, int *decimalsOfFirst)
{
    int count = 0;
    const char *cell = p;
    while (cell <= end && count < n + 1) {
        const char *tab = static_cast<const char *>(std::memchr(cell, '\t', size_t(end - cell)));
        const char *cellEnd = tab ? tab : end;
        if (cellEnd == cell || cellEnd - cell > 31)
            return false;
        if (count >= n)
            return false;
        char buf[32];
        std::memcpy(buf, cell, size_t(cellEnd - cell));
        buf[cellEnd - cell] = 0;
        // Only the C-locale number forms the station writes.
        for (const char *c = buf; *c; ++c)
            if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '-'))
                return false;
        char *stop = nullptr;
        errno = 0;
        const double v = std::strtod(buf, &stop); // digits, "." and "-" only: locale plays no part
        if (*stop != 0 || errno == ERANGE)
            return false;
        if (count == 0 && decimalsOfFirst) {
            const char *dot = std::strchr(buf, '.');
            *decimalsOfFirst = dot ? int(std::strlen(dot + 1)) : 0;
        }
        out[count++] = v;
        if (!tab)
            break;
        cell = tab + 1;
    }
    return count == n;
}

template <typename F>
void forEachLine(const QByteArray &text, qint64 from, qint64 to, F f)
{
    const char *p = text.constData() + from;
    const char *end = text.constData() + to;
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        const char *e = lineEnd;
        if (e > p && e[-1] == '\r')
            --e;
        f(p, e);
        p = lineEnd + 1;
    }
}

} // namespace

QVector<CoordLine> parseCoordLines(const QByteArray &text, qint64 from, qint64 to, int *skipped)
{
    QVector<CoordLine> lines;
    int bad = 0;
    forEachLine(text, from, to, [&](const char *p, const char *e) {
        double v[4];
        int decimals = 0;
        if (!readColumns(p, e, v, 4, &decimals)) {
            ++bad;
            return;
        }
        CoordLine line{v[0], v[1], v[2], v[3], decimals == 2 && v[0] == 0.0};
        lines.append(line);
    });
    if (skipped)
        *skipped = bad;
    return lines;
}

QVector<MeteoLine> parseMeteoLines(const QByteArray &text, qint64 from, qint64 to, int *skipped)
{
    QVector<MeteoLine> lines;
    int bad = 0;
    forEachLine(text, from, to, [&](const char *p, const char *e) {
        double v[3];
        int decimals = 0;
        if (!readColumns(p, e, v, 3, &decimals)) {
            ++bad;
            return;
        }
        lines.append(MeteoLine{v[0], v[1], v[2], decimals == 2 && v[0] == 0.0});
    });
    if (skipped)
        *skipped = bad;
    return lines;
}

} // namespace wexa_server
