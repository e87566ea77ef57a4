#pragma once
// The angle service's wire: the 38-character report it sends and the
// 20-character reply the station sends back.

#include <optional>
#include <string_view>

#include <QByteArray>

namespace sim {

constexpr int kArcMinutesPerTurn = 21600;
constexpr int kAngleReportLength = 38;
// The service reports elevation as true elevation minus 30 degrees.
constexpr int kElevationOffsetArcMinutes = 1800;

struct AngleReport {
    int deflection = 0;        // beam deflection from the mechanical azimuth, arc-minutes
    int elevationRaw = 0;      // true elevation - 1800 - correction, arc-minutes
    int mechanicalAzimuth = 0; // arc-minutes, 0..21599
    double frequency = 0.0;    // MHz (or the autosearch value)
    double azimuthError = 0.0;
    double elevationError = 0.0;
    double level = 0.0;
    bool marker = false;       // '1': the receiver has no sonde signal
};

// The 38 characters of a report followed by a line feed. Values too wide for
// their fields are clamped so that the positions never shift.
QByteArray encodeAngleReport(const AngleReport &report);
// Same into a caller-owned buffer of at least 39 bytes (hot path).
void writeAngleReport(char *dst, const AngleReport &report);

struct AngleReply {
    int deflection = 0;   // wanted beam deflection, arc-minutes
    int elevationRaw = 0; // wanted elevation in report units (true - 1800 - correction)
    int freqCode = 0;     // 0.1 MHz steps above 200 MHz
    bool wideBeam = false;
    bool lock = false;
    bool pll = false;
    bool search = false;
    bool attenuator = false;

    double frequencyMHz() const { return 200.0 + freqCode * 0.1; }
};

// One reply line (its line end may be present). Empty when the text does not
// have the reply's shape: deflection, elevation, six-digit frequency word,
// four Y/N flags and the attenuator character.
std::optional<AngleReply> decodeAngleReply(std::string_view line);

} // namespace sim
