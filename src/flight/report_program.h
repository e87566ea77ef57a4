#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Starting the report program (the telegram) for a flight.

// Question box of the offer.
struct TelegramOffer
{
    QString title;
    QString text;
};
TelegramOffer telegramOffer(bool firstPart);

// The two buttons of the offer, in this order; only the first starts anything.
constexpr const char kTelegramAcceptButton[] = "OK";
constexpr const char kTelegramDeclineButton[] = "HET";
// True only for the first button ("OK"); "HET", Escape or a closed box start nothing.
bool telegramOfferAccepted(const QString &clickedButtonText);

// The flight argument: the coordinate-file path without its extension
// "crd", i.e. the flight's base name followed by a dot.
QString telegramFlightArgument(const QString &crdFilePath);
// The two arguments: the flight argument, then "* 100" for the first part or "*".
QStringList telegramArguments(const QString &crdFilePath, bool firstPart);
// "@.\services\telegramm.exe " + both arguments with no separator between
// them and no line end; as long as the archive path needs.
QByteArray telegramBatchLine(const QString &crdFilePath, bool firstPart);
constexpr const char kTelegramBatchFile[] = "runit.bat";

// The report program's output is not used, but its read channels stay open
// as the program expects: whatever it writes is read and dropped as it
// comes, so a talkative program costs the station no memory. Past
// kReportOutputCap bytes in one run (both channels together) the station
// stops reading: it closes its ends of the pipes, so a program that writes
// without end costs it nothing more, and tells it once through `capped`.
constexpr qint64 kReportOutputCap = 1024 * 1024;
void discardOutputOf(QProcess &process, std::function<void(qint64 bytes)> capped = {});

// The report program's process. Started with SIGPIPE ignored, so that a
// program still writing after the station closed its pipes gets a write
// error instead of being killed in the middle of its report.
class ReportProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};

// Kills a running report program, then starts `program` with `arguments`.
// True when it runs; false when it could not be started.
bool startReportProgram(QProcess &process, const QString &program, const QStringList &arguments);
