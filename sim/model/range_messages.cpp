#include "range_messages.h"

#include <algorithm>
#include <cstring>

#include "sim_format.h"

namespace sim {

void writeRangeMessage(char *dst, int rangeMetres, const EchoProfile &samples)
{
    simfmt::writeInt(dst, kRangeTextLength, std::clamp(rangeMetres, 0, 999999), true);
    unsigned char *p = reinterpret_cast<unsigned char *>(dst + kRangeTextLength);
    for (std::int32_t s : samples) {
        auto u = static_cast<std::uint32_t>(s);
        *p++ = static_cast<unsigned char>(u);
        *p++ = static_cast<unsigned char>(u >> 8);
        *p++ = static_cast<unsigned char>(u >> 16);
        *p++ = static_cast<unsigned char>(u >> 24);
    }
}

QByteArray encodeRangeMessage(int rangeMetres, const EchoProfile &samples)
{
    QByteArray out(kRangeMessageLength, Qt::Uninitialized);
    writeRangeMessage(out.data(), rangeMetres, samples);
    return out;
}

std::optional<WindowCommand> decodeWindowCommand(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.size() < 10 || line.size() > 16)
        return std::nullopt;
    if ((line[0] != '0' && line[0] != '1') || line.substr(1, 5) != " 1400")
        return std::nullopt;
    long long window = 0;
    if (!simfmt::parseInt(line.substr(6), window) || window < -999 || window > 999999)
        return std::nullopt;
    return WindowCommand{line[0] == '1', static_cast<int>(window)};
}

double windowCentre(int window)
{
    return (window + kWindowOffset) * kWindowStep;
}

double echoIndex(int window, double range)
{
    return kEchoSamples / 2 + (range - windowCentre(window)) / kEchoSpacing;
}

bool windowCovers(int window, double range)
{
    double i = echoIndex(window, range);
    return i >= 0.0 && i <= kEchoSamples - 1;
}

} // namespace sim
