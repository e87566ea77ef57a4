#pragma once

#include <QDialog>

namespace Ui {
class MyDialogSonde;
}

// First page of the launch data: the sonde's calibration coefficients and its
// serial number. Whatever closes the page, what was typed is kept.
class MyDialogSonde : public QDialog
{
    Q_OBJECT

public:
    explicit MyDialogSonde(QWidget *parent = nullptr);
    ~MyDialogSonde() override;

public slots:
    void okPush();
    void onCloseDialog();

private:
    void storeValues();

    Ui::MyDialogSonde *ui;
};
