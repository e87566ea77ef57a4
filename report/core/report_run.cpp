#include "report_run.h"

#include "bufr_coder.h"
#include "levels.h"
#include "output_set.h"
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
        error = QStringLiteral("station index \"%1\" is not five digits").arg(printableExcerpt(input.info.stationIndex));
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
    // All three, or none of them: the earlier set stays whole on a failure.
    OutputSet set;
    set.add(request.baseName + QLatin1String(kProfileSuffix), products.profileText);
    set.add(request.baseName + QLatin1String(kTempSuffix), products.tempText);
    set.add(request.baseName + QLatin1String(kBufrSuffix), products.bufr);
    if (!set.commit(error)) {
        out.error = error;
        appendReportLog(request.baseName, QStringLiteral("report (%1) not written: %2; the earlier files are as they were").arg(mode, error));
        return out;
    }
    out.written = set.paths();
    appendReportLog(request.baseName, QStringLiteral("report (%1) written: %2 levels, %3").arg(mode).arg(products.profile.levels.size()).arg(out.written.join(QStringLiteral(", "))));
    out.ok = true;
    return out;
}

} // namespace report
