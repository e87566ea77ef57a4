#pragma once

// The flight's archive files as the report reads them: the info file, the
// coordinate file (or its full-precision companion) and the meteo file.
// Parsing is pure: bytes in, values or a reason out.

#include <QByteArray>
#include <QString>
#include <vector>

namespace report {

struct InfoFile
{
    QString stationIndex;        // five digits, IIiii
    double longitude = 0;        // degrees, east positive
    double latitude = 0;         // degrees, north positive
    double stationAltitude = 0;  // m above sea level
    double radarAboveStation = 0; // m
    double surfacePressure = 0;  // hPa
    double surfaceWindDirection; // degrees, missing when not a number
    double surfaceWindSpeed;     // m/s
    int year = 0, month = 0, day = 0, hour = 0, minute = 0; // station's local time
    QString cloudCode;           // NhCLhCMCH as entered, may be empty or slashes
    int sondeFMCode = 0;
    QString sondeSerial;
    QString l616Code;            // the sonde catalogue's report code (ZondL616Type)
    QString wmoSondeType;        // WMO radiosonde type (code table 3685 / 0 02 011), empty when the catalogue has none
};

struct CoordLine
{
    double seconds = 0;   // since launch
    double range = 0;     // m
    double azimuth = 0;   // radians from north, clockwise
    double elevation = 0; // radians
};

struct MeteoLine
{
    double seconds = 0;
    double temperature = 0; // °C, missing (NaN) for 999.9
    double humidity = 0;    // %, missing for 999.9
};

struct ParseResult
{
    bool ok = false;
    QString error;              // what is wrong, with the line number
    bool droppedIncompleteLastLine = false;
};

// How a last line without its line end is taken: while the station is still
// appending (the report at 100 hPa) it is a line being written and is left
// out; after the flight it means the file was cut off.
enum class LastLinePolicy { Reject, DropIncomplete };

ParseResult parseInfoFile(const QByteArray &bytes, InfoFile &info);
ParseResult parseCoordFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy);
// The companion file: milliseconds, range, azimuth, elevation unrounded.
ParseResult parseCoordCompanionFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy);
ParseResult parseMeteoFile(const QByteArray &bytes, std::vector<MeteoLine> &lines, LastLinePolicy policy);

// Value of the meteo file's stuck-telemetry mark.
constexpr double kStuckTelemetryMark = 999.9;

} // namespace report
