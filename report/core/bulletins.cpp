#include "bulletins.h"

#include <QDate>
#include <QTime>

namespace report {

QString headingTime(const QDateTime &nominalUtc)
{
    return nominalUtc.toString(QStringLiteral("ddHHmm"));
}

QByteArray gtsBulletin(const QString &ttaaii, const QString &cccc, const QDateTime &nominalUtc, const QByteArray &text,
                       bool binary, int sequenceNumber)
{
    QByteArray b;
    b += '\x01';
    b += "\r\r\n";
    b += QByteArray::number(sequenceNumber % 1000).rightJustified(3, '0');
    b += "\r\r\n";
    b += (ttaaii + QLatin1Char(' ') + cccc + QLatin1Char(' ') + headingTime(nominalUtc)).toLatin1();
    b += "\r\r\n";
    if (binary) {
        b += text;
    } else {
        QByteArray t = text;
        while (t.endsWith('\n'))
            t.chop(1);
        t.replace("\n", "\r\r\n");
        b += t;
    }
    b += "\r\r\n";
    b += '\x03';
    return b;
}

QString wmoFileName(const QString &ttaaii, const QString &cccc, const QDateTime &nominalUtc, const QString &type)
{
    return QStringLiteral("A_%1%2%3_C_%2_%4.%5")
        .arg(ttaaii, cccc, headingTime(nominalUtc), nominalUtc.toString(QStringLiteral("yyyyMMddHHmmss")), type);
}

} // namespace report
