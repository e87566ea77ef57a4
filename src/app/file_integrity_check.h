#pragma once

#include <QString>

// Installation integrity check. The application directory holds a manifest,
// "integrity.sha256", in the sha256sum format with paths relative to the
// application directory. A file passes when it is a regular file listed in
// the manifest and its SHA-256 digest matches.
class FileIntegrityCheck
{
public:
    static FileIntegrityCheck *instance();

    static QString manifestFileName() { return QStringLiteral("integrity.sha256"); }

    bool checkFile(const QString &path) const;
    // As checkFile, and writes the verdict and the path to the event log.
    bool checkFileLogged(const QString &path) const;

private:
    FileIntegrityCheck() = default;
};
