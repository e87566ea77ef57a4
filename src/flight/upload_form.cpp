#include "flight/upload_form.h"

#include <array>

namespace {

constexpr int kHttpDefaultPort = 80;

// For every byte: whether it goes into the body as it is. Letters, digits,
// "-._~" and the query characters "!$'()*,;:@/?" stay; "+" does not, because
// a form decoder reads a bare "+" as a space.
constexpr std::array<bool, 256> makeKeptTable()
{
    std::array<bool, 256> kept{};
    for (int c = 'A'; c <= 'Z'; ++c)
        kept[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        kept[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        kept[c] = true;
    for (const char c : "-._~!$'()*,;:@/?")
        if (c)
            kept[static_cast<unsigned char>(c)] = true;
    return kept;
}
constexpr std::array<bool, 256> kKept = makeKeptTable();
constexpr char kHex[] = "0123456789ABCDEF";

inline char *putEscaped(char *out, unsigned char c)
{
    *out++ = '%';
    *out++ = kHex[c >> 4];
    *out++ = kHex[c & 0x0F];
    return out;
}

// Appends `text` encoded to `body`, in one pass over its UTF-16 units: ASCII
// through the table, everything else as the %XX of its UTF-8 bytes (a lone
// surrogate as U+FFFD, as QString::toUtf8 writes it).
void appendEncoded(QByteArray &body, const QString &text)
{
    const int start = body.size();
    const int units = text.size();
    // Worst case 9 bytes per unit (a BMP character of three UTF-8 bytes).
    // The common case is ASCII, at most 3; grow only when it is not enough.
    int capacity = start + units * 3;
    body.resize(capacity);
    char *base = body.data();
    char *out = base + start;
    const QChar *in = text.constData();
    const QChar *end = in + units;
    while (in < end) {
        const char16_t u = in->unicode();
        if (u < 0x80) {
            if (capacity - int(out - base) < 3) {
                const int used = int(out - base);
                capacity = used + 3 + int(end - in) * 3;
                body.resize(capacity);
                base = body.data();
                out = base + used;
            }
            if (kKept[u])
                *out++ = static_cast<char>(u);
            else
                out = putEscaped(out, static_cast<unsigned char>(u));
            ++in;
            continue;
        }
        // Room for one four-byte sequence and the rest as ASCII.
        if (capacity - int(out - base) < 12) {
            const int used = int(out - base);
            capacity = used + 12 + int(end - in) * 9;
            body.resize(capacity);
            base = body.data();
            out = base + used;
        }
        char32_t cp = u;
        ++in;
        if (QChar::isHighSurrogate(u)) {
            if (in < end && in->isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(u, in->unicode());
                ++in;
            } else {
                cp = 0xFFFD;
            }
        } else if (QChar::isLowSurrogate(u)) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            out = putEscaped(out, static_cast<unsigned char>(0xC0 | (cp >> 6)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out = putEscaped(out, static_cast<unsigned char>(0xE0 | (cp >> 12)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            out = putEscaped(out, static_cast<unsigned char>(0xF0 | (cp >> 18)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            out = putEscaped(out, static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
    body.resize(int(out - base));
}

} // namespace

QUrl dataServerUrl(const QString &server, int port, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    const QString host = server.trimmed();
    url.setHost(host.isEmpty() ? StationValues::defaultNettelemetryServer() : host);
    if (port > 0 && port <= 65535 && port != kHttpDefaultPort)
        url.setPort(port);
    url.setPath(path);
    return url;
}

QMap<QString, QString> uploadForm(const QString &content, const StationRecord &station)
{
    QMap<QString, QString> form;
    form.insert(QStringLiteral("content"), content);
    form.insert(QStringLiteral("fname"), station.index);
    form.insert(QStringLiteral("station_hgt"), station.altitude);
    form.insert(QStringLiteral("station_lat"), station.latitude);
    form.insert(QStringLiteral("station_lon"), station.longitude);
    return form;
}

QByteArray encodeFormComponent(const QString &text)
{
    QByteArray encoded;
    appendEncoded(encoded, text);
    return encoded;
}

QByteArray encodeUploadForm(const QMap<QString, QString> &form)
{
    QByteArray body;
    int expected = 0;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        expected += it.key().size() + it.value().size() + 2;
    body.reserve(expected * 3 + 16);
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        if (!body.isEmpty())
            body.append('&');
        appendEncoded(body, it.key());
        body.append('=');
        appendEncoded(body, it.value());
    }
    return body;
}
