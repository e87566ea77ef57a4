#include "config/station_settings.h"

#include "app/app_paths.h"
#include "app/event_log.h"
#include "app/platform.h"
#include "config/settings_document.h"
#include "config/settings_xml.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

StationSettings::StationSettings()
{
    setDefaults();
}

StationSettings *StationSettings::instance()
{
    static StationSettings *settings = new StationSettings();
    return settings;
}

void StationSettings::setDefaults()
{
    static_cast<StationValues &>(*this) = StationValues();
    selectedSondeCache = -1;
    sondesLoaded = false;
    sondeNumber.clear();
}

void StationSettings::resetForTests()
{
    qDeleteAll(sondeDefs);
    sondeDefs.clear();
    setDefaults();
}

namespace {

QString settingsPath()
{
    return applicationDirectory() + QStringLiteral("/settings.xml");
}

} // namespace

namespace {

// Reads settings.xml whole, as text: the parsers work on the bytes in memory.
bool readSettingsFile(QByteArray &bytes)
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = settings_xml::asReadInTextMode(file.readAll());
    return true;
}
} // namespace

int StationSettings::load()
{
    EventLog *log = EventLog::instance();
    log->write("loading settings.xml...\n");
    QByteArray bytes;
    if (!readSettingsFile(bytes)) {
        log->write("File failed to be opened.\n");
        return CannotOpen;
    }
    QList<QByteArray> journal;
    const int result = settings_xml::read(
        bytes, *this,
        servicesDirectory() + platform::executableFileName(QStringLiteral("telegramm.exe")), journal);
    for (const QByteArray &line : qAsConst(journal))
        log->write(line);
    return result;
}

int StationSettings::save(const QString &fileName)
{
    QByteArray base;
    if (!readSettingsFile(base))
        return CannotOpen;
    QByteArray text;
    const int result = settings_xml::rewrite(base, *this, text);
    if (result != Ok)
        return result;

    // A bare file name means the application directory's copy, the one load()
    // reads, whatever the working directory is.
    const QString target = QDir::isAbsolutePath(fileName) ? fileName : applicationDirectory() + QLatin1Char('/') + fileName;
    // Written to a temporary file and renamed, so a crash or a full disk never
    // leaves a half-written settings.xml behind.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return CannotOpen;
    if (out.write(text) != text.size() || !out.commit())
        return CannotOpen;
    return Ok;
}
