// What the station writes back to the services, from arbitrary values: the
// angle reply and the range-window command. Where the values lie in the
// ranges the fields are made for, the text has exactly its documented width
// and every field reads back as the value written; for any value it stays a
// bounded text with the flags in their places.
#include "fuzz_support.h"

#include "flight/range_message.h"
#include "tracking/angle_report.h"
#include "tracking/wire_numbers.h"

#include <cmath>

namespace {

int fieldValue(const QByteArray &text, int position, int width)
{
    long long v = 0;
    FUZZ_CHECK(position + width <= text.size()
                   && wire::parseInteger(text.constData() + position, width, &v),
               "field at %d (width %d) of '%s' does not read back", position, width, text.constData());
    return static_cast<int>(v);
}

void checkReply(int a, int elevationCommand, float vangleShift, int f, const AngleReplyFlags &flags)
{
    const QByteArray reply = formatAngleReply(a, elevationCommand, vangleShift, f, flags);
    // Three ints of at most 11 characters, four flags and the attenuator.
    FUZZ_CHECK(reply.size() >= 4 + 4 + 6 + 5 && reply.size() <= 3 * 11 + 5, "reply of %d characters",
               int(reply.size()));
    const char *yn = "NY";
    const int n = reply.size();
    FUZZ_CHECK(reply.at(n - 5) == yn[flags.wideBeam] && reply.at(n - 4) == yn[flags.lock]
                   && reply.at(n - 3) == yn[flags.pll] && reply.at(n - 2) == yn[flags.autosearch]
                   && reply.at(n - 1) == (flags.attenuator ? 'A' : 'n'),
               "flags of '%s'", reply.constData());

    // The transmitted elevation as the service reads it: single precision.
    const float transmitted = static_cast<float>(static_cast<long long>(elevationCommand) - 1800)
                              - std::trunc(vangleShift * 60.0f);
    if (!std::isfinite(transmitted) || std::fabs(transmitted) >= 1e6f)
        return;
    const int e = static_cast<int>(transmitted);
    const bool aFits = a >= -999 && a <= 9999;
    const bool fFits = f >= 0 && f <= 999999;
    // With a negative elevation command the elevation is written with at
    // least four digits: a non-negative E then takes only four characters.
    const int eWidth = elevationCommand < 0 && e >= 0 ? 4 : 5;
    const bool eFits = elevationCommand >= 0 ? (e >= -9999 && e <= 99999)
                                             : (e >= -9999 && e <= 9999);
    if (!(aFits && eFits && fFits))
        return;
    FUZZ_CHECK(n == 4 + eWidth + 6 + 5, "reply '%s' of %d characters for A %d, E %d, F %d", reply.constData(), n,
               a, e, f);
    FUZZ_CHECK(fieldValue(reply, 0, 4) == a, "deflection of '%s'", reply.constData());
    FUZZ_CHECK(fieldValue(reply, 4, eWidth) == e, "elevation of '%s'", reply.constData());
    FUZZ_CHECK(fieldValue(reply, 4 + eWidth, 6) == f, "frequency of '%s'", reply.constData());
}

void checkWindowCommand(bool raw, int window)
{
    const QByteArray command = formatRangeWindowCommand(raw, window);
    FUZZ_CHECK(command.startsWith(raw ? "1 1400" : "0 1400"), "command '%s'", command.constData());
    FUZZ_CHECK(command.size() >= 10 && command.size() <= 6 + 11, "command of %d characters", int(command.size()));
    if (window >= -999 && window <= 9999)
        FUZZ_CHECK(command.size() == 10, "command '%s' for window %d", command.constData(), window);
    FUZZ_CHECK(fieldValue(command, 6, command.size() - 6) == window, "window of '%s'", command.constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Mostly values near the controls' ranges, sometimes any int at all.
    const auto value = [&provider](int low, int high) {
        return provider.ConsumeBool() ? provider.ConsumeIntegralInRange<int>(low, high)
                                      : provider.ConsumeIntegral<int>();
    };
    const int a = value(-1200, 12000);
    const int elevationCommand = value(-12000, 120000);
    const int f = value(-10, 1000010);
    const float vangleShift = provider.ConsumeBool() ? provider.ConsumeFloatingPointInRange<float>(-60.0f, 60.0f)
                                                     : provider.ConsumeFloatingPoint<float>();
    AngleReplyFlags flags;
    flags.wideBeam = provider.ConsumeBool();
    flags.lock = provider.ConsumeBool();
    flags.pll = provider.ConsumeBool();
    flags.autosearch = provider.ConsumeBool();
    flags.attenuator = provider.ConsumeBool();
    checkReply(a, elevationCommand, vangleShift, f, flags);

    checkWindowCommand(provider.ConsumeBool(), value(-1000, 10000));

    // The frequency word from any slider value, and the beam azimuth reduction.
    (void)freqCodeFromMegahertz(provider.ConsumeFloatingPoint<double>());
    const long long beam = reduceBeamAzimuth(provider.ConsumeIntegral<long long>());
    FUZZ_CHECK(beam >= 0 && beam <= kArcMinutesPerTurn, "beam azimuth %lld", beam);
    return 0;
}
