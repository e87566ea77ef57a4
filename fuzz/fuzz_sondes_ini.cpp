// The sonde catalogue: any bytes as sondes.ini, listed with its digest in the
// integrity manifest so that loadSondes() reads it. The entries and every
// lookup of the selected type must stay sound whatever the file holds.
#include "fuzz_support.h"

#include "config/station_settings.h"

#include <QCryptographicHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int selected = provider.ConsumeIntegral<int>();
    const std::vector<char> rest = provider.ConsumeRemainingBytes<char>();
    const QByteArray ini(rest.data(), static_cast<int>(rest.size()));

    const fuzz::AppDirectory &dir = fuzz::AppDirectory::instance();
    dir.write("sondes.ini", ini);
    dir.write("integrity.sha256",
              QCryptographicHash::hash(ini, QCryptographicHash::Sha256).toHex() + "  sondes.ini\n");

    StationSettings *settings = StationSettings::instance();
    settings->resetForTests();
    settings->loadSondes();
    FUZZ_CHECK(settings->sondesLoaded, "catalogue not marked loaded");
    // Entries are sections Sonde0, Sonde1, ...: each needs at least "[Sonde0]"
    // and a Name entry, so the count is bounded by the file size.
    FUZZ_CHECK(settings->sondeDefs.size() <= ini.size() / 12 + 1, "%d entries from %d bytes",
               int(settings->sondeDefs.size()), int(ini.size()));
    for (const SondeDef *def : qAsConst(settings->sondeDefs)) {
        FUZZ_CHECK(def != nullptr, "null entry");
        FUZZ_CHECK(def->Name != QLatin1String("error"), "entry named as the missing marker");
        FUZZ_CHECK(!def->L616Code.contains(QLatin1Char('"')), "quote left in L616Code");
        // Integers are read from their digits only: never negative.
        for (const int v : {def->Type, def->FMCode, def->index, def->ProcType})
            FUZZ_CHECK(v >= 0, "negative integer %d", v);
    }

    // The selection lookups with a selected type that may lie outside the
    // catalogue (never -1: that would read the per-user store instead).
    settings->selectedSondeCache = selected == -1 ? 0 : selected;
    const SondeDef *byPosition = settings->selectedSondeByPosition();
    if (byPosition)
        FUZZ_CHECK(settings->sondeDefs.contains(const_cast<SondeDef *>(byPosition)), "entry from nowhere");
    const SondeDef *byId = settings->selectedSondeById();
    if (byId)
        FUZZ_CHECK(byId->index == settings->selectedSondeCache, "entry with another id");
    (void)settings->sondeProcType();
    (void)settings->sondeRateMeteo();
    (void)settings->sondeRateCoord();
    (void)settings->sondeFMCode(selected);
    (void)settings->sondeName(selected);
    const int position = settings->sondePosition(selected);
    FUZZ_CHECK(position == 0 || (position > 0 && position < settings->sondeDefs.size()), "position %d", position);
    FUZZ_CHECK(!settings->sondeL616Code().isEmpty(), "empty sonde code");
    return 0;
}
