#include "config/sonde_catalogue_ini.h"

#include "config/value_conversion.h"
#include "core/c_format.h"

#include <INIReader.h>
#include <cmath>
#include <string>

namespace sonde_catalogue {

namespace {

struct CatalogueReader
{
    const INIReader &ini;
    std::string section;

    QString text(const char *key, const char *fallback) const
    {
        return QString::fromStdString(ini.Get(section, key, fallback));
    }
    bool has(const char *key) const { return ini.HasValue(section, key); }
    int integer(const char *key, int fallback) const
    {
        return has(key) ? conversion::catalogueInt(text(key, ""), fallback) : fallback;
    }
    float real(const char *key, float fallback) const
    {
        return has(key) ? static_cast<float>(conversion::catalogueReal(text(key, ""), fallback)) : fallback;
    }
    // A rate the main cycle turns into a count of range messages (the rate
    // times `factor`, as an int): a value that is not finite or whose count
    // does not fit an int takes the default, with a journal line. Zero and
    // negative rates keep their meaning (a line every cycle).
    float rate(const char *key, float fallback, float factor, int number, QList<QByteArray> &journal) const
    {
        if (!has(key))
            return fallback;
        const double value = conversion::catalogueReal(text(key, ""), fallback);
        constexpr double kIntLimit = 2147483648.0; // 2^31
        bool usable = std::isfinite(value) && std::fabs(value) < 3.0e38;
        if (usable) {
            const float count = static_cast<float>(value) * factor;
            usable = std::isfinite(count) && count > -kIntLimit && count < kIntLimit;
        }
        if (usable)
            return static_cast<float>(value);
        journal.append(cFormat("Sonde%d %s = %s cannot be used as a rate, default %f\n", number, key,
                               text(key, "").toUtf8().constData(), static_cast<double>(fallback)));
        return fallback;
    }
};

std::string sectionName(int n)
{
    return "Sonde" + std::to_string(n);
}

// The first value of the entry at `position` outside its accepted range, as
// "key = value, accepted range"; empty when every value may be used.
QString refusalOf(const SondeDef &def, const CatalogueReader &r, int position)
{
    if (def.index != position)
        return QStringLiteral("index = %1, accepted %2 (its position)").arg(r.text("index", "0")).arg(position);
    // A minus sign is dropped by the integer reading: "-1" would pass as 1.
    const QString procType = r.text("ProcType", "0").trimmed();
    if (def.ProcType < 0 || def.ProcType > kMaxProcType || (r.has("ProcType") && procType.contains(QLatin1Char('-'))))
        return QStringLiteral("ProcType = %1, accepted 0, 1 or 2").arg(procType);
    const struct
    {
        const char *key;
        float value;
    } rates[] = {{"TelemetryRateMeteo", def.TelemetryRateMeteo}, {"TelemetryRateCoord", def.TelemetryRateCoord}};
    for (const auto &rate : rates) {
        if (rate.value > kMaxCatalogueRate)
            return QStringLiteral("%1 = %2, accepted at most %3 (0 and below: every cycle)")
                .arg(QString::fromLatin1(rate.key), r.text(rate.key, "").trimmed())
                .arg(double(kMaxCatalogueRate));
    }
    return QString();
}

} // namespace

QList<SondeDef *> read(const QByteArray &content, QList<QByteArray> &journal)
{
    QList<SondeDef *> defs;
    // Read line by line from a file, a zero byte ends its line's text; the
    // reader of a text in memory would end the whole text there instead.
    QByteArray text;
    text.reserve(content.size());
    bool cut = false;
    for (const char c : content) {
        if (c == '\n')
            cut = false;
        else if (c == '\0')
            cut = true;
        if (!cut)
            text.append(c);
    }
    const INIReader ini(text.constData(), static_cast<size_t>(text.size()));
    if (ini.ParseError() < 0) {
        journal.append(QByteArrayLiteral("Can't load 'sondes.ini'\n"));
        return defs;
    }
    journal.append(QByteArrayLiteral("Loaded 'sondes.ini'\n"));
    int n = 0;
    QString name = QString::fromStdString(ini.Get(sectionName(n), "Name", "error"));
    while (name != QLatin1String("error")) {
        const CatalogueReader r{ini, sectionName(n)};
        SondeDef *def = new SondeDef;
        def->Name = name;
        def->Type = r.integer("Type", 0);
        def->FMCode = r.integer("FMCode", 89);
        def->index = r.integer("index", 0);
        def->ProcType = r.integer("ProcType", 0);
        def->TelemetryRateMeteo = r.rate("TelemetryRateMeteo", 8.0f, kMeteoCyclesPerRate, n, journal);
        def->TelemetryRateCoord = r.rate("TelemetryRateCoord", 1.0f, kCoordCyclesPerRate, n, journal);
        def->TlmProcessorName = r.text("TlmProcessorName", "notepad.exe");
        def->KillProcCmd = r.text("KillProcCmd", "");
        def->L616Code = r.text("L616Code", "").remove(QLatin1Char('"'));
        def->WmoRadiosondeType = r.text("WmoRadiosondeType", "").remove(QLatin1Char('"')).trimmed();
        def->refusal = refusalOf(*def, r, n);
        defs.append(def);
        ++n;
        journal.append(cFormat("Sonde %d %s %d %s %d %d %f\n", n, def->Name.toUtf8().constData(), def->FMCode,
                           def->TlmProcessorName.toUtf8().constData(), def->Type, def->index,
                           static_cast<double>(def->TelemetryRateMeteo)));
        if (!def->refusal.isEmpty())
            journal.append(cFormat("Sonde%d %s refused: %s; the station treats it as missing\n", n - 1,
                                   def->Name.toUtf8().constData(), def->refusal.toUtf8().constData()));
        name = QString::fromStdString(ini.Get(sectionName(n), "Name", "error"));
    }
    journal.append(QByteArrayLiteral("config read ok\n"));
    return defs;
}

const SondeDef *byId(const QList<SondeDef *> &defs, int id)
{
    for (const SondeDef *def : defs) {
        if (def->index == id && def->refusal.isEmpty())
            return def;
    }
    return nullptr;
}

const SondeDef *atPosition(const QList<SondeDef *> &defs, int position)
{
    if (position < 0 || position >= defs.size() || !defs.at(position)->refusal.isEmpty())
        return nullptr;
    return defs.at(position);
}

int positionOf(const QList<SondeDef *> &defs, int id)
{
    for (int i = 0; i < defs.size(); ++i) {
        if (defs.at(i)->index == id && defs.at(i)->refusal.isEmpty())
            return i;
    }
    return 0;
}

} // namespace sonde_catalogue
