#pragma once

// The form of a WIGOS station identifier, "series-issuer-issue-local"
// (Manual on WIGOS, WMO-No. 1160, attachment 2.1): series 0, the only one
// defined; issuer of identifier and issue number 0...65534, written without
// leading zeros so that a station has one spelling; a local identifier of
// 1...16 letters and digits. One rule for the station's setting, the
// report's BUFR and the data server's station list.
// Header-only: the data server's WIS2 library checks it without linking
// anything else of the station.

#include <QRegularExpression>
#include <QString>

namespace wigos {

struct StationId
{
    int series = 0;
    int issuer = 0;
    int issue = 0;
    QString local;
};

// How the form is shown to an operator in a journal line.
inline QString stationIdFormText()
{
    return QStringLiteral("0-issuer-issue-local (issuer and issue number 0-65534, "
                          "local identifier 1-16 letters or digits)");
}

// The parts of `text`, or false when it is not of the form.
inline bool parseStationId(const QString &text, StationId *out = nullptr)
{
    static const QRegularExpression form(QStringLiteral(
        "^(0)-(0|[1-9][0-9]{0,4})-(0|[1-9][0-9]{0,4})-([0-9A-Za-z]{1,16})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int issuer = m.captured(2).toInt();
    const int issue = m.captured(3).toInt();
    if (issuer > 65534 || issue > 65534)
        return false;
    if (out) {
        out->series = 0;
        out->issuer = issuer;
        out->issue = issue;
        out->local = m.captured(4);
    }
    return true;
}

inline bool isStationIdForm(const QString &text)
{
    return parseStationId(text);
}

} // namespace wigos
