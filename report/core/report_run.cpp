#include "report_run.h"

#include "bufr_coder.h"
#include "bulletins.h"
#include "levels.h"
#include "self_check.h"
#include "temp_coder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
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

// 0 35 035 from the profile: a sonde that came down after its highest
// level had its balloon burst; one that was still rising when the
// coordinates end was lost (signal or tracking) or stopped by the
// operator, which the files do not tell apart: missing.
int terminationReasonOf(const Profile &profile)
{
    const size_t top = static_cast<size_t>(std::max(0, profile.burstIndex));
    if (top + 1 >= profile.levels.size())
        return -1;
    const double zTop = profile.levels[top].geopotential;
    double zLow = zTop;
    for (size_t i = top + 1; i < profile.levels.size(); ++i)
        if (!isMissing(profile.levels[i].geopotential))
            zLow = std::min(zLow, profile.levels[i].geopotential);
    return zTop - zLow > 500 ? 1 : -1; // 1: balloon burst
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
        input.roundedCoordinates = true;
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

    const ReportSettings &settings = request.settings;
    products.warnings.clear();
    // The WMO radiosonde type of the sonde type (code table 3685, the same
    // figures for 0 02 011): from the catalogue through the info file.
    bool typeOk = false;
    const int wmoType = input.info.wmoSondeType.trimmed().toInt(&typeOk);
    const bool haveType = typeOk && wmoType >= 0 && wmoType < 255;
    if (!haveType)
        products.warnings << QStringLiteral("the sonde type has no WMO radiosonde type (WmoRadiosondeType in sondes.ini): 0 02 011 and 31313 rara are missing");
    if (settings.originatingCentre < 0)
        products.warnings << QStringLiteral("no originating centre (setting OriginatingCentre): BUFR section 1 carries 65535");

    TempIdentification tid;
    tid.stationIndex = input.info.stationIndex.trimmed();
    tid.launchUtc = launch;
    tid.radiosondeType = haveType ? QStringLiteral("%1").arg(wmoType % 100, 2, 10, QLatin1Char('0')) : QStringLiteral("//");
    tid.solarCorrection = settings.solarCorrection;
    tid.trackingTechnique = settings.trackingTechnique;
    tid.measuringEquipment = settings.measuringEquipment;
    tid.cloudGroup = cloudGroupOf(input.info.cloudCode);
    const TempReport temp = encodeTemp(sounding, tid, !request.firstPart);
    products.tempText = temp.text().toUtf8();

    BufrIdentification bid;
    if (!parseIndex(input.info.stationIndex, bid.blockNumber, bid.stationNumber)) {
        error = QStringLiteral("station index \"%1\" is not five digits").arg(input.info.stationIndex);
        return false;
    }
    bid.originatingCentre = settings.originatingCentre;
    bid.originatingSubCentre = settings.originatingSubCentre;
    bid.radiosondeType = haveType ? wmoType : -1;
    bid.solarCorrection = settings.solarCorrection;
    bid.trackingTechnique = settings.trackingTechnique;
    bid.measuringEquipment = settings.measuringEquipment;
    bid.heightCalculation = settings.heightCalculation;
    // 0 01 082 stays missing: the station does not number its ascents, and
    // one number from a setting would repeat in every flight.
    bid.terminationReason = request.firstPart ? -1 : terminationReasonOf(profile);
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
    products.checkFailures = selfCheck(products.bufr, temp);

    // Bulletins for the message switch, when the station has headings.
    const QDateTime nominal = QDateTime(launch.addSecs(30 * 60).date(), QTime(launch.addSecs(30 * 60).time().hour(), 0), Qt::UTC);
    products.tempBulletins.clear();
    products.bufrBulletin.clear();
    products.bufrFileName.clear();
    if (settings.cccc.isEmpty()) {
        products.warnings << QStringLiteral("no CCCC (setting CCCC): no bulletins written");
    } else {
        int sequence = 1;
        const std::pair<const QString *, const QString *> parts[] = {
            {&temp.partA, &settings.headingA}, {&temp.partB, &settings.headingB},
            {&temp.partC, &settings.headingC}, {&temp.partD, &settings.headingD}};
        for (const auto &part : parts) {
            if (part.first->isEmpty())
                continue;
            if (part.second->isEmpty()) {
                products.warnings << QStringLiteral("no heading for %1 (setting HeadingPart%2): its bulletin is not written")
                                         .arg(part.first->left(4), part.first->mid(2, 1));
                continue;
            }
            products.tempBulletins += gtsBulletin(*part.second, settings.cccc, nominal, part.first->toLatin1(), false, sequence++);
        }
        if (settings.headingBufr.isEmpty()) {
            products.warnings << QStringLiteral("no heading for the BUFR bulletin (setting HeadingBufr): it is not written");
        } else {
            products.bufrFileName = wmoFileName(settings.headingBufr, settings.cccc, nominal, QStringLiteral("bin"));
            products.bufrBulletin = (settings.headingBufr + QLatin1Char(' ') + settings.cccc + QLatin1Char(' ') + headingTime(nominal)).toLatin1()
                + "\r\r\n" + products.bufr;
        }
    }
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

bool writeExtraOutputs(const QString &baseName, const ReportProducts &products, QStringList &written, QString &error)
{
    if (!products.tempBulletins.isEmpty()) {
        const QString path = baseName + QLatin1String(kTempBulletinSuffix);
        if (!writeFileAtomically(path, products.tempBulletins, error))
            return false;
        written << path;
    }
    if (!products.bufrBulletin.isEmpty() && !products.bufrFileName.isEmpty()) {
        const QString path = QFileInfo(baseName + QLatin1String(kBufrSuffix)).absolutePath() + QLatin1Char('/') + products.bufrFileName;
        if (!writeFileAtomically(path, products.bufrBulletin, error))
            return false;
        written << path;
    }
    // The mark of a failed self-check: the messages are written all the
    // same, and the operator decides; a passing run takes an old mark away.
    const QString flag = baseName + QLatin1String(kCheckFailedSuffix);
    if (products.checkFailures.isEmpty()) {
        QFile::remove(flag);
    } else {
        if (!writeFileAtomically(flag, (products.checkFailures.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error))
            return false;
        written << flag;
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
    if (!writeExtraOutputs(request.baseName, products, out.written, error)) {
        out.error = error;
        appendReportLog(request.baseName, QStringLiteral("report (%1): %2").arg(mode, error));
        return out;
    }
    for (const QString &w : products.warnings) {
        out.notes << w;
        appendReportLog(request.baseName, QStringLiteral("warning: %1").arg(w));
    }
    for (const QString &f : products.checkFailures) {
        out.notes << QStringLiteral("self-check failed: %1").arg(f);
        appendReportLog(request.baseName, QStringLiteral("self-check failed: %1").arg(f));
    }
    appendReportLog(request.baseName, QStringLiteral("report (%1) written: %2 levels, %3").arg(mode).arg(products.profile.levels.size()).arg(out.written.join(QStringLiteral(", "))));
    out.ok = true;
    return out;
}

} // namespace report
