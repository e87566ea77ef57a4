#include "ui/mydialogground.h"

#include "config/station_settings.h"
#include "ui/clouds.h"
#include "ui/launch_values.h"
#include "ui_mydialogground.h"

using launch_values::replaceDecimalComma;

MyDialogGround::MyDialogGround(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MyDialogGround)
{
    ui->setupUi(this);

    MeteoRecord *m = StationSettings::instance()->meteo;
    ui->templineEdit->setText(replaceDecimalComma(m->temperature));
    ui->plineEdit->setText(replaceDecimalComma(m->pressure));
    ui->hlineEdit->setText(replaceDecimalComma(m->humidity));
    ui->windSplineEdit->setText(replaceDecimalComma(m->windspeed));
    ui->windDirlineEdit->setText(replaceDecimalComma(m->winddirection));
    // The cloud code is a code, not a number: shown as stored.
    ui->cllineEdit->setText(m->cloudiness);

    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->pushButton, SIGNAL(clicked()), this, SLOT(reject()));
    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(okPush()));
    connect(ui->bClCode, SIGNAL(clicked()), this, SLOT(recalcClCodeMD()));
}

MyDialogGround::~MyDialogGround()
{
    delete ui;
}

void MyDialogGround::recalcClCodeMD()
{
    Clouds *clouds = new Clouds(nullptr);
    clouds->exec();
    // Taken whether the dialog was left with OK or Cancel.
    ui->cllineEdit->setText(clouds->cloudCode);
    delete clouds;
}

void MyDialogGround::okPush()
{
    StationSettings *s = StationSettings::instance();
    MeteoRecord *m = s->meteo;
    QString text;
    m->temperature = replaceDecimalComma(text = ui->templineEdit->text());
    m->pressure = replaceDecimalComma(text = ui->plineEdit->text());
    m->humidity = replaceDecimalComma(text = ui->hlineEdit->text());
    m->windspeed = replaceDecimalComma(text = ui->windSplineEdit->text());
    m->winddirection = replaceDecimalComma(text = ui->windDirlineEdit->text());
    m->cloudiness = ui->cllineEdit->text();
    s->save();
}
