#pragma once

// The form of a WIGOS station identifier, "series-issuer-issue-local"
// (Manual on WIGOS, WMO-No. 1160, attachment 2.1): series 0; issuer and
// issue number 0...65534, written without leading zeros so that a station
// has one spelling; a local identifier of 1...16 letters and digits.
// Header-only, so that the server's configuration checks it without
// linking the WIS2 library.

#include <QRegularExpression>
#include <QString>

namespace wexa_server {

inline bool isWigosStationIdForm(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^0-(0|[1-9][0-9]{0,4})-(0|[1-9][0-9]{0,4})-([0-9A-Za-z]{1,16})$"));
    const auto m = form.match(text);
    return m.hasMatch() && m.captured(1).toInt() <= 65534 && m.captured(2).toInt() <= 65534;
}

} // namespace wexa_server
