// The sonde catalogue (sondes.ini) and the selected sonde type.
#include "config/station_settings.h"

#include "app/app_paths.h"
#include "app/event_log.h"
#include "app/file_integrity_check.h"
#include "config/archive_path.h"
#include "config/sonde_catalogue_ini.h"

#include <QDate>
#include <QFile>
#include <QSettings>
#include <cstdio>

namespace {

const char kSelectedSondeKey[] = "/ZOND_TYPE_ID";

QSettings *openStore()
{
    return new QSettings(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
}

} // namespace

void StationSettings::loadSondes()
{
    if (sondesLoaded)
        return;
    sondesLoaded = true;

    const QString path = applicationDirectory() + QStringLiteral("/sondes.ini");
    if (!FileIntegrityCheck::instance()->checkFile(path))
        return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        EventLog::instance()->write("Can't load 'sondes.ini'\n");
        std::printf("%s\n", path.toLocal8Bit().constData());
        std::fflush(stdout);
        return;
    }
    EventLog *log = EventLog::instance();
    QList<QByteArray> journal;
    sondeDefs.append(sonde_catalogue::read(file.readAll(), journal));
    for (const QByteArray &line : qAsConst(journal))
        log->write(line);
}

int StationSettings::selectedSondeType()
{
    if (selectedSondeCache != -1)
        return selectedSondeCache;
    QScopedPointer<QSettings> store(openStore());
    if (store->status() != QSettings::NoError) {
        EventLog::instance()->write("settings error\r\n");
        return 0;
    }
    return store->value(QLatin1String(kSelectedSondeKey), 0).toInt();
}

void StationSettings::writeNumBySondeDefIdx(int position)
{
    if (position < 0 || position >= sondeDefs.size()) {
        EventLog::instance()->write("idx error in writeNumBySondeDefIdx()\n");
        return;
    }
    selectedSondeCache = position;
    QScopedPointer<QSettings> store(openStore());
    store->setValue(QLatin1String(kSelectedSondeKey), sondeDefs.at(position)->index);
    store->sync();
}

const SondeDef *StationSettings::selectedSondeById()
{
    return sonde_catalogue::byId(sondeDefs, selectedSondeType());
}

const SondeDef *StationSettings::selectedSondeByPosition()
{
    return sonde_catalogue::atPosition(sondeDefs, selectedSondeType());
}

int StationSettings::sondeProcType()
{
    const SondeDef *def = selectedSondeById();
    return def ? def->ProcType : 0;
}

float StationSettings::sondeRateMeteo()
{
    const SondeDef *def = selectedSondeById();
    return def ? def->TelemetryRateMeteo : 0.0f;
}

float StationSettings::sondeRateCoord()
{
    const SondeDef *def = selectedSondeById();
    return def ? def->TelemetryRateCoord : 0.0f;
}

int StationSettings::sondeFMCode(int id) const
{
    const SondeDef *def = sonde_catalogue::byId(sondeDefs, id);
    return def ? def->FMCode : 0;
}

QString StationSettings::sondeName(int id) const
{
    const SondeDef *def = sonde_catalogue::byId(sondeDefs, id);
    return def ? def->Name : QString();
}

int StationSettings::sondePosition(int id) const
{
    return sonde_catalogue::positionOf(sondeDefs, id);
}

QString StationSettings::sondeWmoRadiosondeType()
{
    const SondeDef *def = selectedSondeByPosition();
    return def ? def->WmoRadiosondeType : QString();
}

QString StationSettings::sondeL616Code()
{
    const SondeDef *def = selectedSondeByPosition();
    if (!def || def->L616Code.isEmpty())
        return QStringLiteral("/////");
    return def->L616Code;
}

QString StationSettings::currentArchivePath()
{
    const QDate today = QDate::currentDate();
    QScopedPointer<QSettings> store(openStore());
    if (store->status() != QSettings::NoError) {
        EventLog::instance()->write("settings error\r\n");
        return QString();
    }
    const QString stored = store->value(QStringLiteral("ARCHIVE_PATH"), QStringLiteral("C:/2021/error/")).toString();
    const ArchivePathRollover rolled = rollArchivePath(stored, today.year(), today.month());
    if (rolled.monthChanged) {
        store->setValue(QStringLiteral("ARCHIVE_PATH"), rolled.afterMonth);
        store->sync();
        EventLog::instance()->updatePath();
    }
    if (rolled.yearChanged) {
        store->setValue(QStringLiteral("ARCHIVE_PATH"), rolled.afterYear);
        store->sync();
        EventLog::instance()->updatePath();
    }
    return rolled.afterYear;
}
