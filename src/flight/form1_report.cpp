// Starting the report program: offered at the finish and once when the
// pressure has passed 80 hPa, or started by hand without a flight.
#include "app/form1.h"

#include "app/event_log.h"
#include "app/line_file.h"
#include "config/station_settings.h"
#include "flight/archive_format.h"
#include "flight/report_program.h"

#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace {
constexpr int kKillWaitMs = 3000;

void killReportProgram(QProcess *process)
{
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
}
} // namespace

void Form1::runTelegramm(bool firstPart)
{
    // Only one report program at a time, also when the offer is declined.
    killReportProgram(telegramProcess);

    const TelegramOffer offer = telegramOffer(firstPart);
    QMessageBox box(QMessageBox::Question, offer.title, offer.text, QMessageBox::NoButton, nullptr);
    QPushButton *accept = box.addButton(QString::fromLatin1(kTelegramAcceptButton), QMessageBox::AcceptRole);
    QPushButton *decline = box.addButton(QString::fromLatin1(kTelegramDeclineButton), QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(decline);
    box.exec();
    if (box.clickedButton() != accept)
        return;

    // runit.bat in the working directory lets the operator repeat the start
    // by hand; a file that cannot be written is skipped. It is rewritten
    // whole each time, so a symbolic link in its place would have another
    // file emptied and overwritten: such a link is left alone.
    const QString batchPath = QDir::current().filePath(QString::fromLatin1(kTelegramBatchFile));
    const linefile::Result batch = linefile::replace(batchPath, telegramBatchLine(crdFilePath, firstPart));
    if (batch == linefile::Result::SymbolicLink)
        EventLog::instance()->write("Batch file not written: " + batchPath.toUtf8()
                                    + " (a symbolic link stands in its place and is not followed)");
    else if (batch != linefile::Result::Written)
        EventLog::instance()->write("Batch file could not be written: " + batchPath.toUtf8());
    if (!startReportProgram(*telegramProcess, StationSettings::instance()->telegrammPath,
                            telegramArguments(crdFilePath, firstPart)))
        reportProgramStartFailed();
}

void Form1::runTelegrammNoData()
{
    killReportProgram(telegramProcess);
    if (!startReportProgram(*telegramProcess, StationSettings::instance()->telegrammPath, QStringList()))
        reportProgramStartFailed();
}

void Form1::reportProgramStartFailed()
{
    QMessageBox box(QMessageBox::Critical, tr("Fatal error"), tr("Could not start the telegramm."),
                    QMessageBox::NoButton, nullptr);
    box.addButton(tr("Quit"), QMessageBox::AcceptRole);
    box.exec();
}
