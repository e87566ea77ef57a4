#include "ui/mydialogsonde.h"

#include "config/station_settings.h"
#include "ui/launch_values.h"
#include "ui_mydialogsonde.h"

using launch_values::replaceDecimalComma;

MyDialogSonde::MyDialogSonde(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MyDialogSonde)
{
    ui->setupUi(this);

    StationSettings *s = StationSettings::instance();
    ZondRecord *z = s->zond;
    ui->alineEdit->setText(replaceDecimalComma(z->A));
    ui->blineEdit->setText(replaceDecimalComma(z->B));
    ui->clineEdit->setText(replaceDecimalComma(z->C));
    ui->r1lineEdit->setText(replaceDecimalComma(z->R1));
    ui->r2lineEdit->setText(replaceDecimalComma(z->R2));
    ui->klineEdit->setText(replaceDecimalComma(z->K));
    ui->nlineEdit->setText(replaceDecimalComma(z->N));
    ui->mlineEdit->setText(replaceDecimalComma(z->M));
    ui->lineSondeSerial->setText(s->sondeNumber);

    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SLOT(reject()));
    connect(ui->buttonOk, SIGNAL(clicked()), this, SLOT(okPush()));
    connect(this, SIGNAL(rejected()), this, SLOT(onCloseDialog()));
    connect(this, SIGNAL(accepted()), this, SLOT(onCloseDialog()));
}

MyDialogSonde::~MyDialogSonde()
{
    delete ui;
}

void MyDialogSonde::okPush()
{
    storeValues();
}

void MyDialogSonde::onCloseDialog()
{
    storeValues();
}

void MyDialogSonde::storeValues()
{
    StationSettings *s = StationSettings::instance();
    ZondRecord *z = s->zond;
    QString text;
    z->A = replaceDecimalComma(text = ui->alineEdit->text());
    z->B = replaceDecimalComma(text = ui->blineEdit->text());
    z->C = replaceDecimalComma(text = ui->clineEdit->text());
    z->R1 = replaceDecimalComma(text = ui->r1lineEdit->text());
    z->R2 = replaceDecimalComma(text = ui->r2lineEdit->text());
    z->K = replaceDecimalComma(text = ui->klineEdit->text());
    z->N = replaceDecimalComma(text = ui->nlineEdit->text());
    z->M = replaceDecimalComma(text = ui->mlineEdit->text());
    s->setSondeNumber(ui->lineSondeSerial->text());
    s->save();
}
