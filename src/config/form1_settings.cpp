// Applying the settings to the running station.
#include "app/form1.h"

#include "app/event_log.h"
#include "core/c_format.h"
#include "app/program_state.h"
#include "config/station_settings.h"
#include "net/client.h"
#include "ui_form1.h"

#include <QDir>

namespace {
// A field's text as a number with a decimal point; not a number gives 0.
float numberOf(const QString &text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}
} // namespace

QByteArray Form1::sondeCoefficientMessage(const QStringList &coefficients)
{
    QByteArray message;
    for (const QString &c : coefficients) {
        const QByteArray text = c.toUtf8();
        message += QByteArray::number(c.size()) + text;
    }
    message += '0';
    return message;
}

void Form1::loadCfg()
{
    StationSettings *s = StationSettings::instance();
    // 1. and 2. A failed load applies the values of the previous one.
    s->load();
    s->loadSondes();

    if (!s->stylesheet.isEmpty())
        setStyleSheet(s->stylesheet);

    ui->indexLabel->setText(s->station->index);
    ui->longLabel->setText(s->station->longitude);
    ui->latLabel->setText(s->station->latitude);
    ui->altLabel->setText(s->station->altitude);

    north = numberOf(s->station->north);
    windowGain = s->P;
    vangleshift = numberOf(s->station->vangleshift);

    ui->tempLabel->setText(s->meteo->temperature);
    ui->pLabel->setText(s->meteo->pressure);
    ui->hLabel->setText(s->meteo->humidity);
    ui->windLabel->setText(s->meteo->winddirection);
    ui->windSpeedLabel->setText(s->meteo->windspeed);
    ui->clLabel->setText(s->meteo->cloudiness);

    ui->aLabel->setText(s->zond->A);
    ui->bLabel->setText(s->zond->B);
    ui->cLabel->setText(s->zond->C);
    ui->r1Label->setText(s->zond->R1);
    ui->r2Label->setText(s->zond->R2);
    ui->kLabel->setText(s->zond->K);
    ui->mLabel->setText(s->zond->M);
    ui->nLabel->setText(s->zond->N);

    ui->azLabel->setText(s->startPoint->azimuth);
    ui->elLabel->setText(s->startPoint->elevation);
    ui->pointDistLabel->setText(s->startPoint->distance);

    ui->changeRZOType->setVisible(s->allowSChange);
    showFrequencyFields();

    rangeCheckDisabled = s->distanceDataCheckDisabled;
    overStationAngle = static_cast<float>(s->overStationAngle);
    newOverStationAngle = static_cast<float>(s->newOverStationAngle);
    stationHeight = numberOf(ui->altLabel->text());
    indicatorType = s->indicatorType;

    // 11. Sent only on a live link; the next connection applies the settings again.
    if (telemetryClient && telemetryClient->isConnected()) {
        const QByteArray message = sondeCoefficientMessage(
            {s->zond->A, s->zond->B, s->zond->C, s->zond->R1, s->zond->R2, s->zond->K, s->zond->N, s->zond->M});
        telemetryClient->sendMessage(QString::fromUtf8(message));
    }

    // 12. surface points
    flightRecord->surfaceHumidity = numberOf(ui->hLabel->text());
    profiles.setSurfacePoints(numberOf(ui->tempLabel->text()), numberOf(ui->hLabel->text()),
                              numberOf(ui->altLabel->text()));

    EventLog::instance()->write(cFormat("Selected sondes: %d\n", s->selectedSondeType()));
    EventLog::instance()->write(cFormat("Selected distance window set to: %d\n", s->minDistanceWindow));

    showSelectedSondeName();
    ui->textLabel4_2_6->setText(s->vSpeedUnits != 0 ? QStringLiteral("V. верт, м/мин :")
                                                     : QStringLiteral("V. верт, м/c :"));

    // 16. The archive directory is chosen once per run.
    if (archiveDir.isEmpty()) {
        archiveDir = s->currentArchivePath();
        // The month's folder is made at the start, so the journal and the
        // flight's files have it from the first line (a relative name, such
        // as the store's default, is only checked).
        if (!archiveDir.isEmpty())
            checkArchiveDirectory(QDir::isAbsolutePath(archiveDir));
    }

    tlmLogActive = s->tlmLogActive;
    setupTelemetryLog();

    refreshSunPosition();
}

void Form1::showFrequencyFields()
{
    StationSettings *s = StationSettings::instance();
    const bool frequencies = !s->hideFrequencyLabels && s->sondeProcType() == 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->baseFreqLabel), static_cast<QWidget *>(ui->tempFreqLabel),
                       static_cast<QWidget *>(ui->humFreqLabel), static_cast<QWidget *>(ui->textLabel4_2_5),
                       static_cast<QWidget *>(ui->label_4), static_cast<QWidget *>(ui->label_5)})
        w->setVisible(frequencies);
}

void Form1::showSelectedSondeName()
{
    StationSettings *s = StationSettings::instance();
    ui->zondTypeLabel->setText(tr(s->sondeName(s->selectedSondeType()).toUtf8().constData()));
}
