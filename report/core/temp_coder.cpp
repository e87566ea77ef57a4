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
} // namespace

QString temperatureCode(double celsius)
{
    if (isMissing(celsius))
        return QStringLiteral("///");
    long tenths = std::lround(std::fabs(celsius) * 10);
    const bool negative = celsius < 0 && tenths != 0;
    // Even tenths for 0 and above, odd below 0: a rounded value of the wrong
    // parity moves one tenth towards the measured value.
    if ((tenths % 2 == 1) != negative) {
        const double exact = std::fabs(celsius) * 10;
        tenths = exact >= tenths ? tenths + 1 : tenths - 1;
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
    const long tenths = std::lround(depression * 10);
    if (tenths <= 50)
        return digits(tenths, 2);
    // From 6 °C on, whole degrees plus 50; 51–55 are not used, so 5.1–5.4
    // stay 50 and 5.5–5.9 become 56.
    long whole = std::lround(depression);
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
    long ff = std::lround(speed);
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
        const long h = std::lround(z);
        return digits(h < 0 ? 500 + std::labs(h) : h % 1000, 3);
    }
    if (p >= 700)
        return digits(std::lround(z) % 1000, 3); // metres
    return digits(std::lround(z / 10.0) % 1000, 3); // decametres
}

QString pressureCode(double hPa, bool tenths)
{
    if (isMissing(hPa))
        return QStringLiteral("///");
    if (tenths)
        return digits(std::lround(hPa * 10) % 1000, 3);
    return digits(std::lround(hPa) % 1000, 3);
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

QString windIndicator(const std::vector<const Level *> &levels, bool upper)
{
    const Level *last = nullptr;
    for (const Level *l : levels)
        if (!l->belowGround && hasWind(*l))
            last = l;
    if (!last)
        return QStringLiteral("/");
    const long p = std::lround(last->pressure);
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

QString closing(const TempIdentification &id)
{
    QString s = QStringLiteral("31313 %1%2%3 8%4")
                    .arg(id.solarCorrection)
                    .arg(id.radiosondeType.isEmpty() ? QStringLiteral("//") : id.radiosondeType.right(2).rightJustified(2, QLatin1Char('0')))
                    .arg(digits(id.trackingTechnique, 2))
                    .arg(id.launchUtc.toString(QStringLiteral("HHmm")));
    if (id.cloudGroup.size() == 5)
        s += QStringLiteral("\n41414 ") + id.cloudGroup;
    return s;
}

} // namespace

TempReport encodeTemp(const Sounding &s, const TempIdentification &id, bool upperParts)
{
    TempReport r;
    if (isMissing(s.surface.pressure))
        return r;
    const QString dayHour = dayHourPart(id.launchUtc);
    const QString a4 = QString::number(id.measuringEquipment);

    // Part A.
    {
        std::vector<const Level *> lower;
        for (const Level &l : s.standard)
            if (l.pressure >= 100)
                lower.push_back(&l);
        const QString ind = windIndicator(lower, false);
        const long lastWindP = [&] {
            long p = 0;
            for (const Level *l : lower)
                if (!l->belowGround && hasWind(*l))
                    p = std::lround(l->pressure);
            return p;
        }();
        QStringList lines;
        lines << QStringLiteral("TTAA %1%2 %3").arg(dayHour, ind, id.stationIndex);
        lines << QStringLiteral("99%1 %2 %3")
                     .arg(pressureCode(s.surface.pressure, false), temperatureDewPointGroup(s.surface.temperature, s.surface.dewPoint),
                          windCode(s.surface.windDirection, s.surface.windSpeed));
        for (const Level *l : lower) {
            QString line = levelIndicator(l->pressure) + standardHeightCode(l->pressure, l->geopotential) + QLatin1Char(' ');
            line += l->belowGround ? QStringLiteral("/////") : temperatureDewPointGroup(l->temperature, l->dewPoint);
            if (std::lround(l->pressure) >= lastWindP && lastWindP > 0)
                line += QLatin1Char(' ') + (l->belowGround ? QStringLiteral("/////") : windCode(l->windDirection, l->windSpeed));
            lines << line;
        }
        lines << tropopauseSection(s.tropopauses, false);
        lines << maxWindSection(s.maxWinds, false);
        r.partA = lines.join(QLatin1Char('\n')) + QLatin1Char('=');
    }

    // Part B.
    {
        QStringList lines;
        lines << QStringLiteral("TTBB %1%2 %3").arg(dayHour, a4, id.stationIndex);
        int k = 0;
        for (const Level &l : s.significantTemperature) {
            if (l.pressure < 100)
                break;
            lines << QStringLiteral("%1%2 %3").arg(k == 0 ? QStringLiteral("00") : numbered(k), pressureCode(l.pressure, false),
                                                   temperatureDewPointGroup(l.temperature, l.dewPoint));
            ++k;
        }
        QStringList wind;
        k = 0;
        for (const Level &l : s.significantWind) {
            if (l.pressure < 100)
                break;
            wind << QStringLiteral("%1%2 %3").arg(k == 0 ? QStringLiteral("00") : numbered(k), pressureCode(l.pressure, false),
                                                  windCode(l.windDirection, l.windSpeed));
            ++k;
        }
        if (!wind.isEmpty())
            lines << QStringLiteral("21212") << wind;
        lines << closing(id);
        r.partB = lines.join(QLatin1Char('\n')) + QLatin1Char('=');
    }

    if (!upperParts || !(s.topPressure < 100))
        return r;

    // Part C.
    {
        std::vector<const Level *> upper;
        for (const Level &l : s.standard)
            if (l.pressure < 100)
                upper.push_back(&l);
        const QString ind = windIndicator(upper, true);
        long lastWindP = 0;
        for (const Level *l : upper)
            if (hasWind(*l))
                lastWindP = std::lround(l->pressure);
        QStringList lines;
        lines << QStringLiteral("TTCC %1%2 %3").arg(dayHour, ind, id.stationIndex);
        for (const Level *l : upper) {
            QString line = levelIndicator(l->pressure) + standardHeightCode(l->pressure, l->geopotential) + QLatin1Char(' ')
                + temperatureDewPointGroup(l->temperature, l->dewPoint);
            if (lastWindP > 0 && std::lround(l->pressure) >= lastWindP)
                line += QLatin1Char(' ') + windCode(l->windDirection, l->windSpeed);
            lines << line;
        }
        lines << tropopauseSection(s.tropopauses, true);
        lines << maxWindSection(s.maxWinds, true);
        r.partC = lines.join(QLatin1Char('\n')) + QLatin1Char('=');
    }

    // Part D.
    {
        QStringList lines;
        lines << QStringLiteral("TTDD %1%2 %3").arg(dayHour, a4, id.stationIndex);
        int k = 1;
        for (const Level &l : s.significantTemperature) {
            if (l.pressure >= 100)
                continue;
            lines << QStringLiteral("%1%2 %3").arg(numbered(k), pressureCode(l.pressure, true),
                                                   temperatureDewPointGroup(l.temperature, l.dewPoint));
            ++k;
        }
        QStringList wind;
        k = 1;
        for (const Level &l : s.significantWind) {
            if (l.pressure >= 100)
                continue;
            wind << QStringLiteral("%1%2 %3").arg(numbered(k), pressureCode(l.pressure, true), windCode(l.windDirection, l.windSpeed));
            ++k;
        }
        if (!wind.isEmpty())
            lines << QStringLiteral("21212") << wind;
        lines << closing(id);
        r.partD = lines.join(QLatin1Char('\n')) + QLatin1Char('=');
    }
    return r;
}

} // namespace report
