// The integrity manifest: any bytes as integrity.sha256 and any path asked
// for. A digest is only ever the first 64 characters of a line that names
// exactly that path, and a manifest written the way sha256sum writes it
// gives back the digest it lists.
#include "fuzz_support.h"

#include "app/integrity_manifest.h"

#include <QList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const std::string relativeBytes = provider.ConsumeRandomLengthString(300);
    const std::vector<char> rest = provider.ConsumeRemainingBytes<char>();
    const fuzz::Delivery manifest(rest.data(), rest.size());
    const QString relative = QString::fromUtf8(relativeBytes.data(), int(relativeBytes.size()));

    const QByteArray digest = integrityManifestDigest(manifest.bytes(), relative);
    if (!digest.isEmpty()) {
        FUZZ_CHECK(digest.size() == 64, "digest of %d characters", int(digest.size()));
        FUZZ_CHECK(digest == digest.toLower(), "digest not in lower case");
        bool found = false;
        for (QByteArray line : manifest.bytes().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            found = found || (line.size() >= 66 && line.left(64).toLower() == digest && line.mid(66) == relative.toUtf8());
        }
        FUZZ_CHECK(found, "digest from no line naming the path");
    }

    // Appending a proper line for a path without line ends: its digest is
    // found unless an earlier line already names the path.
    if (!relative.isEmpty() && !relative.contains(QLatin1Char('\n')) && !relative.contains(QLatin1Char('\r'))) {
        const QByteArray own(64, 'a');
        const QByteArray extended = manifest.bytes() + "\n" + own + "  " + relative.toUtf8() + "\n";
        const QByteArray got = integrityManifestDigest(extended, relative);
        FUZZ_CHECK(got == (digest.isEmpty() ? own : digest), "appended line not found");
    }
    return 0;
}
