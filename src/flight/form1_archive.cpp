// The flight's archive files: the launch files and the coordinate and meteo
// lines at their cadences. Every line is written by opening, writing and
// closing the file, so a crash loses nothing already written; a line the disk
// refuses waits in the archive's backlog and is written, in order, as soon as
// the disk takes lines again.
#include "app/form1.h"

#include "app/event_log.h"
#include "app/line_file.h"
#include "config/station_settings.h"
#include "flight/archive_format.h"
#include "flight/archive_loss.h"
#include "flight/flight_numbers.h"
#include "flight/meteo.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}
} // namespace

void Form1::writeLaunchFiles()
{
    EventLog *log = EventLog::instance();
    StationSettings *s = StationSettings::instance();
    const FlightRecord &r = *flightRecord;

    // A launch in the minute of an earlier flight (a restart after a crash,
    // two launches a minute apart) must not replace that flight's files.
    const QString plannedBase = flightBaseName(archiveDir, r.day, r.month, r.year, r.hour, r.minute);
    const QString base = freeFlightBaseName(plannedBase, linefile::entryExists);
    if (base != plannedBase)
        log->write("Files of an earlier flight exist under " + plannedBase.toUtf8()
                   + ": this flight's files are named " + base.toUtf8());
    const FlightFileNames names = flightFileNames(base);
    meteoFilePath = names.meteo;
    crdFilePath = names.coord;
    crdCompanionPath = names.coordCompanion;
    tuTestFilePath = names.meteoTest;
    infoFilePath = names.info;
    log->write("Info file name:");
    log->write(infoFilePath);

    InfoFileValues info;
    info.index = ui->indexLabel->text();
    info.longitude = ui->longLabel->text();
    info.latitude = ui->latLabel->text();
    info.altitude = ui->altLabel->text();
    info.exeeding = s->station->exeeding;
    info.pressure = ui->pLabel->text();
    info.windDirection = ui->windLabel->text();
    info.windSpeed = ui->windSpeedLabel->text();
    info.humidityError = r.humidityError;
    info.temperatureError = r.temperatureError;
    info.year = r.year;
    info.month = r.month;
    info.day = r.day;
    // The start hour and minute are those of the moment the file is written.
    const QTime now = automaticLaunchMoment.isValid() ? automaticLaunchMoment.time() : QTime::currentTime();
    info.hourNow = now.hour();
    info.minuteNow = now.minute();
    info.cloudCode = ui->clLabel->text();
    info.sondeFMCode = s->sondeFMCode(s->selectedSondeType());
    info.sondeTDeltaAtSetup = sondeTDeltaAtSetup;
    info.sondeUDeltaAtSetup = sondeUDeltaAtSetup;
    info.groundTemperature = s->meteo->temperature;
    info.groundHumidity = s->meteo->humidity;
    info.sondeTemperature = tlm.sondeTemperature;
    info.sondeHumidity = tlm.sondeHumidity;
    info.sondeNumber = s->sondeNumber;
    info.l616Code = s->sondeL616Code();
    info.wmoSondeType = s->sondeWmoRadiosondeType();
    info.wigosId = s->wigosId;
    info.procType = s->sondeProcType();
    info.coefficients = *s->zond;
    // The bytes are composed once, now: a file written later, when the disk
    // takes it, says what was true at the launch.
    const QByteArray infoText = infoFileText(info);
    pendingInfoText.clear();
    const linefile::Result infoWritten = linefile::createNew(infoFilePath, infoText);
    if (infoWritten != linefile::Result::Written) {
        if (infoWritten == linefile::Result::Failed)
            pendingInfoText = infoText;
        log->write("Info file could not be written: " + infoFilePath.toUtf8()
                   + (infoWritten == linefile::Result::Failed ? QByteArray(" (written when the disk takes it)")
                                                              : QByteArray(" (its name is taken)")));
        if (automaticLaunchMoment.isValid()) {
            // An automatic start shows no box at all.
            log->write("Info file was not created");
        } else {
            showInfoFileWarning();
        }
    }

    flightRecord->appendLaunchPoints();

    const _coord_item launch = flightRecord->launchPoint();
    const QByteArray crdLine = coordLaunchLine(launch.distance, launch.azimuth, launch.elevation);
    writeArchiveLine(archiveLoss, crdFilePath, crdLine, ArchiveWrite::Create, &crdText);
    writeArchiveLine(archiveLoss, crdCompanionPath,
                     coordCompanionLine(0, launch.distance, launch.azimuth, launch.elevation), ArchiveWrite::Create);
    uploadCoordinateText();

    const _meteo_item surface = flightRecord->surfacePoint();
    const QByteArray tuLine = meteoSurfaceLine(surface.temperature, surface.humidity);
    writeArchiveLine(archiveLoss, meteoFilePath, tuLine, ArchiveWrite::Create, &tuText);
    uploadMeteoText();
    if (s->tuTest)
        writeArchiveLine(archiveLoss, tuTestFilePath, tuLine, ArchiveWrite::Create);
}

