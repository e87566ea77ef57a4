#include "ui/clouds.h"

#include "ui/launch_values.h"
#include "ui_clouds.h"

#include <QAbstractButton>

Clouds::Clouds(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Clouds)
{
    ui->setupUi(this);

    for (QGroupBox *group : {ui->bgClQuantity, ui->bgClHeight, ui->buttonGroup3, ui->bgMiddleCl, ui->bgHighCl}) {
        const QList<QAbstractButton *> buttons = group->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        for (QAbstractButton *button : buttons)
            connect(button, SIGNAL(clicked()), this, SLOT(recalcCode()));
    }
    connect(ui->pushButton14, SIGNAL(clicked()), this, SLOT(accept()));
    connect(ui->pushButton15, SIGNAL(clicked()), this, SLOT(reject()));
}

Clouds::~Clouds()
{
    delete ui;
}

int Clouds::optionIndex(const QGroupBox *group)
{
    // A button's place among the group's buttons is its option index.
    int index = 0;
    for (const QObject *child : group->children()) {
        const QAbstractButton *button = qobject_cast<const QAbstractButton *>(child);
        if (!button)
            continue;
        if (button->isChecked())
            return index;
        ++index;
    }
    return index;
}

void Clouds::recalcCode()
{
    const int nh = optionIndex(ui->bgClQuantity);
    const int h = optionIndex(ui->bgClHeight);
    const int cl = optionIndex(ui->buttonGroup3);
    const int cm = optionIndex(ui->bgMiddleCl);
    const int ch = optionIndex(ui->bgHighCl);
    cloudCode = launch_values::composeCloudCode(nh, cl, h, cm, ch);
    ui->lineEdit15->setText(cloudCode);
}
