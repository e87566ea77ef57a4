#include "temp_coder.h"

#include "physics.h"

#include <QStringList>
#include <cmath>

namespace report {

namespace {
QString digits(long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Rounding half away from zero that takes a value carried at the BUFR
// message's precision (0.1 gpm, 0.1 m/s, 0.01 K) the same way whether it
// comes from the sounding or from the decoded message: a representation
// error of 1e-9 does not move a value across the half.
long roundHalf(double v)
{
    return v < 0 ? -static_cast<long>(std::floor(-v + 0.5 + 1e-9)) : static_cast<long>(std::floor(v + 0.5 + 1e-9));
}
} // namespace

QString temperatureCode(double celsius)
{
    if (isMissing(celsius))
        return QStringLiteral("///");
    long tenths = roundHalf(std::fabs(celsius) * 10);
    const bool negative = celsius < 0 && tenths != 0;
    // Even tenths for 0 and above, odd below 0: a rounded value of the wrong
    // parity moves one tenth towards the measured value.
    if ((tenths % 2 == 1) != negative) {
        const double exact = std::fabs(celsius) * 10;
        // (the margin keeps a value decoded from BUFR, a hair off its
        // hundredths, on the same side)
        tenths = exact + 1e-6 >= tenths ? tenths + 1 : tenths - 1;
        if (tenths < 0)
            tenths = 1;
    }
    if (tenths > 999)
        return QStringLiteral("///");
    return digits(tenths, 3);
}

QString dewPointDepressionCode(double depression)
{
    if (isMissing(depression))
        return QStringLiteral("//");
    if (depression < 0)
        depression = 0;
    const long tenths = roundHalf(depression * 10);
    if (tenths <= 50)
        return digits(tenths, 2);
    // From 6 °C on, whole degrees plus 50; 51–55 are not used, so 5.1–5.4
    // stay 50 and 5.5–5.9 become 56.
    long whole = roundHalf(depression);
    if (whole <= 5)
        return QStringLiteral("50");
    if (whole > 49)
        whole = 49;
    return digits(whole + 50, 2);
}

QString windCode(double direction, double speed)
{
    if (isMissing(direction) || isMissing(speed))
        return QStringLiteral("/////");
    // A direction outside the compass or a speed that no group can carry
    // (200 m/s and over, or below zero) is not a wind the message can say:
    // reported as missing rather than rounded into some other number.
    if (!(direction >= 0 && direction <= 360) || !(speed >= 0 && speed < 199.5))
        return QStringLiteral("/////");
    long ff = roundHalf(speed);
    if (ff == 0)
        return QStringLiteral("00000");
    long ddd = std::lround(direction / 5.0) * 5;
    ddd %= 360;
    if (ddd == 0)
        ddd = 360;
    if (ff >= 100) {
        ddd += 500;
        ff -= 100;
    }
    if (ff > 99)
        return QStringLiteral("/////");
    return digits(ddd, 3) + digits(ff, 2);
}

QString standardHeightCode(double pressure, double z)
{
    if (isMissing(z))
        return QStringLiteral("///");
    const long p = std::lround(pressure);
    if (p == 1000) {
        const long h = roundHalf(z);
        return digits(h < 0 ? 500 + std::labs(h) : h % 1000, 3);
    }
    if (p >= 700)
        return digits(roundHalf(z) % 1000, 3); // metres
    return digits(roundHalf(z / 10.0) % 1000, 3); // decametres
}

QString pressureCode(double hPa, bool tenths)
{
    if (isMissing(hPa))
        return QStringLiteral("///");
    if (tenths)
        return digits(roundHalf(hPa * 10) % 1000, 3);
    return digits(roundHalf(hPa) % 1000, 3);
}

QString temperatureDewPointGroup(double t, double td)
{
    if (isMissing(t))
        return QStringLiteral("/////");
    return temperatureCode(t) + dewPointDepressionCode(isMissing(td) ? kMissing : t - td);
}

QString dayHourPart(const QDateTime &launchUtc)
{
    QDateTime nominal = launchUtc.addSecs(30 * 60);
    return digits(nominal.date().day(), 2) + digits(nominal.time().hour(), 2);
}

QString TempReport::text() const
{
    QStringList parts;
    for (const QString *p : {&partA, &partB, &partC, &partD})
        if (!p->isEmpty())
            parts << *p;
    return parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n");
}

namespace {

QString levelIndicator(double p)
{
    const long l = std::lround(p);
    switch (l) {
    case 1000: return QStringLiteral("00");
    case 925: return QStringLiteral("92");
    default: return digits(l >= 100 ? l / 10 % 100 : l, 2);
    }
}

bool hasWind(const Level &l) { return !isMissing(l.windSpeed) && !isMissing(l.windDirection); }

// The highest level of a part that has a wind (none under the ground).
const Level *lastWindLevel(const std::vector<const Level *> &levels)
{
    const Level *last = nullptr;
    for (const Level *l : levels)
        if (!l->belowGround && hasWind(*l))
            last = l;
    return last;
}

// Id: the hundreds (lower part) or tens (upper part) digit of the last
// standard surface with a wind.
QString windIndicator(const Level *lastWind, bool upper)
{
    if (!lastWind)
        return QStringLiteral("/");
    const long p = std::lround(lastWind->pressure);
    return QString::number(upper ? p / 10 % 10 : p / 100 % 10);
}

QString shearGroup(const MaxWind &m)
{
    if (isMissing(m.shearBelow) && isMissing(m.shearAbove))
        return {};
    auto two = [](double v) { return isMissing(v) ? QStringLiteral("//") : digits(std::min(99L, std::lround(v)), 2); };
    return QStringLiteral("4") + two(m.shearBelow) + two(m.shearAbove);
}

// Section for tropopauses or maximum winds of one part; "88999"/"77999" when none.
QStringList tropopauseSection(const std::vector<Level> &tropos, bool upper)
{
    QStringList lines;
    for (const Level &t : tropos) {
        if ((t.pressure < 100) != upper)
            continue;
        lines << QStringLiteral("88%1 %2 %3")
                     .arg(pressureCode(t.pressure, upper), temperatureDewPointGroup(t.temperature, t.dewPoint),
                          windCode(t.windDirection, t.windSpeed));
    }
    if (lines.isEmpty())
        lines << QStringLiteral("88999");
    return lines;
}

QStringList maxWindSection(const std::vector<MaxWind> &maxima, bool upper)
{
    QStringList lines;
    for (const MaxWind &m : maxima) {
        if ((m.level.pressure < 100) != upper)
            continue;
        QString line = QStringLiteral("%1%2 %3")
                           .arg(m.atTop ? QStringLiteral("66") : QStringLiteral("77"), pressureCode(m.level.pressure, upper),
                                windCode(m.level.windDirection, m.level.windSpeed));
        const QString shear = shearGroup(m);
        if (!shear.isEmpty())
            line += QLatin1Char(' ') + shear;
        lines << line;
    }
    if (lines.isEmpty())
        lines << QStringLiteral("77999");
    return lines;
}

QString numbered(int k)
{
    // 00 is the surface; then 11, 22, ..., 99, 11, ...
    return QString(2, QLatin1Char('0' + ((k - 1) % 9) + 1));
}

// Section 7: 31313 sr rara sasa 8GGgg, in every part.
QString systemSection(const TempIdentification &id)
{
    return QStringLiteral("31313 %1%2%3 8%4")
        .arg(id.solarCorrection >= 0 && id.solarCorrection <= 9 ? QString::number(id.solarCorrection) : QStringLiteral("/"))
        .arg(id.radiosondeType.size() == 2 ? id.radiosondeType : QStringLiteral("//"))
        .arg(id.trackingTechnique >= 0 && id.trackingTechnique <= 99 ? digits(id.trackingTechnique, 2) : QStringLiteral("//"))
        .arg(id.launchUtc.toString(QStringLiteral("HHmm")));
}

// Section 8: 41414 NhCLhCMCH, in Part B, when a cloud was observed (a group
// of solidi only is no observation).
QString cloudSection(const TempIdentification &id)
{
    if (id.cloudGroup.size() != 5)
        return {};
    bool observed = false;
    for (QChar c : id.cloudGroup)
        observed = observed || c != QLatin1Char('/');
    return observed ? QStringLiteral("41414 ") + id.cloudGroup : QString();
}

// Part A (lower, with the surface) or C (upper): the standard surfaces,
// the tropopauses and the maximum winds.
QString standardPart(const Sounding &s, const TempIdentification &id, const QString &dayHour, bool upper)
{
    std::vector<const Level *> levels;
    for (const Level &l : s.standard)
        if ((l.pressure < 100) == upper)
            levels.push_back(&l);
    const Level *lastWind = lastWindLevel(levels);
    const long lastWindP = lastWind ? std::lround(lastWind->pressure) : 0;
    QStringList lines;
    lines << QStringLiteral("%1 %2%3 %4")
                 .arg(upper ? QStringLiteral("TTCC") : QStringLiteral("TTAA"), dayHour, windIndicator(lastWind, upper),
                      id.stationIndex);
    if (!upper)
        lines << QStringLiteral("99%1 %2 %3")
                     .arg(pressureCode(s.surface.pressure, false), temperatureDewPointGroup(s.surface.temperature, s.surface.dewPoint),
                          windCode(s.surface.windDirection, s.surface.windSpeed));
    for (const Level *l : levels) {
        QString line = levelIndicator(l->pressure) + standardHeightCode(l->pressure, l->geopotential) + QLatin1Char(' ');
        line += l->belowGround ? QStringLiteral("/////") : temperatureDewPointGroup(l->temperature, l->dewPoint);
        if (lastWindP > 0 && std::lround(l->pressure) >= lastWindP)
            line += QLatin1Char(' ') + (l->belowGround ? QStringLiteral("/////") : windCode(l->windDirection, l->windSpeed));
        lines << line;
    }
    lines << tropopauseSection(s.tropopauses, upper);
    lines << maxWindSection(s.maxWinds, upper);
    lines << systemSection(id);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('=');
}

// The numbered significant levels of one part with a group each. The lower
// part's list starts with the surface (00) and ends at the first level above
// 100 hPa; the upper part takes the levels above 100 hPa, numbered from 11.
QStringList significantSection(const std::vector<Level> &levels, bool upper, QString (*group)(const Level &))
{
    QStringList lines;
    int k = upper ? 1 : 0;
    for (const Level &l : levels) {
        if (!upper && l.pressure < 100)
            break;
        if (upper && l.pressure >= 100)
            continue;
        lines << QStringLiteral("%1%2 %3").arg(k == 0 ? QStringLiteral("00") : numbered(k), pressureCode(l.pressure, upper), group(l));
        ++k;
    }
    return lines;
}

QString temperatureGroupOf(const Level &l) { return temperatureDewPointGroup(l.temperature, l.dewPoint); }
QString windGroupOf(const Level &l) { return windCode(l.windDirection, l.windSpeed); }

// Part B (lower) or D (upper): significant levels for temperature, then for
// wind after 21212, then the closing groups.
QString significantPart(const Sounding &s, const TempIdentification &id, const QString &dayHour, bool upper)
{
    QStringList lines;
    lines << QStringLiteral("%1 %2%3 %4")
                 .arg(upper ? QStringLiteral("TTDD") : QStringLiteral("TTBB"), dayHour, QString::number(id.measuringEquipment),
                      id.stationIndex);
    lines << significantSection(s.significantTemperature, upper, temperatureGroupOf);
    const QStringList wind = significantSection(s.significantWind, upper, windGroupOf);
    if (!wind.isEmpty())
        lines << QStringLiteral("21212") << wind;
    lines << systemSection(id);
    const QString clouds = upper ? QString() : cloudSection(id);
    if (!clouds.isEmpty())
        lines << clouds;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('=');
}

} // namespace

TempReport encodeTemp(const Sounding &s, const TempIdentification &id, bool upperParts)
{
    TempReport r;
    if (isMissing(s.surface.pressure))
        return r;
    const QString dayHour = dayHourPart(id.launchUtc);
    r.partA = standardPart(s, id, dayHour, false);
    r.partB = significantPart(s, id, dayHour, false);
    if (!upperParts || !(s.topPressure < 100))
        return r;
    r.partC = standardPart(s, id, dayHour, true);
    r.partD = significantPart(s, id, dayHour, true);
    return r;
}

} // namespace report
