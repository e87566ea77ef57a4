#pragma once

// Store and forward of the report's messages to the network's data server.
// The TEMP text and the BUFR message are copied into a spool directory
// beside the flight ("spool/" in the flight's folder) and each file is
// removed only when the server has acknowledged it, so a server that is
// down delays a message and never loses it: every later run of the report
// program tries what is still there.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report {

struct DataServerTarget
{
    QString host;          // empty: no data server, nothing is sent
    int port = 80;
    QString stationIndex;  // the flight's station (its info file)
};

// The station's settings.xml beside the report program's folder (services/
// is in the station's application directory): the data server of its
// uploads (nettelemetryServer, nettelemetryPort), used when its Station
// element has reportUploadEnabled="1". An empty host otherwise.
DataServerTarget dataServerFromSettings(const QString &settingsPath);

// "…/2021/03/spool" for the base name "…/2021/03/5.3.2021-14.7.".
QString spoolDirFor(const QString &baseName);
// The flight's station index from its info file ("" when not there).
QString stationIndexOf(const QString &baseName);

// Copies bytes into the spool as `name` (whole or not at all).
bool spoolMessage(const QString &spoolDir, const QString &name, const QByteArray &bytes, QString &error);

// Sends each spooled file (".temp" as TEMP, ".bufr" as BUFR) to
// POST /sonde/message and removes the acknowledged ones. A round that
// leaves files is repeated after each wait of backoffMs (for example
// 1, 2, 4, 8 s), all of it within 20 s; a round stops at its first failure.
// Returns how many are left; what happened goes to notes.
int deliverSpool(const QString &spoolDir, const DataServerTarget &target, const QVector<int> &backoffMs, QStringList &notes,
                 int timeoutMs = 10000);

// After a run that wrote the flight's products: when the station's settings
// (beside programDir's folder) name a data server for the report, spools
// BASE.temp and BASE.bufr and delivers the spool. Returns how many are left.
int sendReportMessages(const QString &baseName, const QString &programDir, QStringList &notes);

} // namespace report
