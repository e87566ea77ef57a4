#pragma once

// The files one run writes beside a flight, put in place all together or
// not at all. Every file is first written whole under a temporary name in
// its own directory (created exclusively, never through a link), then the
// set is renamed into place; when anything fails before the last rename,
// the files that were there before are left (or put back) as they were and
// the temporaries are removed. A symbolic link at a file's name is replaced,
// never followed.
//
//     OutputSet set;
//     set.add(base + "profile", profileText);
//     set.add(base + "temp", tempText);
//     if (!set.commit(error)) ...   // error: "PATH: the system's reason"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace report {

class OutputSet
{
public:
    // A file of the set; a later add of the same path replaces the bytes.
    void add(const QString &path, const QByteArray &bytes);
    bool isEmpty() const { return files.empty(); }
    QStringList paths() const;

    // Writes the set; false with the file's path and the system's reason.
    // The set stays as it is (commit may be tried again).
    bool commit(QString &error) const;

private:
    struct File
    {
        QString path;
        QByteArray bytes;
    };
    std::vector<File> files;
};

// Opens a file of the program's own for appending (its log) or reading
// (its marks) without following a symbolic link and without blocking, and
// keeps it only when it is a regular file; -1 with errno otherwise.
int openOwnFile(const QString &path, int flags);

} // namespace report
