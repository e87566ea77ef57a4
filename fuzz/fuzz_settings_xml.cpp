// settings.xml: any bytes as the file. load() must give one of its result
// codes; a file that loads must survive save() and a second load() with every
// value unchanged (save rewrites only Zond and Meteo, from the loaded values),
// or save() must refuse and leave the file as it was.
#include "fuzz_support.h"

#include "config/station_settings.h"

#include <cmath>

namespace {

// Every value load() sets, as text, for comparison.
QStringList snapshot(const StationSettings &s)
{
    QStringList v;
    v << s.zond->A << s.zond->B << s.zond->C << s.zond->R1 << s.zond->R2 << s.zond->K << s.zond->N << s.zond->M;
    v << s.meteo->temperature << s.meteo->pressure << s.meteo->humidity << s.meteo->windspeed
      << s.meteo->winddirection << s.meteo->cloudiness;
    v << s.station->index << s.station->latitude << s.station->longitude << s.station->altitude
      << s.station->north << s.station->vangleshift << s.station->exeeding;
    v << s.distance->window << s.distance->correction << s.distance->delay;
    v << s.startPoint->azimuth << s.startPoint->elevation << s.startPoint->distance;
    for (const int i : {s.indicatorType, s.vSpeedUnits, s.stopFlightCount, s.startHeight, s.startWidth,
                        s.distanceFilterType, s.nettelemetryPort, s.mbVadd100, s.minDistanceWindow,
                        int(s.telemetryEnabled), int(s.distanceDataCheckDisabled), int(s.tuTest),
                        int(s.noFallWindows), int(s.allowSChange), int(s.forceSelectSonde),
                        int(s.hideFrequencyLabels), int(s.tlmLogActive), int(s.writeCRDWithoutLock)})
        v << QString::number(i);
    for (const double d : {double(s.distanceFilterTau), s.stopThreshold, s.errorT, s.errorH, s.overStationAngle,
                           s.newOverStationAngle, double(s.P)})
        v << QString::number(d, 'g', 17);
    v << s.nettelemetryServer << s.stylesheet << s.telegrammPath;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::AppDirectory &dir = fuzz::AppDirectory::instance();
    dir.write("settings.xml", QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size)));

    StationSettings *settings = StationSettings::instance();
    settings->resetForTests();
    const int result = settings->load();
    FUZZ_CHECK(result == StationSettings::Ok || result == StationSettings::NotWellFormed
                   || result == StationSettings::NoConfigRoot,
               "load() gave %d", result);
    if (result != StationSettings::Ok)
        return 0;

    const QStringList loaded = snapshot(*settings);
    const int saved = settings->save();
    if (saved != StationSettings::Ok) {
        // Refused (the document would not load back): the file is untouched.
        FUZZ_CHECK(saved == StationSettings::NotWellFormed, "save() gave %d", saved);
        QFile file(dir.file("settings.xml"));
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == QByteArray::fromRawData(
                                                          reinterpret_cast<const char *>(data), int(size)),
                   "a refused save changed the file");
        return 0;
    }
    settings->resetForTests();
    FUZZ_CHECK(settings->load() == StationSettings::Ok, "the saved file does not load");
    const QStringList reloaded = snapshot(*settings);
    for (int i = 0; i < loaded.size(); ++i)
        FUZZ_CHECK(loaded.at(i) == reloaded.at(i), "value %d was '%s', after save '%s'", i,
                   qPrintable(loaded.at(i)), qPrintable(reloaded.at(i)));
    return 0;
}
