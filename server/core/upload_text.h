#pragma once

// The pure side of an upload: decode the station's form, decide what of its
// text is new, and read the new lines. No database, no network.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>

namespace wexa_server {

// The five fields of "/sonde/upc2.php" and "/sonde/upc2_tu.php".
struct UploadForm
{
    QByteArray content;   // the run's whole text, as the station holds it
    QString fname;        // the station's index
    QString stationHgt, stationLat, stationLon; // texts of the station's settings
};

// Decodes an application/x-www-form-urlencoded body ("+" is a space, %XX a
// byte). Malformed percent escapes, a missing field, a field given twice, a
// station index that is not 1...32 letters, digits, "_" or "-", or station
// values longer than 64 characters make it fail with a reason.
bool decodeUploadForm(const QByteArray &body, UploadForm &form, QString &error);

// 64-bit FNV-1a, continued from a previous state: the hash of a text's
// prefix is the state to go on from, so extending a stored text hashes only
// what is compared and what is new.
constexpr uint64_t kFnvOffset = 1469598103934665603ULL;
uint64_t fnv1a64(const char *data, qint64 size, uint64_t state = kFnvOffset);

// What the server keeps of a station's current run of one text kind.
struct StoredRun
{
    qint64 length = 0;       // bytes stored (whole lines only)
    uint64_t hash = kFnvOffset; // FNV-1a of those bytes
};

enum class UploadVerdict {
    Unchanged,  // nothing new (the same upload again, or only a partial line more)
    Extends,    // the stored text is a prefix: the tail from `from` is new
    NewRun,     // not an extension (shorter or different): a new program run
};

struct UploadDecision
{
    UploadVerdict verdict = UploadVerdict::Unchanged;
    qint64 from = 0;         // first new byte
    qint64 to = 0;           // end of the last whole line (the new stored length)
    uint64_t hash = kFnvOffset; // hash of text[0, to)
};

// Decides against the stored run. `run` empty (no run yet) means everything
// is new. Only whole lines are taken: a text cut inside a line keeps that
// line for the next upload.
UploadDecision decideUpload(const std::optional<StoredRun> &run, const QByteArray &text);

// A coordinate line: flight time s, slant range m, azimuth and elevation rad.
struct CoordLine
{
    double t = 0, range = 0, azimuth = 0, elevation = 0;
    bool launch = false; // the flight's first line ("0.00\t...", two decimals)
};
// A meteo line: flight time s, temperature degC, humidity %.
struct MeteoLine
{
    double t = 0, temperature = 0, humidity = 0;
    bool surface = false; // the flight's first line
};

// Lines of text[from, to); lines that are not in the station's format are
// skipped and counted in `skipped`.
QVector<CoordLine> parseCoordLines(const QByteArray &text, qint64 from, qint64 to, int *skipped = nullptr);
QVector<MeteoLine> parseMeteoLines(const QByteArray &text, qint64 from, qint64 to, int *skipped = nullptr);

// 999.9 marks a missing telemetry value in the station's meteo lines.
constexpr double kMissingMeteo = 999.9;

} // namespace wexa_server
