#pragma once

#include <QDialog>

class QLineEdit;

namespace Ui {
class MyDialogCheck;
}

// Third page of the launch data: the sonde's readings on the ground against
// the surface weather and the tolerances of the settings. The main window
// keeps one instance for the whole run and feeds it every telemetry message.
class MyDialogCheck : public QDialog
{
    Q_OBJECT

public:
    explicit MyDialogCheck(QWidget *parent = nullptr);
    ~MyDialogCheck() override;

    // Refills the two surface fields from the settings; done before every showing.
    void refreshSurfaceValues();
    // The texts of the main window's sonde temperature and humidity fields.
    void setSondeTemperature(const QString &text);
    void setSondeHumidity(const QString &text);

    // Surface minus sonde, or -999 when either value is not a number.
    double temperatureDelta() const;
    double humidityDelta() const;

public slots:
    void okPush();

private:
    bool temperatureOutOfTolerance() const;
    bool humidityOutOfTolerance() const;
    void showVerdict();
    static void setValueColour(QLineEdit *field, bool outOfTolerance);

    Ui::MyDialogCheck *ui;
};
