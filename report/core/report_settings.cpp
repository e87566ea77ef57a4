#include "report_settings.h"

#include <QFile>
#include <QHash>
#include <QList>

namespace report {

QString reportSettingsPath(const QString &programDirectory)
{
    const QString env = qEnvironmentVariable("WEXA_REPORT_SETTINGS");
    if (!env.isEmpty())
        return env;
    return programDirectory + QStringLiteral("/telegramm.ini");
}

namespace {

bool validHeading(const QString &h)
{
    // TTAAii: four letters and two digits.
    if (h.size() != 6)
        return false;
    for (int i = 0; i < 4; ++i)
        if (h[i] < QLatin1Char('A') || h[i] > QLatin1Char('Z'))
            return false;
    return h[4].isDigit() && h[5].isDigit();
}

} // namespace

ReportSettings parseReportSettings(const QByteArray &bytes, QStringList &notes)
{
    ReportSettings s;
    QString section;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
            continue;
        }
        if (section.compare(QLatin1String("Report"), Qt::CaseInsensitive) != 0)
            continue;
        const int eq = line.indexOf('=');
        if (eq <= 0) {
            notes << QStringLiteral("settings line %1: no \"=\"").arg(n + 1);
            continue;
        }
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        auto integer = [&](int &out, int lo, int hi) {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (ok && v >= lo && v <= hi)
                out = v;
            else
                notes << QStringLiteral("settings: %1 = \"%2\" is not a number from %3 to %4").arg(key, value).arg(lo).arg(hi);
        };
        auto heading = [&](QString &out) {
            const QString h = value.toUpper();
            if (validHeading(h))
                out = h;
            else
                notes << QStringLiteral("settings: %1 = \"%2\" is not a heading TTAAii").arg(key, value);
        };
        const QString k = key.toLower();
        if (k == QLatin1String("originatingcentre"))
            integer(s.originatingCentre, 0, 65534);
        else if (k == QLatin1String("originatingsubcentre"))
            integer(s.originatingSubCentre, 0, 65534);
        else if (k == QLatin1String("cccc")) {
            const QString c = value.toUpper();
            bool letters = c.size() == 4;
            for (QChar ch : c)
                letters = letters && ch >= QLatin1Char('A') && ch <= QLatin1Char('Z');
            if (letters)
                s.cccc = c;
            else
                notes << QStringLiteral("settings: CCCC = \"%1\" is not four letters").arg(value);
        } else if (k == QLatin1String("headingparta"))
            heading(s.headingA);
        else if (k == QLatin1String("headingpartb"))
            heading(s.headingB);
        else if (k == QLatin1String("headingpartc"))
            heading(s.headingC);
        else if (k == QLatin1String("headingpartd"))
            heading(s.headingD);
        else if (k == QLatin1String("headingbufr"))
            heading(s.headingBufr);
        else if (k == QLatin1String("solarcorrection"))
            integer(s.solarCorrection, 0, 9);
        else if (k == QLatin1String("trackingtechnique"))
            integer(s.trackingTechnique, 0, 99);
        else if (k == QLatin1String("measuringequipment"))
            integer(s.measuringEquipment, 0, 14);
        else if (k == QLatin1String("heightcalculation"))
            integer(s.heightCalculation, 0, 14);
        else
            notes << QStringLiteral("settings: unknown key %1").arg(key);
    }
    return s;
}

ReportSettings loadReportSettings(const QString &path, QStringList &notes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        notes << QStringLiteral("%1: no settings file; the originating centre, the headings and the radiation correction are missing").arg(path);
        return {};
    }
    return parseReportSettings(f.readAll(), notes);
}

} // namespace report
