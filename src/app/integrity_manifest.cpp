#include "app/integrity_manifest.h"

#include <QList>

QByteArray integrityManifestDigest(const QByteArray &manifest, const QString &relative)
{
    const QByteArray wanted = relative.toUtf8();
    for (const QByteArray &rawLine : manifest.split('\n')) {
        QByteArray line = rawLine;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() < 67 || line.at(64) != ' ' || (line.at(65) != ' ' && line.at(65) != '*'))
            continue;
        if (line.mid(66) == wanted)
            return line.left(64).toLower();
    }
    return QByteArray();
}
