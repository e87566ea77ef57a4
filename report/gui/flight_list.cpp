#include "flight_list.h"

#include "flight_input.h"
#include "physics.h"
#include "report_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace report {

QStringList archiveMonthFolders(const QString &archivePath)
{
    QString p = QDir::fromNativeSeparators(archivePath);
    while (p.endsWith(QLatin1Char('/')) && p.size() > 1)
        p.chop(1);
    static const QRegularExpression month(QStringLiteral("^(.*)(\\d{4})/(\\d{2})$"));
    const QRegularExpressionMatch m = month.match(p);
    if (!m.hasMatch())
        return {p};
    const QDate d(m.captured(2).toInt(), m.captured(3).toInt(), 1);
    if (!d.isValid())
        return {p};
    QStringList out;
    for (int k = -1; k <= 1; ++k) {
        const QDate n = d.addMonths(k);
        out << m.captured(1) + QStringLiteral("%1/%2").arg(n.year(), 4, 10, QLatin1Char('0')).arg(n.month(), 2, 10, QLatin1Char('0'));
    }
    return out;
}

QString stationArchivePath()
{
    QSettings store(QStringLiteral("KVL_METEO"), QStringLiteral("VENTAROM"));
    return store.value(QStringLiteral("ARCHIVE_PATH")).toString();
}

QString baseNameOf(const QString &pathOrBase)
{
    static const char *const endings[] = {"info", "crd", "crdf", "tu", "temp", "bufr", "profile", "qc", "report.log"};
    for (const char *e : endings) {
        const QString dotted = QLatin1Char('.') + QLatin1String(e);
        if (pathOrBase.endsWith(dotted))
            return pathOrBase.left(pathOrBase.size() - dotted.size() + 1);
    }
    return pathOrBase.endsWith(QLatin1Char('.')) ? pathOrBase : pathOrBase + QLatin1Char('.');
}

namespace {

// As the run reads them: never blocking on a FIFO, never more than a
// flight's file may hold.
QByteArray readAll(const QString &path)
{
    QByteArray bytes;
    QString error;
    return readInputFile(path, bytes, error) ? bytes : QByteArray();
}

} // namespace

std::vector<FlightEntry> listFlights(const QStringList &folders)
{
    std::vector<FlightEntry> out;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.info")}, QDir::Files, QDir::Name)) {
            FlightEntry e;
            e.baseName = baseNameOf(fi.filePath());
            InfoFile info;
            if (!parseInfoFile(readAll(fi.filePath()), info).ok)
                continue;
            e.launch = QDateTime(QDate(info.year, info.month, info.day), QTime(info.hour, info.minute), Qt::UTC);
            std::vector<CoordLine> coords;
            const QByteArray companion = readAll(e.baseName + QLatin1String(kCoordCompanionSuffix));
            const bool haveCoords = !companion.isEmpty()
                ? parseCoordCompanionFile(companion, coords, LastLinePolicy::DropIncomplete).ok
                : parseCoordFile(readAll(e.baseName + QStringLiteral("crd")), coords, LastLinePolicy::DropIncomplete).ok;
            if (!haveCoords || coords.empty())
                continue;
            e.duration = coords.back().seconds;
            const double antenna = info.stationAltitude + info.radarAboveStation;
            e.topHeight = info.stationAltitude;
            for (size_t i = 1; i < coords.size(); ++i)
                e.topHeight = std::max(e.topHeight, antenna + rayPoint(coords[i].range, coords[i].elevation, kStandardRefractionFactor).height);
            e.hasTemp = QFileInfo::exists(e.baseName + QLatin1String(kTempSuffix));
            e.hasBufr = QFileInfo::exists(e.baseName + QLatin1String(kBufrSuffix));
            e.hasMarks = QFileInfo::exists(e.baseName + QLatin1String(kQcSuffix));
            out.push_back(e);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const FlightEntry &a, const FlightEntry &b) {
        return a.launch != b.launch ? a.launch > b.launch : a.baseName > b.baseName;
    });
    return out;
}

} // namespace report
