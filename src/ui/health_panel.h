#pragma once

#include "app/health_rules.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

// The health panel: a window of its own listing the state of every input and
// output of the station in green, yellow or red, and the alarms waiting for
// the operator's acknowledgement. It looks once a second through `snapshot`;
// new alarms are journalled, heard (the system bell) when `sound` is on, and
// shown here and on the status-bar button.
class HealthPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    static constexpr int kRows = 8;

    HealthPanel(std::function<HealthSnapshot()> snapshot, bool sound, QWidget *parent);

    // The status-bar button that opens the panel (owned by the caller's
    // status bar once added).
    QPushButton *statusButton() const { return m_button; }
    const AlarmLatch &alarms() const { return m_latch; }

public slots:
    // Looks at the station now (the timer calls it every second).
    void refresh();
    // The operator acknowledges the pending alarms.
    void acknowledge();
    void showPanel();

private:
    void showAlarms();

    std::function<HealthSnapshot()> m_snapshot;
    bool m_sound = true;
    AlarmLatch m_latch;
    QTableWidget *m_table = nullptr;
    QListWidget *m_alarmList = nullptr;
    QPushButton *m_acknowledge = nullptr;
    QPushButton *m_button = nullptr;
    QTimer *m_timer = nullptr;
};
