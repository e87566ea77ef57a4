#include "flight/archive_format.h"

#include "app/line_file.h"
#include "core/c_format.h"
#include "flight/flight_numbers.h"
#include "flight/wind.h"

#include <QFile>
#include <cmath>

namespace {

QByteArray dottedTime(int day, int month, int year, int hour, int minute)
{
    return cFormat("%d.%d.%d-%d.%d", day, month, year, hour, minute);
}

QByteArray textLine(const char *key, const QString &value)
{
    return QByteArray(key) + ":\t" + value.toUtf8() + '\n';
}

} // namespace

QString flightBaseName(const QString &archiveDir, int day, int month, int year, int hour, int minute)
{
    return archiveDir + QLatin1Char('/') + QString::fromLatin1(dottedTime(day, month, year, hour, minute));
}

QStringList flightFileSuffixes()
{
    return {QLatin1String(kInfoFileSuffix), QLatin1String(kCoordFileSuffix), QLatin1String(kMeteoFileSuffix),
            QLatin1String(kMeteoTestFileSuffix), QLatin1String(kCoordCompanionFileSuffix),
            QLatin1String(kCoordFileSuffix) + QLatin1String(kAutosearchFileSuffix)};
}

QString freeFlightBaseName(const QString &baseName, const std::function<bool(const QString &path)> &exists)
{
    const QStringList suffixes = flightFileSuffixes();
    const auto taken = [&](const QString &base) {
        for (const QString &suffix : suffixes)
            if (exists(base + suffix))
                return true;
        return false;
    };
    if (!taken(baseName))
        return baseName;
    QString candidate;
    // A minute holds a handful of launches; past the bound the last name is
    // handed on, and creating its files refuses whatever is there.
    for (int n = kFirstCollisionNumber; n <= kLastCollisionNumber; ++n) {
        candidate = baseName + QLatin1String(kFlightNameCollisionSeparator) + QString::number(n);
        if (!taken(candidate))
            break;
    }
    return candidate;
}

FlightFileNames flightFileNames(const QString &baseName)
{
    FlightFileNames names;
    names.info = baseName + QLatin1String(kInfoFileSuffix);
    names.coord = baseName + QLatin1String(kCoordFileSuffix);
    names.meteo = baseName + QLatin1String(kMeteoFileSuffix);
    names.meteoTest = baseName + QLatin1String(kMeteoTestFileSuffix);
    names.coordCompanion = baseName + QLatin1String(kCoordCompanionFileSuffix);
    return names;
}

QString telemetryLogFileName(const QString &archiveDir, int day, int month, int year, int hour, int minute)
{
    return flightBaseName(archiveDir, day, month, year, hour, minute) + QStringLiteral(".tlm");
}

QString autosearchFileName(const QString &crdFilePath)
{
    return crdFilePath + QLatin1String(kAutosearchFileSuffix);
}

QByteArray coordLaunchLine(float distance, float azimuthRadians, float elevationRadians)
{
    return cFormat("%.2f\t%.2f\t%.2f\t%.2f\n", 0.0, static_cast<double>(distance),
                   static_cast<double>(azimuthRadians), static_cast<double>(elevationRadians));
}

QByteArray coordFlightLine(float seconds, double distance, double azimuthRadians, double elevationRadians)
{
    return cFormat("%.0f\t%.0f\t%.3f\t%.3f\n", static_cast<double>(seconds), distance, azimuthRadians,
                   elevationRadians);
}

QByteArray coordCompanionLine(qint64 flightMs, double distance, double azimuthRadians, double elevationRadians)
{
    // The coordinate line's range is the filtered range truncated to the
    // metre. A filtered range just under a metre (152.9996) would print as
    // the next one ("153.000") and name another metre than its line does:
    // it is written as the last millimetre of its own metre instead.
    double range = distance;
    if (std::isfinite(range) && range >= 0 && std::floor(std::round(range * 1000.0) / 1000.0) > std::floor(range))
        range = std::floor(range) + 0.999;
    return cFormat("%lld\t%.3f\t%.9f\t%.9f\n", static_cast<long long>(flightMs), range, azimuthRadians,
                   elevationRadians);
}

QByteArray coordFlightLineFromDegrees(float seconds, double distance, double azimuthDegrees,
                                      double elevationDegrees)
{
    return coordFlightLine(seconds, distance, azimuthDegrees * kDegreesToRadians,
                           elevationDegrees * kDegreesToRadians);
}

QByteArray meteoSurfaceLine(float temperature, float humidity)
{
    return cFormat("%.2f\t%.2f\t%.2f\n", 0.0, static_cast<double>(temperature),
                   static_cast<double>(humidity));
}

