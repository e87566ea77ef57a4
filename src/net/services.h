#pragma once

#include <QtGlobal>

#include <iterator>

// The station's local service programs: one row per link. The station builds
// its links from this table; the test support, the fault flights and
// scripts/run-station (which reads the rows below as text: keep each row on
// one line) take their ports and names from it too.
namespace services {

enum class Link { Angle, Range, Drive, Telemetry };

struct Service
{
    Link link;
    const char *name;        // link name, as the journal shows it
    quint16 port;            // TCP port on localhost
    const char *executable;  // program in the services folder checked before its data are trusted;
                             // null for the telemetry link, whose decoder the sonde catalogue names
    const char *statusLabel; // objectName of the main window's status label
};

// In the order the links are created.
inline constexpr Service kServices[] = {
    {Link::Angle, "MPC", 4243, "anglesvc.exe", "upperSystemLabel"},
    {Link::Range, "Distance", 30000, "distance.exe", "distanceSystemLabel"},
    {Link::Drive, "Motor", 4244, "motor.exe", "motorSystemLabel"},
    {Link::Telemetry, "Telemetry", 5050, nullptr, "telemetrySystemLabel"},
};
inline constexpr int kServiceCount = int(std::size(kServices));

constexpr const Service &service(Link link)
{
    for (const Service &s : kServices) {
        if (s.link == link)
            return s;
    }
    return kServices[0]; // every Link has a row
}

constexpr quint16 port(Link link)
{
    return service(link).port;
}

// The telemetry decoder of the test and simulated stations' catalogues.
inline constexpr char kTelemetryDecoderExecutable[] = "tlmdecoder.exe";

// The top-level windows asked to quit when the station closes, in this order:
// the telemetry decoder, the bridge and the three radar services. A fixed
// list, apart from the table: the decoder and the bridge are no links.
inline constexpr const char *kQuitTitles[] = {"tlmdecoder", "TlmBridge", "anglesvc", "distance", "motor"};

// The local data server's port.
inline constexpr quint16 kLocalServerPort = 4245;

} // namespace services
