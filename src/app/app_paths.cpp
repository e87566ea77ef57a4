#include "app/app_paths.h"

#include <QFileInfo>

namespace {
QString &testOverride()
{
    static QString path;
    return path;
}
} // namespace

QString applicationDirectory()
{
    if (!testOverride().isEmpty())
        return testOverride();
    // /proc/self/exe is resolved through symbolic links, so a link to the
    // binary does not move the application directory.
    static const QString dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return dir;
}

QString servicesDirectory()
{
    return applicationDirectory() + QStringLiteral("/services/");
}

void setApplicationDirectoryForTests(const QString &path)
{
    testOverride() = path;
}
