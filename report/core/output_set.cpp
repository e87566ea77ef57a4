#include "output_set.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A new name beside the target: ".NAME.KIND-XXXXXXXX" (hidden, never one of
// the flight's names).
QByteArray besideName(const QByteArray &target, const char *kind)
{
    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray name = slash >= 0 ? target.mid(slash + 1) : target;
    const quint32 r = QRandomGenerator::global()->generate();
    return dir + '.' + name + '.' + kind + '-' + QByteArray::number(r, 16).rightJustified(8, '0');
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

struct Staged
{
    QString path;
    QByteArray target, temp, backup;
    bool hadOld = false;
    bool placed = false;
};

void removeAll(const std::vector<Staged> &staged)
{
    for (const Staged &s : staged) {
        if (!s.temp.isEmpty() && !s.placed)
            ::unlink(s.temp.constData());
        if (!s.backup.isEmpty())
            ::unlink(s.backup.constData());
    }
}

} // namespace

void OutputSet::add(const QString &path, const QByteArray &bytes)
{
    for (File &f : files)
        if (f.path == path) {
            f.bytes = bytes;
            return;
        }
    files.push_back({path, bytes});
}

QStringList OutputSet::paths() const
{
    QStringList out;
    for (const File &f : files)
        out << f.path;
    return out;
}

bool OutputSet::commit(QString &error) const
{
    std::vector<Staged> staged;
    staged.reserve(files.size());
    // What is at each name now: nothing, a file or a link (replaced), or
    // something no rename may replace (a directory, a device).
    for (const File &f : files) {
        Staged s;
        s.path = f.path;
        s.target = QFile::encodeName(f.path);
        struct stat st;
        if (::lstat(s.target.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = QStringLiteral("%1: %2").arg(f.path, reason(EISDIR));
                return false;
            }
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                error = QStringLiteral("%1: not a regular file").arg(f.path);
                return false;
            }
            s.hadOld = true;
        } else if (errno != ENOENT) {
            error = QStringLiteral("%1: %2").arg(f.path, reason(errno));
            return false;
        }
        staged.push_back(s);
    }

    // Every new file complete under its temporary name.
    for (size_t i = 0; i < files.size(); ++i) {
        Staged &s = staged[i];
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            s.temp = besideName(s.target, "new");
            fd = ::open(s.temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            const int err = errno;
            s.temp.clear();
            removeAll(staged);
            error = QStringLiteral("%1: cannot write (%2)").arg(s.path, reason(err));
            return false;
        }
        bool ok = writeAll(fd, files[i].bytes) && ::fsync(fd) == 0;
        int err = ok ? 0 : errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            removeAll(staged);
            error = QStringLiteral("%1: cannot write (%2)").arg(s.path, reason(err));
            return false;
        }
    }

    // The earlier files kept under a second name, so that a rename that
    // fails half-way can put them back.
    for (Staged &s : staged) {
        if (!s.hadOld)
            continue;
        bool linked = false;
        int err = 0;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            s.backup = besideName(s.target, "old");
            // linkat without AT_SYMLINK_FOLLOW: a link is kept as the link.
            linked = ::linkat(AT_FDCWD, s.target.constData(), AT_FDCWD, s.backup.constData(), 0) == 0;
            err = errno;
            if (!linked && err != EEXIST)
                break;
        }
        if (!linked) {
            s.backup.clear();
            removeAll(staged);
            error = QStringLiteral("%1: cannot keep the earlier file while writing (%2)").arg(s.path, reason(err));
            return false;
        }
    }

    // Into place, in order; a failure puts back what was there.
    for (size_t i = 0; i < staged.size(); ++i) {
        Staged &s = staged[i];
        if (::rename(s.temp.constData(), s.target.constData()) == 0) {
            s.placed = true;
            continue;
        }
        const int err = errno;
        for (size_t j = 0; j < i; ++j) {
            Staged &back = staged[j];
            if (back.hadOld && ::rename(back.backup.constData(), back.target.constData()) == 0)
                back.backup.clear();
            else if (!back.hadOld)
                ::unlink(back.target.constData());
        }
        removeAll(staged);
        error = QStringLiteral("%1: cannot put in place (%2)").arg(s.path, reason(err));
        return false;
    }
    for (Staged &s : staged)
        if (!s.backup.isEmpty())
            ::unlink(s.backup.constData());

    // The renames themselves to the disk.
    QStringList dirs;
    for (const Staged &s : staged) {
        const QString dir = QFileInfo(s.path).absolutePath();
        if (dirs.contains(dir))
            continue;
        dirs << dir;
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

int openOwnFile(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace report
