#include "self_check.h"

#include "bufr_coder.h"
#include "physics.h"
#include "temp_coder.h"

#include "config/wigos_id.h"

#include <eccodes.h>

#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <vector>

namespace report {

namespace {

struct HandleDeleter
{
    void operator()(codes_handle *h) const { codes_handle_delete(h); }
};

std::vector<double> doubles(codes_handle *h, const char *key)
{
    size_t n = 0;
    if (codes_get_size(h, key, &n) != 0)
        return {};
    std::vector<double> v(n);
    if (codes_get_double_array(h, key, v.data(), &n) != 0)
        return {};
    v.resize(n);
    return v;
}

std::vector<long> longs(codes_handle *h, const char *key)
{
    size_t n = 0;
    if (codes_get_size(h, key, &n) != 0)
        return {};
    std::vector<long> v(n);
    if (codes_get_long_array(h, key, v.data(), &n) != 0)
        return {};
    v.resize(n);
    return v;
}

long number(codes_handle *h, const char *key)
{
    long v = CODES_MISSING_LONG;
    if (codes_get_long(h, key, &v) != 0)
        return CODES_MISSING_LONG;
    return v;
}

double value(const std::vector<double> &v, size_t i)
{
    return i < v.size() && v[i] != CODES_MISSING_DOUBLE ? v[i] : kMissing;
}

// The groups of one part, as lines of groups, without its first line.
std::vector<QStringList> partLines(const QString &part)
{
    std::vector<QStringList> out;
    QString text = part;
    if (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i)
        out.push_back(lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts));
    return out;
}

QString indicatorOf(double p)
{
    const long l = std::lround(p);
    if (l == 1000)
        return QStringLiteral("00");
    if (l == 925)
        return QStringLiteral("92");
    return QStringLiteral("%1").arg(l >= 100 ? l / 10 % 100 : l, 2, 10, QLatin1Char('0'));
}

// The groups of section 2 (standard surfaces) of a part: the lines after
// the 99 line up to the first 88 line.
std::vector<QStringList> standardLines(const QString &part, bool upper)
{
    std::vector<QStringList> out;
    for (const QStringList &g : partLines(part)) {
        if (g.isEmpty())
            continue;
        if (g[0].startsWith(QLatin1String("88")))
            break;
        if (!upper && g[0].startsWith(QLatin1String("99")))
            continue;
        out.push_back(g);
    }
    return out;
}

std::vector<QStringList> sectionLines(const QString &part, const QString &indicator)
{
    std::vector<QStringList> out;
    for (const QStringList &g : partLines(part))
        if (!g.isEmpty() && g[0].startsWith(indicator) && g[0] != indicator + QStringLiteral("999")
            && g[0].size() == 5 && g[0] != QLatin1String("31313"))
            out.push_back(g);
    return out;
}

double layerVirtualTemperature(double tK, double tdK, double pPa)
{
    if (isMissing(tK))
        return kMissing;
    if (isMissing(tdK))
        return tK;
    const double e = saturationVapourPressure(tdK - kKelvin);
    return tK / (1 - e / (pPa / 100) * (1 - kEpsilon));
}

} // namespace

