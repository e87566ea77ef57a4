#pragma once

#include <QDialog>

namespace Ui {
class MyDialogGround;
}

// Second page of the launch data: the surface weather at the launch site and
// the cloud code. Stored only when the operator goes on with "Далее".
class MyDialogGround : public QDialog
{
    Q_OBJECT

public:
    explicit MyDialogGround(QWidget *parent = nullptr);
    ~MyDialogGround() override;

public slots:
    void recalcClCodeMD();
    void okPush();

private:
    Ui::MyDialogGround *ui;
};
