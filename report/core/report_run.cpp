#include "report_run.h"

#include "bufr_coder.h"
#include "levels.h"
#include "temp_coder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace report {

namespace {

bool readWhole(const QString &path, QByteArray &bytes, QString &error)
{
    QFile f(path);
    if (!f.exists()) {
        error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    bytes = f.readAll();
    return true;
}

} // namespace

void appendReportLog(const QString &baseName, const QString &text)
{
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")).toUtf8()
        + "\t" + text.toUtf8().replace('\n', ' ') + "\n";
    const QByteArray path = QFile::encodeName(baseName + QLatin1String(kLogSuffix));
    // Appended, never followed through a symbolic link.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t w = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    (void)w;
    ::close(fd);
}

namespace {

int parseIndex(const QString &index, int &block, int &station)
{
    bool ok = false;
    const int v = index.trimmed().toInt(&ok);
    if (!ok || index.trimmed().size() != 5)
        return false;
    block = v / 1000;
    station = v % 1000;
    return true;
}

QString cloudGroupOf(const QString &code)
{
    const QString c = code.trimmed().remove(QLatin1Char(' '));
    if (c.size() != 5)
        return {};
    for (QChar ch : c)
        if (!ch.isDigit() && ch != QLatin1Char('/') && ch != QLatin1Char('X') && ch != QLatin1Char('x'))
            return {};
    return c.toUpper();
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo info(path);
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open()) {
        error = QStringLiteral("%1: %2").arg(path, tmp.errorString());
        return false;
    }
    if (tmp.write(bytes) != bytes.size() || !tmp.flush() || ::fsync(tmp.handle()) != 0) {
        error = QStringLiteral("%1: cannot write (%2)").arg(path, tmp.errorString());
        return false;
    }
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(path);
    tmp.close();
    if (::rename(from.constData(), to.constData()) != 0) {
        error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

bool parseArguments(const QStringList &argsIn, RunRequest &request)
{
    QStringList args = argsIn;
    if (args.size() == 1) {
        // The batch line's form: base name and "*" written together.
        QString a = args[0].trimmed();
        if (a.endsWith(QStringLiteral("* 100"))) {
            request.firstPart = true;
            a.chop(5);
        } else if (a.endsWith(QLatin1Char('*'))) {
            a.chop(1);
        } else {
            return false;
        }
        request.baseName = a;
    } else if (args.size() == 2 || args.size() == 3) {
        request.baseName = args[0];
        const QString b = args.size() == 3 ? args[1] + QLatin1Char(' ') + args[2] : args[1];
        const QString mode = b.simplified();
        if (mode == QLatin1String("*"))
            request.firstPart = false;
        else if (mode == QLatin1String("* 100"))
            request.firstPart = true;
        else
            return false;
    } else {
        return false;
    }
    if (request.baseName.isEmpty() || !request.baseName.endsWith(QLatin1Char('.')))
        return false;
    return true;
}

bool readFlight(const RunRequest &request, FlightInput &input, QStringList &notes, QString &error)
{
    const QString base = request.baseName;
    // During the flight the station is still appending: a last line without
    // its line end is the one being written.
    const LastLinePolicy policy = request.firstPart ? LastLinePolicy::DropIncomplete : LastLinePolicy::Reject;
    QByteArray bytes;
    if (!readWhole(base + QStringLiteral("info"), bytes, error))
        return false;
    ParseResult r = parseInfoFile(bytes, input.info);
    if (!r.ok) {
        error = QStringLiteral("%1info: %2").arg(base, r.error);
        return false;
    }

    const QString companion = base + QLatin1String(kCoordCompanionSuffix);
    bool haveCoords = false;
    if (QFileInfo::exists(companion)) {
        QString why;
        if (readWhole(companion, bytes, why)) {
            r = parseCoordCompanionFile(bytes, input.coords, policy);
            if (r.ok) {
                haveCoords = true;
                if (r.droppedIncompleteLastLine)
                    notes << QStringLiteral("%1: last line still being written, left out").arg(companion);
            } else {
                why = r.error;
            }
        }
        if (!haveCoords)
            notes << QStringLiteral("%1: %2; the coordinate file is used instead").arg(companion, why);
    }
    if (!haveCoords) {
        if (!readWhole(base + QStringLiteral("crd"), bytes, error))
            return false;
        r = parseCoordFile(bytes, input.coords, policy);
        if (!r.ok) {
            error = QStringLiteral("%1crd: %2").arg(base, r.error);
            return false;
        }
        if (r.droppedIncompleteLastLine)
            notes << QStringLiteral("%1crd: last line still being written, left out").arg(base);
    }
    if (!readWhole(base + QStringLiteral("tu"), bytes, error))
        return false;
    r = parseMeteoFile(bytes, input.meteo, policy);
    if (!r.ok) {
        error = QStringLiteral("%1tu: %2").arg(base, r.error);
        return false;
    }
    if (r.droppedIncompleteLastLine)
        notes << QStringLiteral("%1tu: last line still being written, left out").arg(base);
    return true;
}

bool makeProducts(const FlightInput &input, const RunRequest &request, ReportProducts &products, QString &error)
{
    const QDateTime launch = launchTimeUtc(input.info, request.zone);
    if (!launch.isValid()) {
        error = QStringLiteral("the launch time does not exist in the station's time zone");
        return false;
    }
    if (request.marks.empty()) {
        products.profile = buildProfile(input, launch, request.options);
    } else {
        FlightInput marked = input;
        applyQcMarks(request.marks, marked);
        products.profile = buildProfile(marked, launch, request.options);
        applyQcMarks(request.marks, products.profile);
    }
    const Profile &profile = products.profile;
    if (profile.levels.size() < 2 || profile.burstIndex == 0
        || profile.levels[profile.burstIndex].geopotential - profile.levels[0].geopotential < 100) {
        error = QStringLiteral("the sonde never left the ground (no level 100 m above the station)");
        return false;
    }
    const Sounding sounding = analyseProfile(profile);
    if (sounding.standard.empty() && sounding.significantTemperature.size() < 2) {
        error = QStringLiteral("no usable levels (temperature missing throughout)");
        return false;
    }

    TempIdentification tid;
    tid.stationIndex = input.info.stationIndex.trimmed();
    tid.launchUtc = launch;
    const QString rara = input.info.l616Code.trimmed();
    tid.radiosondeType = (rara.size() >= 1 && rara.size() <= 3 && rara.toInt() > 0) ? rara.right(2).rightJustified(2, QLatin1Char('0')) : QStringLiteral("//");
    tid.cloudGroup = cloudGroupOf(input.info.cloudCode);
    const TempReport temp = encodeTemp(sounding, tid, !request.firstPart);
    products.tempText = temp.text().toUtf8();

    BufrIdentification bid;
    if (!parseIndex(input.info.stationIndex, bid.blockNumber, bid.stationNumber)) {
        error = QStringLiteral("station index \"%1\" is not five digits").arg(input.info.stationIndex);
        return false;
    }
    bool ok = false;
    const int type = rara.toInt(&ok);
    bid.radiosondeType = ok && type > 0 && type < 255 ? type : -1;
    bid.sondeSerial = input.info.sondeSerial.trimmed();
    bid.latitude = input.info.latitude;
    bid.longitude = input.info.longitude;
    bid.stationAltitude = input.info.stationAltitude;
    bid.launchUtc = launch;
    bid.cloudGroup = tid.cloudGroup;
    const BufrResult bufr = encodeBufr(profile, sounding, bid);
    if (!bufr.ok) {
        error = QStringLiteral("BUFR: %1").arg(bufr.error);
        return false;
    }
    products.bufr = bufr.message;
    products.profileText = profileFileText(profile);
    return true;
}

bool loadQcMarks(const QString &baseName, QcMarks &marks, QString &error)
{
    marks.clear();
    QFile f(baseName + QLatin1String(kQcSuffix));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    if (!parseQcFile(f.readAll(), marks, error)) {
        error = QStringLiteral("%1: %2").arg(f.fileName(), error);
        return false;
    }
    return true;
}

RunOutcome runReport(const RunRequest &given)
{
    RunOutcome out;
    FlightInput input;
    ReportProducts products;
    QString error;
    RunRequest request = given;
    const QString mode = request.firstPart ? QStringLiteral("* 100") : QStringLiteral("*");
    if (QFile::exists(request.baseName + QLatin1String(kQcSuffix)) && !loadQcMarks(request.baseName, request.marks, error)) {
        out.error = error;
        appendReportLog(request.baseName, QStringLiteral("report (%1) not written: %2").arg(mode, error));
        return out;
    }
    if (!request.marks.empty())
        out.notes << QStringLiteral("%1 quality-control marks applied").arg(request.marks.size());
    if (!readFlight(request, input, out.notes, error) || !makeProducts(input, request, products, error)) {
        out.error = error;
        for (const QString &n : out.notes)
            appendReportLog(request.baseName, n);
        appendReportLog(request.baseName, QStringLiteral("report (%1) not written: %2").arg(mode, error));
        return out;
    }
    for (const QString &n : out.notes)
        appendReportLog(request.baseName, n);
    const std::pair<const char *, const QByteArray *> files[] = {
        {kProfileSuffix, &products.profileText}, {kTempSuffix, &products.tempText}, {kBufrSuffix, &products.bufr}};
    for (const auto &f : files) {
        const QString path = request.baseName + QLatin1String(f.first);
        if (!writeFileAtomically(path, *f.second, error)) {
            out.error = error;
            appendReportLog(request.baseName, QStringLiteral("report (%1): %2").arg(mode, error));
            return out;
        }
        out.written << path;
    }
    appendReportLog(request.baseName, QStringLiteral("report (%1) written: %2 levels, %3").arg(mode).arg(products.profile.levels.size()).arg(out.written.join(QStringLiteral(", "))));
    out.ok = true;
    return out;
}

} // namespace report
