#include "ui/health_panel.h"

#include "app/event_log.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QColor levelColour(HealthLevel level)
{
    switch (level) {
    case HealthLevel::Green:
        return QColor(150, 230, 150);
    case HealthLevel::Yellow:
        return QColor(250, 235, 120);
    case HealthLevel::Red:
        return QColor(245, 120, 120);
    }
    return QColor();
}

const char kAlarmButtonStyle[] = "QPushButton { background-color : red; color : white; font-weight: bold; }";

// Sets a cell only when it changes: most seconds nothing does.
void setCell(QTableWidget *table, int row, int column, const QString &text, const QColor &colour)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    if (item->background().color() != colour)
        item->setBackground(colour);
}

} // namespace

HealthPanel::HealthPanel(std::function<HealthSnapshot()> snapshot, bool sound, QWidget *parent)
    : QWidget(parent, Qt::Window), m_snapshot(std::move(snapshot)), m_sound(sound)
{
    setObjectName(QStringLiteral("healthPanel"));
    setWindowTitle(QStringLiteral("Состояние станции"));
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("healthTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Канал"), QStringLiteral("Состояние"), QStringLiteral("Подробности")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_table, 1);
    // Room for every row without scrolling.
    m_table->setRowCount(kRows);
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height()
                              + kRows * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth());

    QLabel *caption = new QLabel(QStringLiteral("Тревоги"), this);
    caption->setStyleSheet(QStringLiteral("QLabel { color : blue; font-weight: bold; }"));
    layout->addWidget(caption);
    m_alarmList = new QListWidget(this);
    m_alarmList->setObjectName(QStringLiteral("healthAlarms"));
    m_alarmList->setMaximumHeight(90);
    layout->addWidget(m_alarmList);
    m_acknowledge = new QPushButton(QStringLiteral("Подтвердить тревоги"), this);
    m_acknowledge->setObjectName(QStringLiteral("healthAcknowledge"));
    m_acknowledge->setEnabled(false);
    layout->addWidget(m_acknowledge);
    connect(m_acknowledge, &QPushButton::clicked, this, &HealthPanel::acknowledge);

    m_button = new QPushButton(QStringLiteral("Состояние станции"));
    m_button->setObjectName(QStringLiteral("healthButton"));
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QPushButton::clicked, this, &HealthPanel::showPanel);

    resize(800, 400);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &HealthPanel::refresh);
    m_timer->start(kRefreshMs);
}

void HealthPanel::refresh()
{
    const HealthSnapshot snapshot = m_snapshot();
    const QList<HealthRow> rows = healthRows(snapshot);
    // Painting costs nothing while the window is closed: the rows are only
    // laid out when someone can see them.
    if (isVisible()) {
        if (m_table->rowCount() != rows.size())
            m_table->setRowCount(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QColor colour = levelColour(rows.at(i).level);
            setCell(m_table, i, 0, rows.at(i).name, colour);
            setCell(m_table, i, 1, rows.at(i).state, colour);
            setCell(m_table, i, 2, rows.at(i).detail, colour);
        }

    }
    const QList<HealthAlarm> raised = m_latch.update(activeAlarms(snapshot));
    if (raised.isEmpty())
        return;
    for (HealthAlarm a : raised)
        EventLog::instance()->write("Alarm: " + alarmJournalName(a));
    if (m_sound)
        QApplication::beep();
    showAlarms();
}

void HealthPanel::acknowledge()
{
    for (HealthAlarm a : m_latch.acknowledge())
        EventLog::instance()->write("Alarm acknowledged: " + alarmJournalName(a));
    showAlarms();
}

void HealthPanel::showPanel()
{
    show();
    raise();
    activateWindow();
    refresh();
}

void HealthPanel::showAlarms()
{
    const QList<HealthAlarm> pending = m_latch.pending();
    m_alarmList->clear();
    for (HealthAlarm a : pending)
        m_alarmList->addItem(alarmText(a));
    m_acknowledge->setEnabled(!pending.isEmpty());
    m_button->setStyleSheet(pending.isEmpty() ? QString() : QLatin1String(kAlarmButtonStyle));
    m_button->setText(pending.isEmpty() ? QStringLiteral("Состояние станции")
                                        : QStringLiteral("Тревога: %1").arg(alarmText(pending.first())));
}
