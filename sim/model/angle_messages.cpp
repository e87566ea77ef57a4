#include "angle_messages.h"

#include <algorithm>
#include <cmath>

#include "sim_format.h"

namespace sim {

namespace {

void putInt(char *&p, int width, long long v, long long lo, long long hi)
{
    p += simfmt::writeInt(p, width, std::clamp(v, lo, hi));
}

void putFixed(char *&p, int width, double v, double lo, double hi)
{
    if (!std::isfinite(v))
        v = 0.0;
    p += simfmt::writeFixed(p, width, std::clamp(v, lo, hi), 2);
}

} // namespace

void writeAngleReport(char *dst, const AngleReport &r)
{
    char *p = dst;
    putInt(p, 5, r.deflection, -9999, 99999);
    putInt(p, 5, r.elevationRaw, -9999, 99999);
    putInt(p, 5, r.mechanicalAzimuth, -9999, 99999);
    putFixed(p, 7, r.frequency, -999.99, 9999.99);
    putFixed(p, 5, r.azimuthError, -9.99, 99.99);
    putFixed(p, 5, r.elevationError, -9.99, 99.99);
    putFixed(p, 5, r.level, -9.99, 99.99);
    *p++ = r.marker ? '1' : '0';
    *p = '\n';
}

QByteArray encodeAngleReport(const AngleReport &report)
{
    QByteArray out(kAngleReportLength + 1, Qt::Uninitialized);
    writeAngleReport(out.data(), report);
    return out;
}

std::optional<AngleReply> decodeAngleReply(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // head (deflection + elevation) + 6 frequency digits + 4 flags + 1
    if (line.size() < 8 + 6 + 5 || line.size() > 40)
        return std::nullopt;

    AngleReply reply;
    const size_t tail = line.size() - 5;
    bool *flags[4] = {&reply.wideBeam, &reply.lock, &reply.pll, &reply.search};
    for (int i = 0; i < 4; ++i) {
        char c = line[tail + static_cast<size_t>(i)];
        if (c != 'Y' && c != 'N')
            return std::nullopt;
        *flags[i] = c == 'Y';
    }
    char att = line[tail + 4];
    if (att != 'A' && att != 'n')
        return std::nullopt;
    reply.attenuator = att == 'A';

    std::string_view word = line.substr(tail - 6, 6);
    long long value = 0;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })
        || !simfmt::parseInt(word, value))
        return std::nullopt;
    reply.freqCode = static_cast<int>(value);

    // The deflection takes four characters for every value the station
    // produces; the elevation normally five, but four when the station
    // writes a non-negative value with its negative-elevation pattern.
    std::string_view head = line.substr(0, tail - 6);
    size_t split = head.size() == 8 ? 4 : head.size() - 5;
    long long deflection = 0, elevation = 0;
    if (!simfmt::parseInt(head.substr(0, split), deflection)
        || !simfmt::parseInt(head.substr(split), elevation))
        return std::nullopt;
    if (std::abs(deflection) > 99999 || std::abs(elevation) > 999999)
        return std::nullopt;
    reply.deflection = static_cast<int>(deflection);
    reply.elevationRaw = static_cast<int>(elevation);
    return reply;
}

} // namespace sim
