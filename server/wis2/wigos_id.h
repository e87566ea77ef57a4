#pragma once

// The form of a WIGOS station identifier: the station's own rule
// (config/wigos_id.h), so that the station, its report and the server
// accept the same identifiers.

#include "config/wigos_id.h"

namespace wexa_server {

inline bool isWigosStationIdForm(const QString &text)
{
    return wigos::isStationIdForm(text);
}

} // namespace wexa_server
