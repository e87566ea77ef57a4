#pragma once

#include <QString>

// The decoder's file name inside the services directory, from the catalogue's
// TlmProcessorName: the text from its last "/" (kept) to the end of its last
// "exe"; without a "/" from the start. A name without "exe" is taken whole.
// The result is then mapped to this platform's executable name.
QString decoderFilePart(const QString &tlmProcessorName);

// Whether a file part from decoderFilePart() can name a program inside the
// services directory. An empty part, "." or ".." (with or without the kept
// "/") names the services directory itself or the application directory
// above it; nothing is checked or started for those.
bool decoderFilePartNamesAFile(const QString &filePart);
