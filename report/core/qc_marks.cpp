#include "qc_marks.h"

#include "physics.h"

#include <QList>

#include <algorithm>
#include <cstdio>

namespace report {

char qcLetter(QcQuantity q)
{
    switch (q) {
    case QcQuantity::Temperature: return 'T';
    case QcQuantity::Humidity: return 'U';
    case QcQuantity::Wind: return 'W';
    }
    return '?';
}

QString qcQuantityName(QcQuantity q)
{
    switch (q) {
    case QcQuantity::Temperature: return QStringLiteral("температура");
    case QcQuantity::Humidity: return QStringLiteral("влажность");
    case QcQuantity::Wind: return QStringLiteral("ветер");
    }
    return QString();
}

QByteArray qcFileText(const QcMarks &marks)
{
    QByteArray out("# wexa report quality-control marks: quantity (T, U, W), first and last second after launch\n");
    for (const QcMark &m : marks) {
        // Formatted to their own length (a span typed by hand may be any number).
        out += qcLetter(m.quantity);
        out += ' ' + QByteArray::number(m.from, 'f', 1) + ' ' + QByteArray::number(m.to, 'f', 1) + '\n';
    }
    return out;
}

bool parseQcFile(const QByteArray &bytes, QcMarks &marks, QString &error)
{
    marks.clear();
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        QcMark m;
        bool okFrom = false, okTo = false;
        if (f.size() == 3) {
            m.from = f[1].toDouble(&okFrom); // QByteArray::toDouble is locale-free
            m.to = f[2].toDouble(&okTo);
        }
        const bool known = f.size() == 3 && f[0].size() == 1 && QByteArray("TUW").contains(f[0][0]);
        if (!known || !okFrom || !okTo || !(m.from >= 0) || !(m.to >= m.from) || m.to > 1e7) {
            // Only a short, printable excerpt of the line goes to the terminal and the log.
            error = QStringLiteral("line %1 is not a mark: \"%2\"").arg(i + 1).arg(printableExcerpt(QString::fromUtf8(line)));
            marks.clear();
            return false;
        }
        m.quantity = f[0][0] == 'T' ? QcQuantity::Temperature : f[0][0] == 'U' ? QcQuantity::Humidity : QcQuantity::Wind;
        marks.push_back(m);
    }
    return true;
}

static bool inside(const QcMark &m, double t) { return t >= m.from && t <= m.to; }

void applyQcMarks(const QcMarks &marks, FlightInput &input)
{
    for (const QcMark &m : marks) {
        if (m.quantity == QcQuantity::Wind)
            continue;
        for (MeteoLine &l : input.meteo) {
            if (!inside(m, l.seconds))
                continue;
            (m.quantity == QcQuantity::Temperature ? l.temperature : l.humidity) = kMissing;
        }
    }
}

void applyQcMarks(const QcMarks &marks, Profile &profile)
{
    for (const QcMark &m : marks) {
        if (m.quantity != QcQuantity::Wind)
            continue;
        for (size_t i = 1; i < profile.levels.size(); ++i) {
            ProfileLevel &l = profile.levels[i];
            if (inside(m, l.seconds))
                l.windDirection = l.windSpeed = kMissing;
        }
    }
}

namespace {
size_t ascentEnd(const Profile &profile)
{
    return std::min(profile.levels.size(), static_cast<size_t>(std::max(profile.burstIndex, 0)) + 1);
}
} // namespace

bool ascentSecondsBetween(const Profile &profile, double pressureA, double pressureB, double &from, double &to)
{
    const double high = std::max(pressureA, pressureB), low = std::min(pressureA, pressureB);
    bool found = false;
    for (size_t i = 0, n = ascentEnd(profile); i < n; ++i) {
        const ProfileLevel &l = profile.levels[i];
        if (isMissing(l.pressure) || l.pressure > high || l.pressure < low)
            continue;
        if (!found)
            from = l.seconds;
        to = l.seconds;
        found = true;
    }
    return found;
}

bool ascentPressuresBetween(const Profile &profile, double from, double to, double &highPressure, double &lowPressure)
{
    bool found = false;
    for (size_t i = 0, n = ascentEnd(profile); i < n; ++i) {
        const ProfileLevel &l = profile.levels[i];
        if (isMissing(l.pressure) || l.seconds < from || l.seconds > to)
            continue;
        highPressure = found ? std::max(highPressure, l.pressure) : l.pressure;
        lowPressure = found ? std::min(lowPressure, l.pressure) : l.pressure;
        found = true;
    }
    return found;
}

} // namespace report
