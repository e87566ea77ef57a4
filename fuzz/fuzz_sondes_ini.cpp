// The sonde catalogue: any bytes as the text of sondes.ini, as the station
// reads the file once it has passed the integrity check. The entries and
// every lookup of a selected type must stay sound whatever the file holds,
// and every rate must give the main cycle an int count.
#include "fuzz_support.h"

#include "config/sonde_catalogue_ini.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int selected = provider.ConsumeIntegral<int>();
    const std::vector<char> rest = provider.ConsumeRemainingBytes<char>();
    const QByteArray ini(rest.data(), static_cast<int>(rest.size()));

    QList<QByteArray> journal;
    const QList<SondeDef *> defs = sonde_catalogue::read(ini, journal);
    FUZZ_CHECK(!journal.isEmpty() && journal.last() == "config read ok\n", "catalogue not finished");
    // Entries are sections Sonde0, Sonde1, ...: each needs at least "[Sonde0]"
    // and a Name entry, so the count is bounded by the file size.
    FUZZ_CHECK(defs.size() <= ini.size() / 12 + 1, "%d entries from %d bytes", int(defs.size()), int(ini.size()));
    for (const SondeDef *def : defs) {
        FUZZ_CHECK(def != nullptr, "null entry");
        FUZZ_CHECK(def->Name != QLatin1String("error"), "entry named as the missing marker");
        FUZZ_CHECK(!def->L616Code.contains(QLatin1Char('"')), "quote left in L616Code");
        // Integers are read from their digits only: never negative.
        for (const int v : {def->Type, def->FMCode, def->index, def->ProcType})
            FUZZ_CHECK(v >= 0, "negative integer %d", v);
        const float coordCount = def->TelemetryRateCoord * kCoordCyclesPerRate;
        const float meteoCount = def->TelemetryRateMeteo * kMeteoCyclesPerRate;
        FUZZ_CHECK(std::isfinite(coordCount) && std::fabs(coordCount) < 2147483648.0f, "coordinate rate %g",
                   double(def->TelemetryRateCoord));
        FUZZ_CHECK(std::isfinite(meteoCount) && std::fabs(meteoCount) < 2147483648.0f, "meteo rate %g",
                   double(def->TelemetryRateMeteo));
        (void)static_cast<int>(coordCount);
        (void)static_cast<int>(meteoCount);
    }

    // The lookups with a selected type that may lie outside the catalogue.
    const SondeDef *byPosition = sonde_catalogue::atPosition(defs, selected);
    if (byPosition)
        FUZZ_CHECK(defs.contains(const_cast<SondeDef *>(byPosition)), "entry from nowhere");
    const SondeDef *byId = sonde_catalogue::byId(defs, selected);
    if (byId)
        FUZZ_CHECK(byId->index == selected, "entry with another id");
    const int position = sonde_catalogue::positionOf(defs, selected);
    FUZZ_CHECK(position == 0 || (position > 0 && position < defs.size()), "position %d", position);
    qDeleteAll(defs);
    return 0;
}
