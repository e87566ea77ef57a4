#pragma once

#include <QByteArray>
#include <QString>

// The digest a sha256sum manifest lists for `relative` (a path relative to
// the application directory), in lower case; empty when it lists none. Lines
// are "<64 hex digits><space><space or *><path>", optionally ending in "\r".
QByteArray integrityManifestDigest(const QByteArray &manifest, const QString &relative);
