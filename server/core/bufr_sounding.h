#pragma once

// The levels of a TEMP report's BUFR message (pressure, temperature, dew
// point) for the page's skew-T, decoded with ecCodes.

#include <QByteArray>
#include <QVector>

#include <optional>

namespace wexa_server {

struct SoundingLevel
{
    double pressureHpa = 0;
    std::optional<double> temperatureC, dewPointC;
};

// Levels in the message's order; levels without a pressure are left out.
// False when the bytes are no BUFR message ecCodes can unpack.
bool decodeBufrSounding(const QByteArray &message, QVector<SoundingLevel> &levels);

} // namespace wexa_server
