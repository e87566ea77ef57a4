#pragma once

// The flight's archive files as the report reads them: the info file, the
// coordinate file (or its full-precision companion) and the meteo file.
// Parsing is pure: bytes in, values or a reason out.

#include <QByteArray>
#include <QString>
#include <QStringList>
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
    QString wigosId;             // the station's WIGOS station identifier (StationWigosIdentifier), empty when none or malformed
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
    // Lines left out because a value lies outside its bounds (below) or the
    // flight time goes back: how many, and the first few by number and why.
    int badLines = 0;
    QStringList badLineNotes;
};

// Bounds of every number read from a flight's files (docs/report.md,
// "Input"). A coordinate or meteo line with a value outside them is a bad
// line: left out, counted and named in the log. An info file value outside
// them stops the run, as the whole report hangs on it.
constexpr double kMaxFlightSeconds = 12 * 3600.0; // time since launch, s (a long flight is 3-4 h)
constexpr double kMaxSlantRange = 1.0e6;         // m; the horizon of a sonde at 40 km is 720 km away
constexpr double kMaxAzimuthRadians = 6.4;       // |A|; a turn is 6.283
constexpr double kMaxElevationRadians = 3.2;     // |E|; over the top of the antenna is up to pi
constexpr double kMinTemperature = -120, kMaxTemperature = 70;   // °C, colder or hotter than any air
constexpr double kMinHumidity = -10, kMaxHumidity = 110;         // %, sensor error around 0-100 (clamped to it)
constexpr double kMinSurfacePressure = 300, kMaxSurfacePressure = 1100; // hPa
constexpr double kMinStationAltitude = -500, kMaxStationAltitude = 6000; // m above sea level
constexpr double kMaxRadarAboveStation = 1000;   // |m|
constexpr double kMaxSurfaceWindSpeed = 100;     // m/s; beyond it, or a direction outside 0-360, the wind is missing
constexpr int kMinLaunchYear = 1970, kMaxLaunchYear = 2200;
constexpr int kNamedBadLines = 5;               // named one by one in the log; the rest counted

// How a last line without its line end is taken: while the station is still
// appending (the report at 100 hPa) it is a line being written and is left
// out; after the flight it means the file was cut off.
enum class LastLinePolicy { Reject, DropIncomplete };

struct FlightInput
{
    InfoFile info;
    bool roundedCoordinates = false; // from the coordinate file, not its companion
    std::vector<CoordLine> coords;
    std::vector<MeteoLine> meteo;
};

// The files' bytes as the report reads them; the companion (BASE.crdf) is
// preferred to the coordinate file when it is there and can be read.
struct FlightFiles
{
    QByteArray info, companion, coords, meteo;
    bool haveCompanion = false;
    QString coordsError;        // why the coordinate file could not be read, if it could not
    QString base;               // for the notes and errors: "…/5.3.2021-14.7."
};

// All three parsed; false with the reason (named by file) when the flight
// cannot be read; notes get what was left out and why.
bool parseFlightFiles(const FlightFiles &files, LastLinePolicy policy, FlightInput &input, QStringList &notes,
                      QString &error);

// At most `limit` characters of outside text for a message or the log:
// control and other unprintable characters shown as '?', "…" when cut.
QString printableExcerpt(const QString &text, int limit = 40);

ParseResult parseInfoFile(const QByteArray &bytes, InfoFile &info);
ParseResult parseCoordFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy);
// The companion file: milliseconds, range, azimuth, elevation unrounded.
ParseResult parseCoordCompanionFile(const QByteArray &bytes, std::vector<CoordLine> &lines, LastLinePolicy policy);
ParseResult parseMeteoFile(const QByteArray &bytes, std::vector<MeteoLine> &lines, LastLinePolicy policy);

// Value of the meteo file's stuck-telemetry mark.
constexpr double kStuckTelemetryMark = 999.9;

} // namespace report
