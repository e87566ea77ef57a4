#pragma once

#include <QString>

// The decoder's file name inside the services directory, from the catalogue's
// TlmProcessorName: the text from its last "/" (kept) to the end of its last
// "exe"; without a "/" from the start. A name without "exe" is taken whole.
// The result is then mapped to this platform's executable name.
QString decoderFilePart(const QString &tlmProcessorName);
