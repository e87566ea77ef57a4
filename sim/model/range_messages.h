#pragma once
// The range service's wire: the range message with its echo profile, and the
// range-window command the station sends.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QByteArray>

namespace sim {

constexpr int kEchoSamples = 400;
constexpr int kRangeTextLength = 6;
constexpr int kRangeMessageLength = kRangeTextLength + kEchoSamples * 4; // 1606

// A window position p matches the range (p + 200) * 45 m; the 400 echo
// samples are spaced kEchoSpacing metres and centred on that range.
constexpr double kWindowStep = 45.0;
constexpr int kWindowOffset = 200;
constexpr double kEchoSpacing = 15.0;
// Below this range the service measures without the window.
constexpr double kWindowlessRange = 9000.0;

using EchoProfile = std::array<std::int32_t, kEchoSamples>;

// Six zero-padded digits of the range in metres (clamped to 0..999999), then
// the samples as signed 32-bit little-endian integers; no line end, since the
// station takes the whole delivery as one message of at most 1606 bytes.
void writeRangeMessage(char *dst, int rangeMetres, const EchoProfile &samples);
QByteArray encodeRangeMessage(int rangeMetres, const EchoProfile &samples);

struct WindowCommand {
    bool rawSignal = false;
    int window = 0;
};

// "%1d%2d%3d%4d": raw flag, " 1", "400", window position. Empty when the
// line does not have that shape.
std::optional<WindowCommand> decodeWindowCommand(std::string_view line);

double windowCentre(int window);
// Fractional sample index of a range in the window, possibly outside 0..399.
double echoIndex(int window, double range);
bool windowCovers(int window, double range);

} // namespace sim
