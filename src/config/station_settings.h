#pragma once

#include "config/station_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Every value of settings.xml, the sonde catalogue, the selected sonde type
// and the archive directory. A process-wide singleton used from the GUI thread.
// The values of settings.xml are those of StationValues; the five sections are
// also reached through the pointers below, which never change.
class StationSettings : public StationValues
{
public:
    static StationSettings *instance();

    // Result codes of load() and save() (those of settings_xml).
    enum Result { Ok = 0, CannotOpen = -1, NotWellFormed = -2, NoConfigRoot = -3 };

    // Reads the application directory's settings.xml over the current values.
    int load();
    // Rewrites the Zond and Meteo sections of the application directory's
    // settings.xml. `fileName` is resolved against the application directory
    // when it is relative, so the file written is the one load() reads.
    int save(const QString &fileName = QStringLiteral("settings.xml"));

    // The archive directory for this moment, rolled over to the current year
    // and month; a null string when the per-user store cannot be read.
    QString currentArchivePath();

    // Sonde catalogue and selection.
    void loadSondes();
    int selectedSondeType();
    void writeNumBySondeDefIdx(int position);
    int sondeProcType();
    float sondeRateMeteo();
    float sondeRateCoord();
    int sondeFMCode(int id) const;
    QString sondeName(int id) const;
    int sondePosition(int id) const;
    QString sondeL616Code();
    // WmoRadiosondeType of the selected entry, by position; empty when none.
    QString sondeWmoRadiosondeType();
    // The selected entry addressed by position, or null when the selected id
    // is not a valid position (empty catalogue, id beyond the list).
    const SondeDef *selectedSondeByPosition();
    // The selected entry addressed by its index value, or null.
    const SondeDef *selectedSondeById();

    void setSondeNumber(const QString &number) { sondeNumber = number; }

    // Forgets everything; for tests that load several files in one process.
    void resetForTests();

    ZondRecord *const zond = &zondValues;
    MeteoRecord *const meteo = &meteoValues;
    StationRecord *const station = &stationValues;
    DistanceRecord *const distance = &distanceValues;
    StartPointRecord *const startPoint = &startPointValues;
    QList<SondeDef *> sondeDefs;

    int selectedSondeCache = -1;
    bool sondesLoaded = false;
    QString sondeNumber;

private:
    StationSettings();
    StationSettings(const StationSettings &) = delete;
    StationSettings &operator=(const StationSettings &) = delete;
    void setDefaults();
};
