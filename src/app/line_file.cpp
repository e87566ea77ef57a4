#include "app/line_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linefile {

namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any new file

QByteArray encodedName(const QString &path)
{
    return QFile::encodeName(path);
}

int openFile(const QByteArray &path, int flags)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openFile(const QString &path, int flags)
{
    return openFile(encodedName(path), flags);
}

// O_NOFOLLOW makes the open fail with ELOOP on a symbolic link.
Result openFailure()
{
    return errno == ELOOP ? Result::SymbolicLink : errno == EEXIST ? Result::Exists : Result::Failed;
}

// Writes all of `bytes` at the end of the open file, or cuts the file back
// to `before` and fails.
bool writeWhole(int fd, const QByteArray &bytes, off_t before)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Whatever reached the file of this write goes again.
            while (::ftruncate(fd, before) < 0 && errno == EINTR) {
            }
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

Result closeWith(int fd, bool written)
{
    ::close(fd);
    return written ? Result::Written : Result::Failed;
}

// The directory part of a native path ("." for a bare name).
QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

bool sharedDirectory(const QByteArray &dir)
{
    struct stat st;
    return ::stat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID);
}

// A file just created in a shared directory gets group read and write,
// whatever the umask.
void shareNewFile(int fd, const QByteArray &path)
{
    if (!sharedDirectory(parentOf(path)))
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        ::fchmod(fd, (st.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

bool isEmptyRegularFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

} // namespace

Result append(const QString &path, const QByteArray &bytes, Links links)
{
    return append(encodedName(path), bytes, links);
}

Result append(const QByteArray &nativePath, const QByteArray &bytes, Links links)
{
    const int flags = O_WRONLY | O_APPEND | (links == Links::Refuse ? O_NOFOLLOW : 0);
    // The file exists at every line but the first: only a missing one is
    // created, and then shared as its directory asks.
    int fd = openFile(nativePath, flags);
    if (fd < 0 && errno == ENOENT) {
        fd = openFile(nativePath, flags | O_CREAT | O_EXCL);
        if (fd >= 0)
            shareNewFile(fd, nativePath);
        else if (errno == EEXIST)
            fd = openFile(nativePath, flags);
    }
    if (fd < 0)
        return openFailure();
    // The station is the file's only writer: its end now is where this
    // write starts.
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (before < 0)
        return closeWith(fd, false);
    return closeWith(fd, writeWhole(fd, bytes, before));
}

Result createNew(const QString &path, const QByteArray &bytes)
{
    // O_EXCL with O_CREAT never follows a symbolic link and never opens
    // anything that exists.
    const int fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        const Result failure = openFailure();
        struct stat st;
        if (failure == Result::Exists && ::lstat(encodedName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return Result::SymbolicLink;
        return failure;
    }
    shareNewFile(fd, encodedName(path));
    return closeWith(fd, writeWhole(fd, bytes, 0));
}

Result fillEmpty(const QString &path, const QByteArray &bytes)
{
    const int fd = openFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
    if (fd < 0)
        return openFailure();
    if (!isEmptyRegularFile(fd)) {
        ::close(fd);
        return Result::Exists;
    }
    shareNewFile(fd, encodedName(path));
    return closeWith(fd, writeWhole(fd, bytes, 0));
}

Result replace(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = encodedName(path);
    const bool existed = entryExists(path);
    // Not blocking on a FIFO, and emptied only once it is known to be a
    // regular file.
    const int fd = openFile(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return openFailure();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return Result::Failed;
    }
    if (!existed)
        shareNewFile(fd, name);
    return closeWith(fd, writeWhole(fd, bytes, 0));
}

bool makeDirectories(const QString &path)
{
    const QByteArray name = encodedName(path);
    struct stat st;
    if (name.isEmpty())
        return false;
    if (::stat(name.constData(), &st) == 0) {
        errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    // From the top: each missing directory is made in turn.
    int from = name.startsWith('/') ? 1 : 0;
    while (from <= name.size()) {
        int slash = name.indexOf('/', from);
        if (slash < 0)
            slash = name.size();
        const QByteArray part = name.left(slash);
        from = slash + 1;
        if (part.isEmpty() || part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), 0777) == 0) {
            if (sharedDirectory(parentOf(part)) && ::stat(part.constData(), &st) == 0)
                ::chmod(part.constData(), (st.st_mode & 07777) | S_ISGID | S_IRWXG);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (::stat(name.constData(), &st) != 0)
        return false;
    errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return S_ISDIR(st.st_mode);
}

int directoryWriteError(const QString &dir)
{
    const QByteArray probe = encodedName(dir) + "/.wexa-write-check-" + QByteArray::number(qint64(::getpid()));
    const int fd = openFile(probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(encodedName(path).constData(), &st) == 0;
}

} // namespace linefile
