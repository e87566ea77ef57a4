#include "tracking/sun_calibration.h"

#include <QMap>

#include <cmath>

namespace {
constexpr double kSecondsPerMonth = 30.0 * 86400.0;
constexpr double kMinimumSpanSeconds = 86400.0;
constexpr int kColumns = 7;
} // namespace

double SunCalibrationEntry::azimuthOffset() const
{
    double d = std::fmod(antennaAzimuth - sunAzimuth, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d <= -180.0)
        d += 360.0;
    return d;
}

QByteArray sunCalibrationHeader()
{
    return "time_utc,antenna_azimuth,antenna_elevation,sun_azimuth,sun_elevation,azimuth_offset,elevation_offset\n";
}

QByteArray sunCalibrationLine(const SunCalibrationEntry &e)
{
    const auto n = [](double v) { return QByteArray::number(v, 'f', 3); };
    return e.utc.toUTC().toString(Qt::ISODate).toLatin1() + ',' + n(e.antennaAzimuth) + ',' + n(e.antennaElevation)
           + ',' + n(e.sunAzimuth) + ',' + n(e.sunElevation) + ',' + n(e.azimuthOffset()) + ','
           + n(e.elevationOffset()) + '\n';
}

QList<SunCalibrationEntry> parseSunCalibration(const QByteArray &text)
{
    QList<SunCalibrationEntry> entries;
    for (const QByteArray &raw : text.split('\n')) {
        const QList<QByteArray> c = raw.trimmed().split(',');
        if (c.size() != kColumns)
            continue;
        SunCalibrationEntry e;
        e.utc = QDateTime::fromString(QString::fromLatin1(c.at(0)), Qt::ISODate);
        if (!e.utc.isValid())
            continue;
        e.utc = e.utc.toUTC();
        bool ok[4] = {};
        e.antennaAzimuth = c.at(1).toDouble(&ok[0]);
        e.antennaElevation = c.at(2).toDouble(&ok[1]);
        e.sunAzimuth = c.at(3).toDouble(&ok[2]);
        e.sunElevation = c.at(4).toDouble(&ok[3]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            continue;
        if (!std::isfinite(e.antennaAzimuth) || !std::isfinite(e.antennaElevation) || !std::isfinite(e.sunAzimuth)
            || !std::isfinite(e.sunElevation))
            continue;
        entries.append(e);
    }
    return entries;
}

QList<SunCalibrationMonth> sunCalibrationMonths(const QList<SunCalibrationEntry> &entries)
{
    QMap<QString, SunCalibrationMonth> months;
    for (const SunCalibrationEntry &e : entries) {
        const QString key = e.utc.toUTC().toString(QStringLiteral("yyyy-MM"));
        SunCalibrationMonth &m = months[key];
        m.month = key;
        ++m.count;
        m.azimuthOffset += e.azimuthOffset();
        m.elevationOffset += e.elevationOffset();
    }
    QList<SunCalibrationMonth> list;
    for (SunCalibrationMonth m : months) {
        m.azimuthOffset /= m.count;
        m.elevationOffset /= m.count;
        list.append(m);
    }
    return list;
}

SunCalibrationDrift sunCalibrationDrift(const QList<SunCalibrationEntry> &entries)
{
    SunCalibrationDrift drift;
    if (entries.size() < 2)
        return drift;
    const qint64 origin = entries.first().utc.toSecsSinceEpoch();
    double st = 0, stt = 0, sa = 0, sta = 0, se = 0, ste = 0;
    double first = 0, last = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const SunCalibrationEntry &e = entries.at(i);
        const double t = static_cast<double>(e.utc.toSecsSinceEpoch() - origin);
        if (i == 0 || t < first)
            first = t;
        if (i == 0 || t > last)
            last = t;
        st += t;
        stt += t * t;
        sa += e.azimuthOffset();
        sta += t * e.azimuthOffset();
        se += e.elevationOffset();
        ste += t * e.elevationOffset();
    }
    if (last - first < kMinimumSpanSeconds)
        return drift;
    const double n = entries.size();
    const double denominator = n * stt - st * st;
    if (denominator <= 0)
        return drift;
    drift.known = true;
    drift.azimuthPerMonth = (n * sta - st * sa) / denominator * kSecondsPerMonth;
    drift.elevationPerMonth = (n * ste - st * se) / denominator * kSecondsPerMonth;
    return drift;
}
