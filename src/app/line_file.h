#pragma once

#include <QByteArray>
#include <QString>

// Files that are written a line (or a block of lines) at a time, opened and
// closed around every write. A write that the system takes only in part (a
// full disk, a file size limit) is taken back: the file is cut to its length
// before the write, so it always ends with whole lines and the next line does
// not get glued to a broken one.
namespace linefile {

enum class Result {
    Written,
    Failed,       // could not be opened or written; the file is as before
    SymbolicLink, // the name is a symbolic link, which was not followed
    Exists,       // the file should have been new (or empty) but was not
};

enum class Links {
    Follow, // the name may be a symbolic link to the file
    Refuse, // a symbolic link in place of the file itself is refused; links
            // among the directories above it are followed as usual
};

// Appends `bytes` to the file, creating it when missing. The second form
// takes the name as the system's bytes (the journal keeps its name so).
Result append(const QString &path, const QByteArray &bytes, Links links);
Result append(const QByteArray &nativePath, const QByteArray &bytes, Links links);

// Creates the file with `bytes`; refuses a name that exists in any form
// (a file, a directory, a symbolic link, dangling or not). When the bytes
// cannot be written whole, the new file is left empty.
Result createNew(const QString &path, const QByteArray &bytes);

// Writes `bytes` into the file when it is missing or empty (a file created
// earlier whose bytes could not be written then); refuses a symbolic link
// and leaves a file that has content alone (Exists).
Result fillEmpty(const QString &path, const QByteArray &bytes);

// Writes `bytes` as the whole file, created or emptied first; a symbolic
// link in place of the file is refused (SymbolicLink) and nothing is written
// through it. When the bytes cannot be written whole the file is left empty.
Result replace(const QString &path, const QByteArray &bytes);

// Makes the directory and any missing directories above it. A directory
// made inside a shared one (set-group-ID, as the package makes the archive)
// is shared the same way: set-group-ID and group-writable, so every operator
// of the station's group can write in it. Files created by this unit inside
// a shared directory are group-writable too. False when the directory does
// not exist afterwards.
bool makeDirectories(const QString &path);

// 0 when a file can be made in the directory (a file is made and removed
// again, so the answer holds for root and for a read-only mount as well),
// otherwise the system's error number.
int directoryWriteError(const QString &dir);

// True when the name exists in any form, a dangling symbolic link included.
bool entryExists(const QString &path);

} // namespace linefile
