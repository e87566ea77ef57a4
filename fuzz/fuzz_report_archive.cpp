// The report program's reading of a flight: any bytes as the info file, the
// coordinate file (or its companion) and the meteo file, separated in the
// input by two zero bytes. Whatever the files hold, parsing either accepts
// them or gives a reason, and an accepted flight goes through the profile,
// the levels and the TEMP coder without a fault.
#include "fuzz_support.h"

#include "flight_input.h"
#include "levels.h"
#include "profile.h"
#include "temp_coder.h"

#include <QDateTime>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QList<QByteArray> parts = all.split('\0');
    QByteArray files[3];
    int k = 0;
    for (int i = 0; i < parts.size() && k < 3; ++i) {
        if (parts[i].isEmpty() && i > 0)
            continue; // the second zero of a separator
        files[k++] = parts[i];
    }
    using namespace report;
    FlightInput input;
    const bool companion = size > 0 && (data[0] & 1);
    for (LastLinePolicy policy : {LastLinePolicy::Reject, LastLinePolicy::DropIncomplete}) {
        ParseResult info = parseInfoFile(files[0], input.info);
        ParseResult crd = companion ? parseCoordCompanionFile(files[1], input.coords, policy)
                                    : parseCoordFile(files[1], input.coords, policy);
        ParseResult tu = parseMeteoFile(files[2], input.meteo, policy);
        for (const ParseResult *r : {&info, &crd, &tu})
            FUZZ_CHECK(r->ok || !r->error.isEmpty(), "a file refused without a reason");
        if (!info.ok || !crd.ok || !tu.ok)
            continue;
        for (size_t i = 1; i < input.coords.size(); ++i)
            FUZZ_CHECK(input.coords[i].seconds >= input.coords[i - 1].seconds, "coordinate time goes back");
        const QDateTime launch = launchTimeUtc(input.info, QTimeZone::utc());
        const Profile profile = buildProfile(input, launch.isValid() ? launch : QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        FUZZ_CHECK(profile.levels.size() == input.coords.size(), "one level per coordinate line");
        const Sounding s = analyseProfile(profile);
        for (size_t i = 1; i < s.significantTemperature.size(); ++i)
            FUZZ_CHECK(s.significantTemperature[i].pressure < s.significantTemperature[i - 1].pressure,
                       "significant levels out of order");
        TempIdentification id;
        id.stationIndex = input.info.stationIndex;
        id.launchUtc = launch;
        const TempReport temp = encodeTemp(s, id, true);
        (void)temp.text();
        (void)profileFileText(profile);
    }
    return 0;
}