QStringList selfCheck(const QByteArray &bufr, const TempReport &temp)
{
    QStringList failures;
    std::unique_ptr<codes_handle, HandleDeleter> h(
        codes_handle_new_from_message_copy(nullptr, bufr.constData(), static_cast<size_t>(bufr.size())));
    // Without the attribute keys of every element the expansion of a long
    // sounding takes half the time, as in the encoder.
    if (h)
        codes_set_long(h.get(), "skipExtraKeyAttributes", 1);
    // Unpacked flat (2): without the groups ecCodes builds under every
    // coordinate element (time, flags, pressure, displacement: five per
    // level), a third less memory for a long sounding; the keys are the same.
    if (!h || codes_set_long(h.get(), "unpack", 2) != 0) {
        failures << QStringLiteral("BUFR: ecCodes cannot decode the message");
        return failures;
    }
    codes_handle *m = h.get();

    // Metadata a receiving centre needs.
    const long centre = number(m, "bufrHeaderCentre");
    if (centre == 65535 || centre == CODES_MISSING_LONG)
        failures << QStringLiteral("BUFR section 1 originating centre: missing (setting OriginatingCentre)");
    const long type = number(m, "radiosondeType");
    if (type == CODES_MISSING_LONG)
        failures << QStringLiteral("0 02 011 radiosonde type: missing (31313 rara //; WmoRadiosondeType of the sonde type in sondes.ini)");
    if (number(m, "solarAndInfraredRadiationCorrection") == CODES_MISSING_LONG)
        failures << QStringLiteral("0 02 013 solar and infrared radiation correction: missing (31313 sr /; setting SolarCorrection)");
    if (number(m, "trackingTechniqueOrStatusOfSystem") == CODES_MISSING_LONG)
        failures << QStringLiteral("0 02 014 tracking technique: missing");
    // The WIGOS identifier is how WIS2 names the station: a message whose
    // four parts do not make one of the form is not sent.
    {
        char local[32] = {};
        size_t localSize = sizeof local;
        const QString wigosId = codes_get_string(m, "wigosLocalIdentifierCharacter", local, &localSize) == 0
            ? QStringLiteral("%1-%2-%3-%4").arg(number(m, "wigosIdentifierSeries")).arg(number(m, "wigosIssuerOfIdentifier"))
                  .arg(number(m, "wigosIssueNumber")).arg(QString::fromLatin1(local).trimmed())
            : QString();
        if (!wigos::isStationIdForm(wigosId))
            failures << QStringLiteral("0 01 125-0 01 128 WIGOS identifier: \"%1\" is not of the form %2").arg(wigosId, wigos::stationIdFormText());
    }
    const long block = number(m, "blockNumber"), station = number(m, "stationNumber");
    const std::vector<long> flags = longs(m, "extendedVerticalSoundingSignificance");
    const std::vector<double> p = doubles(m, "pressure"), z = doubles(m, "nonCoordinateGeopotentialHeight"),
                              t = doubles(m, "airTemperature"), td = doubles(m, "dewpointTemperature"),
                              dir = doubles(m, "windDirection"), speed = doubles(m, "windSpeed");
    // The unpacked message (some 2 kB per element) is not needed beyond here.
    h.reset();
    m = nullptr;
    const QString index = QStringLiteral("%1%2").arg(block, 2, 10, QLatin1Char('0')).arg(station, 3, 10, QLatin1Char('0'));
    for (const QString *part : {&temp.partA, &temp.partB, &temp.partC, &temp.partD}) {
        if (part->isEmpty())
            continue;
        const QStringList head = part->section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
        if (head.size() < 3 || head[2] != index)
            failures << QStringLiteral("%1 IIiii: %2, BUFR 0 01 001/0 01 002 %3").arg(head.value(0), head.value(2), index);
        if (!part->contains(QLatin1String("\n31313 ")))
            failures << QStringLiteral("%1 31313: section 7 missing").arg(head.value(0));
    }
    if (type != CODES_MISSING_LONG) {
        const QString rara = QStringLiteral("%1").arg(type % 100, 2, 10, QLatin1Char('0'));
        const QRegularExpression re(QStringLiteral("\\n31313 .(..)"));
        const QRegularExpressionMatch match = re.match(temp.partA);
        if (match.hasMatch() && match.captured(1) != rara)
            failures << QStringLiteral("TTAA 31313 rara: %1, BUFR 0 02 011 %2").arg(match.captured(1)).arg(type);
    }

    const size_t n = t.size(); // the levels (the shear entries come after them in p and flags)
    if (flags.size() < n || p.size() < n || z.size() != n) {
        failures << QStringLiteral("BUFR 3 03 056: the level arrays differ in length");
        return failures;
    }
    auto celsius = [](double k) { return isMissing(k) ? kMissing : k - kKelvin; };

    // Standard surfaces: every one in TEMP is in BUFR with the same groups.
    std::vector<size_t> standard;
    for (size_t i = 0; i < n; ++i)
        if (flags[i] & kFlagStandard)
            standard.push_back(i);
    for (bool upper : {false, true}) {
        const QString &part = upper ? temp.partC : temp.partA;
        if (part.isEmpty())
            continue;
        const QString name = upper ? QStringLiteral("TTCC") : QStringLiteral("TTAA");
        for (const QStringList &g : standardLines(part, upper)) {
            const QString ind = g[0].left(2);
            const size_t *found = nullptr;
            for (const size_t &i : standard) {
                const double hPa = value(p, i) / 100;
                if (!isMissing(hPa) && (hPa < 100) == upper && indicatorOf(hPa) == ind)
                    found = &i;
            }
            if (!found) {
                failures << QStringLiteral("%1 %2hhh: no standard level (0 08 042 bit 2) in BUFR").arg(name, ind);
                continue;
            }
            const size_t i = *found;
            const double hPa = value(p, i) / 100;
            const QString height = ind + standardHeightCode(hPa, value(z, i));
            if (height != g[0])
                failures << QStringLiteral("%1 %2hhh: TEMP %3, BUFR 0 10 009 %4 gpm gives %5")
                                .arg(name, ind, g[0]).arg(value(z, i), 0, 'f', 1).arg(height);
            if (g.size() > 1 && g[1] != QLatin1String("/////")) {
                const QString tgroup = temperatureDewPointGroup(celsius(value(t, i)), celsius(value(td, i)));
                if (tgroup != g[1])
                    failures << QStringLiteral("%1 %2hhh TTTaDD: TEMP %3, BUFR 0 12 101/0 12 103 give %4").arg(name, ind, g[1], tgroup);
            }
            if (g.size() > 2 && g[2] != QLatin1String("/////")) {
                const QString wgroup = windCode(value(dir, i), value(speed, i));
                if (wgroup != g[2])
                    failures << QStringLiteral("%1 %2hhh dddff: TEMP %3, BUFR 0 11 001/0 11 002 give %4").arg(name, ind, g[2], wgroup);
            }
        }
    }

    // Tropopauses and maximum winds, in order, part by part.
    auto compareSection = [&](long flag, const QString &indicator, bool wind) {
        for (bool upper : {false, true}) {
            const QString &part = upper ? temp.partC : temp.partA;
            if (part.isEmpty())
                continue;
            const QString name = upper ? QStringLiteral("TTCC") : QStringLiteral("TTAA");
            std::vector<QStringList> groups = sectionLines(part, indicator);
            if (wind) {
                const std::vector<QStringList> more = sectionLines(part, QStringLiteral("66"));
                groups.insert(groups.end(), more.begin(), more.end());
                std::sort(groups.begin(), groups.end(), [](const QStringList &a, const QStringList &b) { return a[0].mid(2) > b[0].mid(2); });
            }
            std::vector<size_t> levels;
            for (size_t i = 0; i < n; ++i)
                if ((flags[i] & flag) && !isMissing(value(p, i)) && (value(p, i) / 100 < 100) == upper)
                    levels.push_back(i);
            if (groups.size() != levels.size()) {
                failures << QStringLiteral("%1 %2PPP: %3 in TEMP, %4 levels flagged in BUFR (0 08 042)")
                                .arg(name, indicator).arg(groups.size()).arg(levels.size());
                continue;
            }
            for (size_t k = 0; k < levels.size(); ++k) {
                const size_t i = levels[k];
                const QStringList &g = groups[k];
                const QString pp = pressureCode(value(p, i) / 100, upper);
                if (g[0].mid(2) != pp)
                    failures << QStringLiteral("%1 %2PPP: TEMP %3, BUFR 0 07 004 gives %2%4").arg(name, g[0].left(2), g[0], pp);
                if (!wind && g.size() > 1) {
                    const QString tgroup = temperatureDewPointGroup(celsius(value(t, i)), celsius(value(td, i)));
                    if (tgroup != g[1])
                        failures << QStringLiteral("%1 88PPP TTTaDD: TEMP %2, BUFR gives %3").arg(name, g[1], tgroup);
                }
                const int w = wind ? 1 : 2;
                if (g.size() > w) {
                    const QString wgroup = windCode(value(dir, i), value(speed, i));
                    if (wgroup != g[w])
                        failures << QStringLiteral("%1 %2PPP dddff: TEMP %3, BUFR gives %4").arg(name, g[0].left(2), g[w], wgroup);
                }
            }
        }
    };
    compareSection(kFlagTropopause, QStringLiteral("88"), false);
    compareSection(kFlagMaxWind, QStringLiteral("77"), true);

    // Hydrostatic consistency: the thickness between adjacent standard
    // surfaces above the ground against the one the message's own levels
    // between them give (virtual temperature integrated in ln p).
    std::vector<size_t> above;
    for (size_t i : standard)
        if (!isMissing(value(t, i)) && !isMissing(value(z, i)))
            above.push_back(i);
    for (size_t k = 0; k + 1 < above.size(); ++k) {
        const size_t a = above[k], b = above[k + 1];
        double integral = 0;
        bool complete = true;
        size_t prev = a;
        for (size_t i = a + 1; i <= b && complete; ++i) {
            const double pp = value(p, i), pq = value(p, prev);
            if (isMissing(pp) || !(pp < pq))
                continue; // a level of the same or higher pressure adds no layer
            const double tv1 = layerVirtualTemperature(value(t, prev), value(td, prev), pq);
            const double tv2 = layerVirtualTemperature(value(t, i), value(td, i), pp);
            if (isMissing(tv1) || isMissing(tv2)) {
                complete = false;
                break;
            }
            integral += (tv1 + tv2) / 2 * std::log(pq / pp);
            prev = i;
        }
        if (!complete)
            continue; // a missing layer inside: nothing to check against
        const double expected = kDryAirGasConstant / kStandardGravity * integral;
        const double reported = value(z, b) - value(z, a);
        const double tolerance = kHydrostaticFixedTolerance + kHydrostaticRelativeTolerance * expected;
        if (std::fabs(reported - expected) > tolerance) {
            const double pa = value(p, a) / 100, pb = value(p, b) / 100;
            failures << QStringLiteral("%1 %2hhh–%3hhh: thickness %4 gpm, %5 gpm from the mean virtual temperature (tolerance %6)")
                            .arg(pb < 100 ? QStringLiteral("TTCC") : QStringLiteral("TTAA"), indicatorOf(pa), indicatorOf(pb))
                            .arg(reported, 0, 'f', 1).arg(expected, 0, 'f', 1).arg(tolerance, 0, 'f', 1);
        }
    }
    return failures;
}

} // namespace report
