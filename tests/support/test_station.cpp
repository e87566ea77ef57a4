#include "test_station.h"

#include "net/services.h"

#include "app/app_paths.h"
#include "app/file_integrity_check.h"
#include "app/event_log.h"
#include "app/platform.h"
#include "config/station_settings.h"

#include <QCryptographicHash>
#include <string>
#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TestStation::TestStation()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("services"));
}

TestStation::~TestStation()
{
    setApplicationDirectoryForTests(QString());
}

void TestStation::writeFile(const QString &relative, const QByteArray &content)
{
    const QString full = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(full));
    f.write(content);
}

QByteArray TestStation::readFile(const QString &relative) const
{
    QFile f(m_dir.filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void TestStation::addService(const QString &stationName, const QByteArray &content)
{
    const QString rel = QStringLiteral("services/") + platform::executableFileName(stationName);
    writeFile(rel, content);
    QFile::setPermissions(m_dir.filePath(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadGroup | QFile::ExeGroup);
}

void TestStation::writeManifest()
{
    QByteArray manifest;
    QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    const QDir root(m_dir.path());
    for (const QString &file : files) {
        const QString rel = root.relativeFilePath(file);
        if (rel == FileIntegrityCheck::manifestFileName() || rel.startsWith(QStringLiteral("archive/")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        manifest += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        manifest += "  " + rel.toUtf8() + "\n";
    }
    writeFile(FileIntegrityCheck::manifestFileName(), manifest);
}

void TestStation::activate()
{
    setApplicationDirectoryForTests(m_dir.path());
    StationSettings::instance()->resetForTests();
}

QString TestStation::archiveDir() const
{
    const QDate d = QDate::currentDate();
    const QString dir = m_dir.filePath(QStringLiteral("archive/%1/%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0')));
    QDir().mkpath(dir);
    return dir;
}

QByteArray TestStation::defaultSettingsXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Config>\n"
        " <DeltaError errorT=\"0.5\" errorH=\"5\"/>\n"
        " <CommonOptions hideFrequencyLabels=\"0\" noFallWindows=\"0\" indicatorType=\"0\" vSpeedUnits=\"0\""
        " tlmLogActive=\"1\" tuTest=\"1\" stopFlightCount=\"4\" minDistanceWindow=\"60\" telemetryEnabled=\"1\"/>\n"
        " <Autosearch stopThreshold=\"6.0\"/>\n"
        " <Station index=\"26063\" latitude=\"59.97\" longitude=\"30.30\" altitude=\"4\" north=\"0\""
        " vangleshift=\"0\" exeeding=\"10\" allowSChange=\"0\" forceSelectSonde=\"1\""
        " distanceDataCheckDisabled=\"1\" overStationAngle=\"95.0\" new_overStationAngle=\"85.0\""
        " writeCRDWithoutLock=\"0\" nettelemetryServer=\"127.0.0.1\" nettelemetryPort=\"18080\" meteoUploadEnabled=\"1\" telemetryEnabled=\"1\"/>\n"
        " <Stylesheet data=\"\" startHeight=\"720\" startWidth=\"1280\"/>\n"
        " <Distance window=\"60\" correction=\"0\" delay=\"0\" P=\"0.1\" distanceFilterType=\"0\" distanceFilterTau=\"0.1\"/>\n"
        " <StartPoint azimuth=\"120\" elevation=\"2\" distance=\"150\"/>\n"
        " <Meteo temperature=\"-5.2\" pressure=\"1012.3\" humidity=\"81\" windspeed=\"3\" winddirection=\"270\" cloudiness=\"32500\"/>\n"
        " <Zond A=\"1.2\" B=\"2.3\" C=\"3.4\" R1=\"4.5\" R2=\"5.6\" K=\"6.7\" N=\"7.8\" M=\"8.9\"/>\n"
        "</Config>\n");
}

QByteArray TestStation::defaultSondesIni()
{
    return QByteArrayLiteral(
        "; three sonde types\n"
        "[Sonde0]\nName = MRZ-3AK\nType = 1\nFMCode = 89\nindex = 0\nProcType = 0\n"
        "TelemetryRateMeteo = 8.0\nTelemetryRateCoord = 1.0\nTlmProcessorName = tlmdecoder.exe\n"
        "KillProcCmd =\nL616Code = \"09\"\n"
        "[Sonde1]\nName = AK2-02\nType = 2\nFMCode = 89\nindex = 1\nProcType = 1\n"
        "TelemetryRateMeteo = 2.0\nTelemetryRateCoord = 1.0\nTlmProcessorName = tlmdecoder.exe\n"
        "KillProcCmd =\nL616Code = \"58\"\n"
        "[Sonde2]\nName = I-2012\nType = 3\nFMCode = 89\nindex = 2\nProcType = 2\n"
        "TelemetryRateMeteo = 1.0\nTelemetryRateCoord = 1.0\nTlmProcessorName = tlmdecoder.exe\n"
        "KillProcCmd =\nL616Code = \"88\"\n");
}

void TestStation::writeDefaultStation()
{
    writeSettings(defaultSettingsXml());
    writeSondes(defaultSondesIni());
    addServicePrograms();
    writeManifest();
}

void TestStation::install(const QByteArray &settings, const QByteArray &sondes, const QByteArray &decoder)
{
    writeSettings(settings);
    writeSondes(sondes);
    addServicePrograms(decoder);
    writeManifest();
    activate();
}

void TestStation::resetUserStore() const
{
    QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
    store.setValue(QStringLiteral("ARCHIVE_PATH"), archiveDir());
    store.remove(QStringLiteral("ZOND_TYPE_ID"));
    store.sync();
}

QString TestStation::installStationBinary()
{
    const QString binary = filePath(QStringLiteral("wexa"));
    if (!QFile::copy(qEnvironmentVariable("WEXA_BINARY"), binary)
        || !QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    writeManifest();
    resetUserStore();
    return binary;
}

void TestStation::addServicePrograms(const QByteArray &decoder)
{
    for (const services::Service &service : services::kServices) {
        if (service.executable)
            addService(QString::fromLatin1(service.executable));
    }
    addService(QString::fromLatin1(services::kTelemetryDecoderExecutable), decoder);
}

void startEventLogIn(const QString &dir)
{
    QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
    store.setValue(QStringLiteral("ARCHIVE_PATH"), dir);
    store.sync();
    EventLog::instance()->start();
}

QByteArray eventLogText()
{
    QFile f(QString::fromUtf8(EventLog::instance()->logPath()));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void holdServicePortLock()
{
    // The ports are those of this network namespace: tests of trees that run
    // in namespaces of their own (unshare -n) cannot collide and take
    // different locks, so none waits out its time-out behind another's.
    std::string lockPath = "/tmp/wexa-service-ports.lock";
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/net", link, sizeof link - 1);
    if (n > 0) {
        std::string id;
        for (ssize_t i = 0; i < n; ++i) {
            if (link[i] >= '0' && link[i] <= '9')
                id += link[i];
        }
        if (!id.empty())
            lockPath = "/tmp/wexa-service-ports." + id + ".lock";
    }
    // Deliberately never closed: the lock goes with the process.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return;
    std::fprintf(stderr, "waiting for the service ports (another test holds them)\n");
    ::flock(fd, LOCK_EX);
}

QList<QByteArray> fileLines(const QString &path, bool *wholeLines)
{
    QFile f(path);
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    if (wholeLines)
        *wholeLines = text.isEmpty() || text.endsWith('\n');
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // after the last line feed, or a partial line
    return lines;
}
