#pragma once

#include <QByteArray>
#include <QString>

// Window titles as X keeps them. A client sets _NET_WM_NAME (UTF-8) and
// WM_NAME, whose bytes mean what its property type says: STRING is
// ISO 8859-1, UTF8_STRING is UTF-8, COMPOUND_TEXT is ISO 2022 text (ASCII
// and ISO 8859-1 by default, other 8859 right halves and UTF-8 segments
// designated by escape sequences). Decoding follows the type alone, never
// the current locale.
namespace x11text {

enum class Encoding { String, Utf8String, CompoundText, Unknown };

// Decodes `bytes` of a text property of the given type. For compound text
// with a designation this decoder does not know, `ok` (when given) is set to
// false and the undecodable segment is left out.
QString decode(const QByteArray &bytes, Encoding encoding, bool *ok = nullptr);

// The encoding named by a property type atom's name ("STRING", ...).
Encoding encodingNamed(const QByteArray &typeName);

} // namespace x11text
