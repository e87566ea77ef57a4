#pragma once

#include "config/station_records.h"

#include <QByteArray>
#include <QList>

// sondes.ini as text: sections Sonde0, Sonde1, ... read in order until the
// first one without a Name. Whether the file may be read at all (the
// integrity check) is the caller's business.
namespace sonde_catalogue {

// The entries of `ini`, newly allocated and owned by the caller. The journal
// lines of the reading ("Loaded 'sondes.ini'" first, or "Can't load
// 'sondes.ini'" and no entries) are appended to `journal`. A zero byte ends
// its line's text, as when the file is read line by line; a rate that cannot
// be counted takes its default with a journal line of its own. An entry
// with a value outside its accepted range (station_records.h) is kept with
// its `refusal` and a journal line naming the sonde, the key and the range.
QList<SondeDef *> read(const QByteArray &ini, QList<QByteArray> &journal);

// Lookups over a catalogue. An id is an entry's index value; a position is
// its place in the list. Refused entries are found by none of them.
const SondeDef *byId(const QList<SondeDef *> &defs, int id);
const SondeDef *atPosition(const QList<SondeDef *> &defs, int position);
// The position of the entry with this id, 0 when there is none.
int positionOf(const QList<SondeDef *> &defs, int id);

} // namespace sonde_catalogue
