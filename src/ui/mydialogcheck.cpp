#include "ui/mydialogcheck.h"

#include "config/station_settings.h"
#include "ui/launch_values.h"
#include "ui_mydialogcheck.h"

#include <QMessageBox>
#include <QPushButton>

using namespace launch_values;

MyDialogCheck::MyDialogCheck(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MyDialogCheck)
{
    ui->setupUi(this);
    refreshSurfaceValues();

    connect(ui->pushButton, SIGNAL(clicked()), this, SLOT(reject()));
    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(okPush()));
}

MyDialogCheck::~MyDialogCheck()
{
    delete ui;
}

void MyDialogCheck::refreshSurfaceValues()
{
    MeteoRecord *m = StationSettings::instance()->meteo;
    ui->templineEdit->setText(replaceDecimalComma(m->temperature));
    ui->hlineEdit->setText(replaceDecimalComma(m->humidity));
}

bool MyDialogCheck::temperatureOutOfTolerance() const
{
    const StationSettings *s = StationSettings::instance();
    return outOfTolerance(numberOrZero(ui->calcTempLabel->text()), numberOrZero(s->meteo->temperature), s->errorT);
}

bool MyDialogCheck::humidityOutOfTolerance() const
{
    const StationSettings *s = StationSettings::instance();
    return outOfTolerance(numberOrZero(ui->calcHumLabel->text()), numberOrZero(s->meteo->humidity), s->errorH);
}

void MyDialogCheck::setValueColour(QLineEdit *field, bool out)
{
    QPalette palette = field->palette();
    const QColor colour = out ? QColor(Qt::red) : QColor(Qt::black);
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    field->setPalette(palette);
}

void MyDialogCheck::showVerdict()
{
    const bool out = temperatureOutOfTolerance() || humidityOutOfTolerance();
    ui->sondeErrorLabel->setText(out ? QStringLiteral("Данные не в допуске!") : QStringLiteral("Данные в допуске."));
}

void MyDialogCheck::setSondeTemperature(const QString &text)
{
    ui->calcTempLabel->setText(text);
    const double sonde = numberOrZero(text);
    const double surface = numberOrZero(StationSettings::instance()->meteo->temperature);
    ui->tempDev->setText(deviationText(sonde, surface));
    setValueColour(ui->calcTempLabel, temperatureOutOfTolerance());
    showVerdict();
}

void MyDialogCheck::setSondeHumidity(const QString &text)
{
    ui->calcHumLabel->setText(text);
    const double sonde = numberOrZero(text);
    const double surface = numberOrZero(StationSettings::instance()->meteo->humidity);
    ui->humDev->setText(deviationText(sonde, surface));
    setValueColour(ui->calcHumLabel, humidityOutOfTolerance());
    showVerdict();
}

void MyDialogCheck::okPush()
{
    if (temperatureOutOfTolerance() || humidityOutOfTolerance()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Предупреждение"),
                        QStringLiteral("Параметры телеметрии не в допуске. Продолжить?"), QMessageBox::NoButton, this);
        // Action roles: the box offers no escape button, so Esc does not answer it.
        QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::ActionRole);
        QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::ActionRole);
        box.setDefaultButton(yes);
        box.exec();
        if (box.clickedButton() == no)
            return;
    }
    accept();
}

double MyDialogCheck::temperatureDelta() const
{
    return surfaceMinusSonde(ui->calcTempLabel->text(), StationSettings::instance()->meteo->temperature);
}

double MyDialogCheck::humidityDelta() const
{
    return surfaceMinusSonde(ui->calcHumLabel->text(), StationSettings::instance()->meteo->humidity);
}