void Form1::checkArchiveDirectory(bool create)
{
    int error = 0;
    if (create && !linefile::makeDirectories(archiveDir))
        error = errno ? errno : ENOENT;
    if (error == 0 && QDir(archiveDir).exists())
        error = linefile::directoryWriteError(archiveDir);
    const QString problem = error == 0 ? QString()
                                       : QStringLiteral("Архив не записывается: %1 (%2)")
                                             .arg(archiveDir, QString::fromLocal8Bit(std::strerror(error)));
    if (problem == archiveProblem)
        return;
    archiveProblem = problem;
    showStorageProblems();
    if (problem.isEmpty()) {
        std::fprintf(stderr, "WEXA: the archive directory can be written again: %s\n", archiveDir.toUtf8().constData());
        EventLog::instance()->write("Archive directory can be written again: " + archiveDir.toUtf8());
    } else {
        // Another operator's folder without group write, a full or
        // read-only disk: nothing of the flight would be kept.
        std::fprintf(stderr, "WEXA: the archive directory cannot be written: %s (%s)\n",
                     archiveDir.toUtf8().constData(), std::strerror(error));
        EventLog::instance()->write("Archive directory cannot be written: " + archiveDir.toUtf8() + " ("
                                    + QByteArray(std::strerror(error)) + ")");
    }
    std::fflush(stderr);
}

void Form1::showStorageProblems()
{
    QStringList problems;
    if (!archiveProblem.isEmpty())
        problems << archiveProblem;
    const QString journal = EventLog::instance()->problem();
    if (!journal.isEmpty())
        problems << journal;
    if (problems.isEmpty()) {
        if (storageProblemLabel)
            storageProblemLabel->hide();
        return;
    }
    if (!storageProblemLabel) {
        storageProblemLabel = new QLabel(this);
        storageProblemLabel->setObjectName(QStringLiteral("storageProblemLabel"));
        storageProblemLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
        statusBar()->addPermanentWidget(storageProblemLabel);
    }
    storageProblemLabel->setText(problems.join(QStringLiteral("; ")));
    storageProblemLabel->show();
}

void Form1::showInfoFileWarning()
{
    // Shown without waiting for the operator: the launch goes on at once, so
    // the flight clock starts with the launch and no line of the main cycle
    // comes in between. A box left open does not keep the program running
    // once the main window has closed.
    if (infoWarningBox) {
        infoWarningBox->raise();
        return;
    }
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Ошибка! Файл Info не был создан"),
                                       QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setWindowModality(Qt::NonModal);
    infoWarningBox = box;
    box->show();
}

bool Form1::retryInfoFile()
{
    if (pendingInfoText.isEmpty())
        return true;
    const linefile::Result result = linefile::fillEmpty(infoFilePath, pendingInfoText);
    if (result == linefile::Result::Failed)
        return false;
    EventLog::instance()->write(result == linefile::Result::Written
                                    ? "Info file written: " + infoFilePath.toUtf8()
                                    : "Info file missing: " + infoFilePath.toUtf8() + " (its name is taken)");
    pendingInfoText.clear();
    return true;
}

