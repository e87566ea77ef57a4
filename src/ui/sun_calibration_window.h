#pragma once

#include "tracking/sun_calibration.h"

#include <QWidget>

class QLabel;
class QTableWidget;

// The Sun-pointing calibration log's window: the last confirmations with
// their offsets, the mean offsets month by month and their drift. It also
// appends the confirmations to the log file (opened and closed per line).
class SunCalibrationLog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLastShown = 10;

    SunCalibrationLog(const QString &filePath, QWidget *parent);

    QString filePath() const { return m_path; }
    // Appends the entry (a new file gets its header first); false when the
    // file cannot be written. The window shows the log again either way.
    bool record(const SunCalibrationEntry &entry);
    // Tells why nothing was recorded (shown in the window).
    void showProblem(const QString &text);
    QList<SunCalibrationEntry> entries() const;

public slots:
    void showWindow();
    void reload();

private:
    QString m_path;
    QTableWidget *m_last = nullptr;
    QTableWidget *m_months = nullptr;
    QLabel *m_drift = nullptr;
    QLabel *m_problem = nullptr;
};
