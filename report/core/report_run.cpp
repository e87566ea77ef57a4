#include "report_run.h"

#include "bufr_coder.h"
#include "bulletins.h"
#include "levels.h"
#include "output_set.h"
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
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>

namespace report {

namespace {

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

bool readInputFile(const QString &path, QByteArray &bytes, QString &error, qint64 limit, bool followLinks)
{
    bytes.clear();
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a FIFO or a device in a file's place never holds the
    // program up; only a regular file is read, and only up to the limit.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            error = QStringLiteral("%1: no such file").arg(path);
        else if (err == ELOOP && !followLinks)
            error = QStringLiteral("%1: a symbolic link, not followed").arg(path);
        else
            error = QStringLiteral("%1: %2").arg(path, reason(err));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = QStringLiteral("%1: %2").arg(path, reason(errno));
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        const char *what = S_ISDIR(st.st_mode) ? "a directory" : S_ISFIFO(st.st_mode) ? "a FIFO"
            : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? "a device" : S_ISSOCK(st.st_mode) ? "a socket" : "not a file";
        error = QStringLiteral("%1: not a regular file (%2)").arg(path, QLatin1String(what));
        ::close(fd);
        return false;
    }
    auto tooLarge = [&] {
        error = QStringLiteral("%1: larger than the %2 bytes a flight's file may have").arg(path).arg(limit);
        ::close(fd);
        return false;
    };
    if (st.st_size > limit)
        return tooLarge();
    // The file may still grow while it is read (the station appends): read
    // at most one byte more than the limit to tell.
    bytes.resize(static_cast<int>(std::min<qint64>(st.st_size, limit) + 1));
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > limit)
                break;
            bytes.resize(static_cast<int>(std::min<qint64>(limit + 1, have * 2 + 4096)));
        }
        const ssize_t r = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            error = QStringLiteral("%1: %2").arg(path, reason(errno));
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (r == 0)
            break;
        have += r;
    }
    if (have > limit) {
        bytes.clear();
        return tooLarge();
    }
    bytes.resize(static_cast<int>(have));
    ::close(fd);
    return true;
}

void appendReportLog(const QString &baseName, const QString &text)
{
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")).toUtf8()
        + "\t" + text.toUtf8().replace('\n', ' ') + "\n";
    // Appended, never followed through a symbolic link, and only to a
    // regular file (never blocking on a FIFO in its place).
    const int fd = openOwnFile(baseName + QLatin1String(kLogSuffix), O_WRONLY | O_APPEND | O_CREAT);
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
    OutputSet one;
    one.add(path, bytes);
    return one.commit(error);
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
    FlightFiles files;
    files.base = base;
    if (!readInputFile(base + QStringLiteral("info"), files.info, error))
        return false;
    const QString companion = base + QLatin1String(kCoordCompanionSuffix);
    if (QFileInfo::exists(companion)) {
        QString why;
        files.haveCompanion = readInputFile(companion, files.companion, why);
        if (!files.haveCompanion)
            notes << QStringLiteral("%1; the coordinate file is used instead").arg(why);
    }
    // The coordinate file is needed only when the companion cannot serve;
    // it is read in any case when it is there, as the fallback.
    const QString crd = base + QStringLiteral("crd");
    if (!files.haveCompanion || QFileInfo::exists(crd) || QFileInfo(crd).isSymLink())
        if (!readInputFile(crd, files.coords, files.coordsError) && !files.haveCompanion) {
            error = files.coordsError;
            return false;
        }
    if (!readInputFile(base + QStringLiteral("tu"), files.meteo, error))
        return false;
    error.clear();
    return parseFlightFiles(files, policy, input, notes, error);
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
        error = QStringLiteral("station index \"%1\" is not five digits").arg(printableExcerpt(input.info.stationIndex));
        return false;
    }
    bid.wigosId = input.info.wigosId; // the station's setting; empty: 0-20000-0-IIiii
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
    const QString path = baseName + QLatin1String(kQcSuffix);
    QByteArray bytes;
    // The program's own file: never read through a link.
    if (!readInputFile(path, bytes, error, kMaxQcFileBytes, false)) {
        if (error.endsWith(QLatin1String(": no such file"))) {
            error.clear();
            return true;
        }
        return false;
    }
    if (!parseQcFile(bytes, marks, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

QString missingBottomNote(const Profile &profile)
{
    double p = kMissing;
    for (const ProfileLevel &l : profile.levels)
        if (l.seconds >= profile.missingBottomUntil) {
            p = l.pressure;
            break;
        }
    QString note = QStringLiteral("no data from the ground up to %1 s after launch").arg(profile.missingBottomUntil, 0, 'f', 0);
    if (!isMissing(p))
        note += QStringLiteral(" (%1 hPa)").arg(p, 0, 'f', 0);
    note += QStringLiteral(": the layer is reported as missing");
    if (profile.surfaceFromInfo)
        note += QStringLiteral(", the surface from the info file (no launch line)");
    return note;
}

void addExtraOutputs(OutputSet &set, const QString &baseName, const ReportProducts &products)
{
    if (!products.tempBulletins.isEmpty())
        set.add(baseName + QLatin1String(kTempBulletinSuffix), products.tempBulletins);
    if (!products.bufrBulletin.isEmpty() && !products.bufrFileName.isEmpty())
        set.add(QFileInfo(baseName + QLatin1String(kBufrSuffix)).absolutePath() + QLatin1Char('/') + products.bufrFileName,
                products.bufrBulletin);
    // The mark of a failed self-check: the messages are written all the
    // same, and the operator decides; a passing run takes an old mark away
    // once the set is in place (removeStaleCheckMark).
    if (!products.checkFailures.isEmpty())
        set.add(baseName + QLatin1String(kCheckFailedSuffix),
                (products.checkFailures.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void removeStaleCheckMark(const QString &baseName, const ReportProducts &products)
{
    if (products.checkFailures.isEmpty())
        QFile::remove(baseName + QLatin1String(kCheckFailedSuffix));
}

RunOutcome runReport(const RunRequest &given)
{
    RunOutcome out;
    FlightInput input;
    ReportProducts products;
    QString error;
    RunRequest request = given;
    const QString mode = request.firstPart ? QStringLiteral("* 100") : QStringLiteral("*");
    if (!loadQcMarks(request.baseName, request.marks, error)) {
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
    if (products.profile.missingBottomUntil > 0)
        out.notes << missingBottomNote(products.profile);
    for (const QString &n : out.notes)
        appendReportLog(request.baseName, n);
    // All of them, or none: the earlier set stays whole on a failure.
    OutputSet set;
    set.add(request.baseName + QLatin1String(kProfileSuffix), products.profileText);
    set.add(request.baseName + QLatin1String(kTempSuffix), products.tempText);
    set.add(request.baseName + QLatin1String(kBufrSuffix), products.bufr);
    addExtraOutputs(set, request.baseName, products);
    if (!set.commit(error)) {
        out.error = error;
        appendReportLog(request.baseName, QStringLiteral("report (%1) not written: %2; the earlier files are as they were").arg(mode, error));
        return out;
    }
    out.written = set.paths();
    removeStaleCheckMark(request.baseName, products);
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
