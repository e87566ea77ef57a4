#pragma once

// The check of both messages before they leave the station: the BUFR is
// decoded again with ecCodes and compared with the TEMP text group by
// group (standard surfaces, tropopauses, maximum winds, to the TEMP's
// coding precision), adjacent standard surfaces are checked for
// hydrostatic consistency against the message's own levels, and the
// metadata a national centre requires must be there. Each failure names
// the group or descriptor it concerns.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace report {

struct TempReport;

// Thickness tolerance of the hydrostatic check between adjacent standard
// surfaces: this fraction of the thickness plus the fixed part, gpm.
constexpr double kHydrostaticRelativeTolerance = 0.005;
constexpr double kHydrostaticFixedTolerance = 3.0;

// Empty when the messages agree; otherwise one line per failure, each
// starting with the group ("TTAA 85hhh") or descriptor ("0 02 011").
QStringList selfCheck(const QByteArray &bufr, const TempReport &temp);

} // namespace report
