#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;

namespace Ui {
class Clouds;
}

// Composes the five-character cloud group Nh CL h CM CH from one option per
// group. Every click on an option recomposes the code.
class Clouds : public QDialog
{
    Q_OBJECT

public:
    explicit Clouds(QWidget *parent = nullptr);
    ~Clouds() override;

    // The code last composed; empty until the first click on an option.
    QString cloudCode;

public slots:
    void recalcCode();

private:
    static int optionIndex(const QGroupBox *group);

    Ui::Clouds *ui;
};
