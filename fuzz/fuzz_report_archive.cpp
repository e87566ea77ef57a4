// The report program's reading of a flight: any bytes as the info file, the
// full-precision companion of the coordinate file, the coordinate file and
// the meteo file, separated in the input by two zero bytes (a missing part
// is an empty file; the first byte's low bit says whether the companion is
// there). The four go through the same reading as a run (parseFlightFiles:
// bounds, bad lines, the companion's fallback); whatever they hold, the
// flight is either read or refused with a reason, and a flight that is read
// goes through the profile, its file text, the levels and the TEMP coder
// without a fault.
#include "fuzz_support.h"

#include "flight_input.h"
#include "levels.h"
#include "profile.h"
#include "temp_coder.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // Split at "\0\0" only, so that a single zero byte stays inside a file.
    QByteArray parts[4];
    int k = 0, from = 0;
    while (k < 3) {
        const int at = all.indexOf(QByteArray("\0\0", 2), from);
        if (at < 0)
            break;
        parts[k++] = all.mid(from, at - from);
        from = at + 2;
    }
    parts[k] = all.mid(from);
    using namespace report;
    FlightFiles files;
    files.base = QStringLiteral("/flight/5.3.2021-14.7.");
    files.info = parts[0];
    files.companion = parts[1];
    files.coords = parts[2];
    files.meteo = parts[3];
    files.haveCompanion = size > 0 && (data[0] & 1);
    for (LastLinePolicy policy : {LastLinePolicy::Reject, LastLinePolicy::DropIncomplete}) {
        FlightInput input;
        QStringList notes;
        QString error;
        if (!parseFlightFiles(files, policy, input, notes, error)) {
            FUZZ_CHECK(!error.isEmpty(), "a flight refused without a reason");
            continue;
        }
        FUZZ_CHECK(!input.coords.empty() && !input.meteo.empty(), "a flight read without lines");
        for (size_t i = 0; i < input.coords.size(); ++i) {
            const CoordLine &c = input.coords[i];
            FUZZ_CHECK(c.seconds >= 0 && c.seconds <= kMaxFlightSeconds, "coordinate time outside the flight");
            FUZZ_CHECK(c.range >= 0 && c.range <= kMaxSlantRange, "range outside its bounds");
            FUZZ_CHECK(std::fabs(c.azimuth) <= kMaxAzimuthRadians && std::fabs(c.elevation) <= kMaxElevationRadians,
                       "angle outside its bounds");
            FUZZ_CHECK(i == 0 || c.seconds >= input.coords[i - 1].seconds, "coordinate time goes back");
        }
        for (const MeteoLine &m : input.meteo) {
            FUZZ_CHECK(m.seconds >= 0 && m.seconds <= kMaxFlightSeconds, "meteo time outside the flight");
            FUZZ_CHECK(isMissing(m.temperature) || (m.temperature >= kMinTemperature && m.temperature <= kMaxTemperature),
                       "temperature outside its bounds");
            FUZZ_CHECK(isMissing(m.humidity) || (m.humidity >= kMinHumidity && m.humidity <= kMaxHumidity),
                       "humidity outside its bounds");
        }
        const QDateTime launch = launchTimeUtc(input.info, QTimeZone::utc());
        const Profile profile = buildProfile(input, launch.isValid() ? launch : QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        FUZZ_CHECK(profile.levels.size() == input.coords.size() + (profile.surfaceFromInfo ? 1 : 0),
                   "one level per coordinate line, and the surface");
        FUZZ_CHECK(profile.levels.front().seconds == 0, "the surface level is not at the launch");
        const Sounding s = analyseProfile(profile);
        for (size_t i = 1; i < s.significantTemperature.size(); ++i)
            FUZZ_CHECK(s.significantTemperature[i].pressure < s.significantTemperature[i - 1].pressure,
                       "significant levels out of order");
        TempIdentification id;
        id.stationIndex = input.info.stationIndex;
        id.launchUtc = launch;
        const TempReport temp = encodeTemp(s, id, true);
        (void)temp.text();
        const QByteArray text = profileFileText(profile);
        FUZZ_CHECK(text.count('\n') == static_cast<int>(profile.levels.size()) + 1, "one profile line per level");
    }
    return 0;
}
