#pragma once

#include <QDialog>

class StationSettings;

namespace Ui {
class Form2;
}

// The sonde type selection page: lists the catalogue and stores the chosen
// type as the station's current one.
class Form2 : public QDialog
{
    Q_OBJECT

public:
    explicit Form2(QWidget *parent = nullptr);
    ~Form2() override;

    // True once funcProcess() has stored a sonde type.
    bool selectionDone;

public slots:
    void funcProcess();

private:
    StationSettings *settings;
    Ui::Form2 *ui;
};

// Runs the selection modally, as done at start-up and on a type change: with
// forced selection until a catalogue name has been stored, otherwise once.
// Whatever closed the page, the item current at that moment is stored.
void runSondeTypeSelection();
