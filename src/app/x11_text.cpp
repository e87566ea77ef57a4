#include "app/x11_text.h"

#include <QTextCodec>

namespace x11text {

namespace {

// Right halves of ISO 8859 that compound text designates with ESC - F.
const char *rightHalfCodec(char final)
{
    switch (final) {
    case 'A': return "ISO-8859-1";
    case 'B': return "ISO-8859-2";
    case 'C': return "ISO-8859-3";
    case 'D': return "ISO-8859-4";
    case 'F': return "ISO-8859-7";
    case 'G': return "ISO-8859-6";
    case 'H': return "ISO-8859-8";
    case 'L': return "ISO-8859-5";
    case 'M': return "ISO-8859-9";
    case 'V': return "ISO-8859-10";
    case 'b': return "ISO-8859-15";
    default: return nullptr;
    }
}

QString decodeCompoundText(const QByteArray &bytes, bool *ok)
{
    QString text;
    QTextCodec *right = QTextCodec::codecForName("ISO-8859-1");
    bool rightKnown = true;
    bool utf8Segment = false;
    QByteArray utf8;
    const int n = bytes.size();
    for (int i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (utf8Segment) {
            // ESC % @ ends the UTF-8 segment (ESC % G ... ESC % @).
            if (c == '\x1b' && i + 2 < n && bytes.at(i + 1) == '%' && bytes.at(i + 2) == '@') {
                text += QString::fromUtf8(utf8);
                utf8.clear();
                utf8Segment = false;
                i += 2;
            } else {
                utf8 += c;
            }
            continue;
        }
        if (c == '\x1b') {
            if (i + 2 < n && bytes.at(i + 1) == '%' && bytes.at(i + 2) == 'G') {
                utf8Segment = true;
                i += 2;
            } else if (i + 2 < n && bytes.at(i + 1) == '-') {
                const char *codec = rightHalfCodec(bytes.at(i + 2));
                right = codec ? QTextCodec::codecForName(codec) : nullptr;
                rightKnown = right != nullptr;
                if (!rightKnown && ok)
                    *ok = false;
                i += 2;
            } else if (i + 2 < n && bytes.at(i + 1) == '(' && bytes.at(i + 2) == 'B') {
                i += 2; // ASCII into the left half: already there
            } else {
                // Any other designation (multi-byte sets, left halves): skip
                // the sequence; the bytes it governs are not decoded.
                if (ok)
                    *ok = false;
                int j = i + 1;
                while (j < n && (bytes.at(j) & 0xf0) == 0x20)
                    ++j;
                i = j; // the final byte
                rightKnown = false;
                right = nullptr;
            }
            continue;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            text += QLatin1Char(c);
        } else if (rightKnown && right) {
            text += right->toUnicode(&c, 1);
        } else if (ok) {
            *ok = false;
        }
    }
    if (utf8Segment)
        text += QString::fromUtf8(utf8);
    return text;
}

} // namespace

QString decode(const QByteArray &bytes, Encoding encoding, bool *ok)
{
    if (ok)
        *ok = true;
    switch (encoding) {
    case Encoding::String:
        return QString::fromLatin1(bytes);
    case Encoding::Utf8String:
        return QString::fromUtf8(bytes);
    case Encoding::CompoundText:
        return decodeCompoundText(bytes, ok);
    case Encoding::Unknown:
        break;
    }
    if (ok)
        *ok = false;
    return QString();
}

Encoding encodingNamed(const QByteArray &typeName)
{
    if (typeName == "STRING")
        return Encoding::String;
    if (typeName == "UTF8_STRING")
        return Encoding::Utf8String;
    if (typeName == "COMPOUND_TEXT")
        return Encoding::CompoundText;
    return Encoding::Unknown;
}

} // namespace x11text