QByteArray meteoFlightLine(float seconds, float temperature, float humidity)
{
    return cFormat("%.0f\t%.2f\t%.1f\n", static_cast<double>(seconds), static_cast<double>(temperature),
                   static_cast<double>(humidity));
}

QByteArray meteoTraceLine(float seconds, float temperature, float humidity)
{
    return cFormat("%f %f %f\n", static_cast<double>(seconds), static_cast<double>(temperature),
                   static_cast<double>(humidity));
}

QByteArray telemetryLogLine(float seconds, double refFreq, double tempFreq1, double humFreq,
                            double tempFreq2)
{
    return cFormat("%.0f\t%.3f\t%.3f\t%.3f\t%.3f\n", static_cast<double>(seconds), refFreq, tempFreq1,
                   humFreq, tempFreq2);
}

QByteArray autosearchLine(int index, double level, double azimuth, double elevation)
{
    return cFormat("%d   %.2f at (%.1f-%.1f)\n", index, level, azimuth, elevation);
}

QByteArray infoFileText(const InfoFileValues &v)
{
    QByteArray text;
    text += textLine("StationSynopticIndex", v.index);
    text += textLine("StationLongitude", v.longitude);
    text += textLine("StationLattitude", v.latitude);
    text += textLine("StationHeightAboveSeaLevel", v.altitude);
    text += textLine("RadarAboveStationExeeding", v.exeeding);
    text += textLine("OnGroundPressure", v.pressure);
    text += textLine("OnGroundWindDirection", v.windDirection);
    text += textLine("OnGroundWindVelocity", v.windSpeed);
    text += cFormat("OnGroundHumidityError:\t%.1f\n", static_cast<double>(v.humidityError));
    text += cFormat("OnGroundTemperatureError:\t%.1f\n", static_cast<double>(v.temperatureError));
    text += cFormat("StartYear:\t%d\n", v.year);
    text += cFormat("StartMonth:\t%d\n", v.month);
    text += cFormat("StartDay:\t%d\n", v.day);
    text += cFormat("StartHour:\t%d\n", v.hourNow);
    text += cFormat("StartMinute:\t%d\n", v.minuteNow);
    text += textLine("NebulosityCode", v.cloudCode);
    text += cFormat("RadioZondType:\t%d\n", v.sondeFMCode);
    if (v.sondeTDeltaAtSetup > -100 && v.sondeTDeltaAtSetup < 100)
        text += cFormat("SondeTDeltaAtSetup:\t%.1f\n", v.sondeTDeltaAtSetup);
    else
        text += "SondeTDeltaAtSetup:\t /////\n";
    if (v.sondeUDeltaAtSetup > -1 && v.sondeUDeltaAtSetup < 100)
        text += cFormat("SondeUDeltaAtSetup:\t%.1f\n", v.sondeUDeltaAtSetup);
    else
        text += "SondeUDeltaAtSetup:\t /////\n";
    text += cFormat("SondeTDeltaAtLaunch:\t%.1f\n",
                    flight::labelNumberOr0(v.groundTemperature) - v.sondeTemperature);
    text += cFormat("SondeUDeltaAtLaunch:\t%.1f\n", flight::labelNumberOr0(v.groundHumidity) - v.sondeHumidity);
    text += textLine("SondeSerialNumber", v.sondeNumber);
    text += textLine("ZondL616Type", v.l616Code);
    // The report's radiosonde type: a line of its own, only when the sonde
    // type has one, so the other lines stay as they were.
    if (!v.wmoSondeType.isEmpty())
        text += textLine("WmoRadiosondeType", v.wmoSondeType);
    // The station's WIGOS identifier for the report's BUFR, likewise only
    // when the station has one.
    if (!v.wigosId.isEmpty())
        text += textLine("StationWigosIdentifier", v.wigosId);
    if (v.procType == 0) {
        const ZondRecord &k = v.coefficients;
        text += textLine("CoeffA", k.A);
        text += textLine("CoeffB", k.B);
        text += textLine("CoeffC", k.C);
        text += textLine("CoeffR1", k.R1);
        text += textLine("CoeffR2", k.R2);
        text += textLine("CoeffK", k.K);
        text += textLine("CoeffN", k.N);
        text += textLine("CoeffM", k.M);
    }
    return text;
}

bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    return linefile::replace(path, bytes) == linefile::Result::Written;
}

bool appendLine(const QString &path, const QByteArray &bytes)
{
    return linefile::append(path, bytes, linefile::Links::Refuse) == linefile::Result::Written;
}
