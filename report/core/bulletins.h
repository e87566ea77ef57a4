#pragma once

// Messages as the Global Telecommunication System carries them: a
// bulletin is the starting line, the abbreviated heading TTAAii CCCC
// YYGGgg, the text and the end signal (WMO-No. 386, Manual on the GTS,
// Part II, 2.3); a file for a message switch is named by the WMO file-naming
// convention (Attachment II-15).

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace report {

// YYGGgg of the heading: day, hour and minute of the nominal time.
QString headingTime(const QDateTime &nominalUtc);

// SOH CR CR LF nnn CR CR LF TTAAii CCCC YYGGgg CR CR LF text CR CR LF ETX;
// the text's line ends become CR CR LF (alphanumeric text), a binary text
// (BUFR) is carried as it is.
QByteArray gtsBulletin(const QString &ttaaii, const QString &cccc, const QDateTime &nominalUtc, const QByteArray &text,
                       bool binary, int sequenceNumber);

// A_TTAAiiCCCCYYGGgg_C_CCCC_yyyyMMddhhmmss.type: product identifier of
// the abbreviated heading (pflag A), originator CCCC (oflag C), the
// nominal time.
QString wmoFileName(const QString &ttaaii, const QString &cccc, const QDateTime &nominalUtc, const QString &type);

} // namespace report