void Form1::coordinateCadenceStep()
{
    const int due = static_cast<int>(StationSettings::instance()->sondeRateCoord() * kCoordCyclesPerRate);
    if (coordCadence >= due) {
        // Lines the disk refused go first, as soon as it takes them again.
        if (archiveLoss.heldLines() > 0) {
            const int crdBefore = crdText.size();
            const int tuBefore = tuText.size();
            archiveLoss.retry();
            if (crdText.size() != crdBefore)
                uploadCoordinateText();
            if (tuText.size() != tuBefore)
                uploadMeteoText();
        }
        if (inFlight) {
            retryInfoFile();
            coordinateStep();
        }
        coordCadence = 0;
    } else {
        ++coordCadence;
    }
}

void Form1::coordinateStep()
{
    if (autosearchRunning)
        return;
    if (!ui->LockButton->isChecked() && !StationSettings::instance()->writeCRDWithoutLock)
        return;
    double distance = 0;
    double azimuth = 0;
    double elevation = 0;
    // A range or angle that is not a number gives no line and no upload.
    if (!flight::labelNumber(ui->distLabel->text(), distance) || !flight::labelNumber(ui->azdegLabel->text(), azimuth)
        || !flight::labelNumber(ui->eldegLabel->text(), elevation))
        return;
    writeCoordinateLine(flightTime.elapsedMs(), distance, azimuth, elevation, shownRange, shownAzimuth, shownElevation);
}

void Form1::writeCoordinateLine(qint64 elapsedMs, double distance, double azimuth, double elevation,
                                double exactRange, double exactAzimuth, double exactElevation)
{
    const float seconds = static_cast<float>(elapsedMs) / 1000.0f;
    const QByteArray line = coordFlightLineFromDegrees(seconds, distance, azimuth, elevation);
    if (writeArchiveLine(archiveLoss, crdFilePath, line, ArchiveWrite::Append, &crdText))
        printLine(line);
    // The same moment unrounded; the labels' texts hold the values to the
    // metre and the hundredth of a degree, the members as computed.
    writeArchiveLine(archiveLoss, crdCompanionPath,
                     coordCompanionLine(elapsedMs, exactRange, exactAzimuth * kDegreesToRadians, exactElevation * kDegreesToRadians),
                     ArchiveWrite::Append);
    uploadCoordinateText();
}

void Form1::meteoCadenceStep()
{
    const int due = static_cast<int>(StationSettings::instance()->sondeRateMeteo() * kMeteoCyclesPerRate);
    if (meteoCadence < due) {
        ++meteoCadence;
        return;
    }
    // Outside a flight the count waits at its end.
    if (!inFlight)
        return;
    meteoCadence = 0;
    meteoStep();
    pressureStep();
}

void Form1::meteoStep()
{
    writeMeteoLines(flightTime.elapsedMs(), ui->calcTempLabel->text(), ui->calcHumLabel->text(), tlm.lastHumidity);
}

void Form1::writeMeteoLines(qint32 elapsedMs, const QString &tempText, const QString &humText, float lastHumidity)
{
    const MeteoStep step = ::meteoStep(elapsedMs, tempText, humText, lastHumidity, tlm.shownTemperature,
                                       tlm.shownHumidity, tempHistory, humHistory);
    if (!step.write)
        return;
    const QByteArray line = meteoFlightLine(step.time, step.temperature, step.humidity);
    if (writeArchiveLine(archiveLoss, meteoFilePath, line, ArchiveWrite::Append, &tuText))
        printLine(meteoTraceLine(step.time, step.temperature, step.humidity));
    if (StationSettings::instance()->tuTest) {
        const QByteArray testLine = meteoFlightLine(step.time, step.rawTemperature, step.rawHumidity);
        if (writeArchiveLine(archiveLoss, tuTestFilePath, testLine, ArchiveWrite::Append))
            printLine(meteoTraceLine(step.time, step.rawTemperature, step.rawHumidity));
    }
    uploadMeteoText();
}
