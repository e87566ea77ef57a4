// settings.xml: any bytes as the file, read from memory as the station reads
// the file's bytes. Reading must give one of its result codes; a file that
// reads must survive the rewrite and a second reading with every value
// unchanged (the rewrite replaces only Zond and Meteo, from the values read),
// and a second rewrite of what the first wrote must give the same bytes; or
// the rewrite must refuse and give nothing to write.
#include "fuzz_support.h"

#include "config/settings_xml.h"

#include <cmath>

namespace {

// Every value load() sets, as text, for comparison.
QStringList snapshot(const StationValues &s)
{
    QStringList v;
    v << s.zondValues.A << s.zondValues.B << s.zondValues.C << s.zondValues.R1 << s.zondValues.R2 << s.zondValues.K << s.zondValues.N << s.zondValues.M;
    v << s.meteoValues.temperature << s.meteoValues.pressure << s.meteoValues.humidity << s.meteoValues.windspeed
      << s.meteoValues.winddirection << s.meteoValues.cloudiness;
    v << s.stationValues.index << s.stationValues.latitude << s.stationValues.longitude << s.stationValues.altitude
      << s.stationValues.north << s.stationValues.vangleshift << s.stationValues.exeeding;
    v << s.distanceValues.window << s.distanceValues.correction << s.distanceValues.delay;
    v << s.startPointValues.azimuth << s.startPointValues.elevation << s.startPointValues.distance;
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
    const fuzz::Delivery input(reinterpret_cast<const char *>(data), size);
    const QByteArray text = input.bytes();
    const QString telegramm = QStringLiteral("/station/services/telegramm");
    QList<QByteArray> journal;

    StationValues values;
    const int result = settings_xml::read(text, values, telegramm, journal);
    FUZZ_CHECK(result == settings_xml::Ok || result == settings_xml::NotWellFormed
                   || result == settings_xml::NoConfigRoot,
               "read gave %d", result);
    FUZZ_CHECK(!journal.isEmpty(), "read left no journal line");
    if (result != settings_xml::Ok)
        return 0;

    const QStringList loaded = snapshot(values);
    QByteArray rewritten;
    const int saved = settings_xml::rewrite(text, values, rewritten);
    if (saved != settings_xml::Ok) {
        // Refused (the document would not read back as meant): nothing to write.
        FUZZ_CHECK(saved == settings_xml::NotWellFormed, "rewrite gave %d", saved);
        FUZZ_CHECK(rewritten.isEmpty(), "a refused rewrite gave a document");
        return 0;
    }
    StationValues again;
    FUZZ_CHECK(settings_xml::read(rewritten, again, telegramm, journal) == settings_xml::Ok,
               "the rewritten document does not read");
    const QStringList reloaded = snapshot(again);
    for (int i = 0; i < loaded.size(); ++i)
        FUZZ_CHECK(loaded.at(i) == reloaded.at(i), "value %d was '%s', after the rewrite '%s'", i,
                   qPrintable(loaded.at(i)), qPrintable(reloaded.at(i)));
    QByteArray second;
    FUZZ_CHECK(settings_xml::rewrite(rewritten, again, second) == settings_xml::Ok,
               "the rewritten document cannot be rewritten");
    FUZZ_CHECK(second == rewritten, "a second rewrite gave other bytes:\n%s\n--\n%s", rewritten.constData(),
               second.constData());
    return 0;
}
