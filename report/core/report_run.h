#pragma once

// One run of the report program for a flight: read the flight's files,
// rebuild the sounding, code it, and write the profile, the TEMP text and
// the BUFR message beside the flight, each replaced whole or not at all.

#include "profile.h"
#include "qc_marks.h"
#include "report_settings.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace report {

// File name endings beside the flight's base name ("…/5.3.2021-14.7.").
constexpr const char *kProfileSuffix = "profile";
constexpr const char *kTempSuffix = "temp";
constexpr const char *kBufrSuffix = "bufr";
constexpr const char *kLogSuffix = "report.log";
// The TEMP parts as GTS bulletins, and the flag file of a failed self-check.
constexpr const char *kTempBulletinSuffix = "temp.gts";
constexpr const char *kCheckFailedSuffix = "check-failed";
// The station's full-precision companion of the coordinate file.
constexpr const char *kCoordCompanionSuffix = "crdf";

struct RunRequest
{
    QString baseName;       // ends with "."
    bool firstPart = false; // "* 100": parts A and B, the ascent so far
    QTimeZone zone = QTimeZone::systemTimeZone(); // of the info file's clock
    ProfileOptions options;
    QcMarks marks;          // spans treated as missing data
    ReportSettings settings; // the station's metadata and headings
};

struct RunOutcome
{
    bool ok = false;
    QString error;          // for the operator and the log
    QStringList written;    // paths
    QStringList notes;      // things worth a log line that are not errors
};

// Everything the report derives from one flight, without touching a file.
struct ReportProducts
{
    Profile profile;
    QByteArray profileText, tempText, bufr;
    QByteArray tempBulletins;   // the parts as GTS bulletins; empty without headings
    QString bufrFileName;       // the BUFR bulletin's name by the WMO file-naming convention
    QByteArray bufrBulletin;    // heading and message; empty without a heading
    QStringList warnings;       // metadata missing (for the log and the window)
    QStringList checkFailures;  // the self-check's findings, empty when it passed
};

// Reads and checks the flight's files; false with a reason when a file is
// missing, empty, cut off or not in the station's format.
bool readFlight(const RunRequest &request, FlightInput &input, QStringList &notes, QString &error);
// From the files' contents to the three products; false with a reason when
// the flight cannot give a report (it never left the ground, ...).
bool makeProducts(const FlightInput &input, const RunRequest &request, ReportProducts &products, QString &error);

// Adds the products beside the three main outputs to their set: the TEMP
// bulletins, the BUFR bulletin under its WMO file name (in the flight's
// folder) and the flag file of a failed self-check. Once the set is in
// place, removeStaleCheckMark takes an earlier flag away when the check
// passed.
class OutputSet;
void addExtraOutputs(OutputSet &set, const QString &baseName, const ReportProducts &products);
void removeStaleCheckMark(const QString &baseName, const ReportProducts &products);

// Runs with the marks kept beside the flight (BASE.qc) when there are any,
// in place of request.marks; a marks file that cannot be read is an error.
RunOutcome runReport(const RunRequest &request);

// Appends a line (with the UTC time) to the flight's log, BASE.report.log.
void appendReportLog(const QString &baseName, const QString &text);

// Reads BASE.qc; no file means no marks.
bool loadQcMarks(const QString &baseName, QcMarks &marks, QString &error);

// Parses the program's arguments: (base, "*"), (base, "* 100"),
// (base, "*", "100") or the batch form "base*" / "base* 100" as one.
// False when they name no flight.
bool parseArguments(const QStringList &args, RunRequest &request);

// Largest file of a flight the program reads (each of .info, .crd, .crdf,
// .tu): a three-hour flight's files together are under 2 MB.
constexpr qint64 kMaxFlightFileBytes = 8 * 1024 * 1024;
// Largest marks file: some thousand marks.
constexpr qint64 kMaxQcFileBytes = 1024 * 1024;

// Reads a whole input file without blocking on it: only a regular file of at
// most `limit` bytes; false with the path and the reason otherwise ("no such
// file", "not a regular file (a FIFO)", "larger than …", the system's
// reason). followLinks false: a symbolic link is refused (the program's own
// files).
bool readInputFile(const QString &path, QByteArray &bytes, QString &error, qint64 limit = kMaxFlightFileBytes,
                   bool followLinks = true);

// The log's and the window's words for a profile without data from the
// ground up (Profile::missingBottomUntil).
QString missingBottomNote(const Profile &profile);

// Writes bytes to path through a new file beside it and a rename, so the
// path holds either the old or the whole new content; a symbolic link at
// the path is replaced, never followed.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error);

} // namespace report
