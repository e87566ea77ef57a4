#include "app/file_integrity_check.h"

#include "app/app_paths.h"
#include "app/event_log.h"
#include "app/integrity_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class Verdict { Pass, NoManifest, NotListed, Missing, Changed };

Verdict examine(const QString &path)
{
    const QString appDir = applicationDirectory();
    QFile manifestFile(appDir + QLatin1Char('/') + FileIntegrityCheck::manifestFileName());
    if (!manifestFile.open(QIODevice::ReadOnly))
        return Verdict::NoManifest;
    const QByteArray manifest = manifestFile.readAll();

    const QFileInfo info(path);
    const QString relative = QDir::cleanPath(QDir(appDir).relativeFilePath(info.absoluteFilePath()));
    if (relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return Verdict::NotListed;
    const QByteArray expected = integrityManifestDigest(manifest, relative);
    if (expected.isEmpty())
        return Verdict::NotListed;
    if (!info.isFile())
        return Verdict::Missing;

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::Missing;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return Verdict::Changed;
    return hash.result().toHex() == expected ? Verdict::Pass : Verdict::Changed;
}

const char *reason(Verdict v)
{
    switch (v) {
    case Verdict::Pass: return "ok";
    case Verdict::NoManifest: return "no integrity manifest";
    case Verdict::NotListed: return "not listed in the integrity manifest";
    case Verdict::Missing: return "missing or not a regular file";
    case Verdict::Changed: return "digest does not match";
    }
    return "";
}

} // namespace

FileIntegrityCheck *FileIntegrityCheck::instance()
{
    static FileIntegrityCheck *check = new FileIntegrityCheck();
    return check;
}

bool FileIntegrityCheck::checkFile(const QString &path) const
{
    return examine(path) == Verdict::Pass;
}

bool FileIntegrityCheck::checkFileLogged(const QString &path) const
{
    const Verdict v = examine(path);
    if (v == Verdict::Pass)
        EventLog::instance()->write(QByteArrayLiteral("Integrity check passed: ") + path.toUtf8() + '\n');
    else
        EventLog::instance()->write(QByteArrayLiteral("Integrity check failed (") + reason(v) + QByteArrayLiteral("): ")
                                    + path.toUtf8() + '\n');
    return v == Verdict::Pass;
}
