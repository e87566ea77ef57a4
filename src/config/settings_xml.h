#pragma once

#include "config/station_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// settings.xml as text: reading it over a set of values and writing the
// operator's Zond and Meteo sections back into it. No file is touched here;
// the station's settings object reads and writes the file.
namespace settings_xml {

// Result codes, the same as StationSettings::load() and save() give.
enum Result { Ok = 0, CannotOpen = -1, NotWellFormed = -2, NoConfigRoot = -3 };

// Reads the document `text` over `values`. Values whose attributes are
// missing get their defaults; `defaultTelegrammPath` is the report program's
// path when the file names none. A document nested deeper than kMaxNesting
// (settings_document.h) is refused as not well-formed before it is parsed.
// The journal lines of the reading, in order, are appended to `journal`.
int read(const QByteArray &text, StationValues &values, const QString &defaultTelegrammPath,
         QList<QByteArray> &journal);

// The document `base` with its last Zond and Meteo sections replaced by the
// values' ones (appended, Meteo first), written by settings_xml::write: the
// declaration and every attribute order as read, in the encoding read. A
// document that could not be read back as meant is refused with
// NotWellFormed and `out` is left empty.
int rewrite(const QByteArray &base, const StationValues &values, QByteArray &out);

} // namespace settings_xml
