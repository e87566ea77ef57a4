// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the health panel of the real station
// against the simulator: green rows while everything works, and when the
// sonde falls silent in flight the alarms for the telemetry and the range,
// each raised once, journalled, and acknowledged by the operator.
#include "accelerated_clock.h"
#include "app/event_log.h"
#include "simulated_station.h"
#include "ui/health_panel.h"
#include "ui_form1.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(6);

QColor rowColour(QTableWidget *table, int row)
{
    QTableWidgetItem *item = table ? table->item(row, 1) : nullptr;
    return item ? item->background().color() : QColor();
}
} // namespace

class TestE2EHealth : public QObject
{
    Q_OBJECT

private slots:
    void alarmsOfASilentSonde()
    {
        SimulatedStation s;
        QVERIFY2(s.build(s.settings({{"</Config>", " <OperatorAids healthPanel=\"1\"/>\n</Config>"}}),
                         {QStringLiteral("--seed"), QStringLiteral("5")}),
                 qPrintable(s.failure));
        HealthPanel *panel = s.w->healthPanel;
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QPushButton *button = panel->statusButton();
        QVERIFY(button && s.w->statusBar()->isAncestorOf(button));
        QTableWidget *table = panel->findChild<QTableWidget *>(QStringLiteral("healthTable"));
        QVERIFY(table);

        // The four links, the decoder, the archive's disk: green once the
        // simulator talks (the archive has written nothing yet: yellow or
        // green by its disk; the uploads have not been tried).
        const QColor green(150, 230, 150);
        QVERIFY2(s.waitFor([&] {
                     return table->rowCount() == 8 && rowColour(table, 0) == green && rowColour(table, 1) == green
                            && rowColour(table, 2) == green && rowColour(table, 3) == green
                            && rowColour(table, 4) == green;
                 }, 15000),
                 qPrintable(QStringLiteral("rows: %1 %2 %3 %4 %5")
                                .arg(table->item(0, 1) ? table->item(0, 1)->text() : QString())
                                .arg(table->item(1, 1) ? table->item(1, 1)->text() : QString())
                                .arg(table->item(2, 1) ? table->item(2, 1)->text() : QString())
                                .arg(table->item(3, 1) ? table->item(3, 1)->text() : QString())
                                .arg(table->item(4, 1) ? table->item(4, 1)->text() : QString())));

        s.w->ui->LockButton->setChecked(true);
        const int logStart = eventLogText().size();
        QVERIFY(s.launch() >= 0);
        QTest::qWait(5000);
        QVERIFY(panel->alarms().pending().isEmpty());

        // The sonde falls silent for 45 s: no telemetry; the range service
        // goes on sending its messages, without a range.
        QCOMPARE(s.sim.command("lose 45"), QByteArray("ok"));
        const auto logCount = [&](const QByteArray &text) {
            return SimulatedStation::countLogLines(eventLogText().mid(logStart), text);
        };
        QVERIFY2(s.waitFor([&] { return logCount("Alarm: telemetry lost for more than 30 s") == 1; }, 40000),
                 "no alarm for the lost telemetry");
        QVERIFY(button->text().startsWith(QStringLiteral("Тревога")));
        QPushButton *acknowledge = panel->findChild<QPushButton *>(QStringLiteral("healthAcknowledge"));
        QVERIFY(acknowledge && acknowledge->isEnabled());
        QCOMPARE(panel->alarms().pending().size(), 1);

        // Still silent: nothing is raised twice.
        QTest::qWait(3000);
        QCOMPARE(logCount("Alarm: telemetry lost for more than 30 s"), 1);
        QCOMPARE(logCount("Alarm:"), 1);

        acknowledge->click();
        QCOMPARE(logCount("Alarm acknowledged: telemetry lost for more than 30 s"), 1);
        QVERIFY(!acknowledge->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Состояние станции"));

        // The sonde comes back; the telemetry row turns green again and no
        // alarm is raised meanwhile.
        QVERIFY2(s.waitFor([&] { return rowColour(table, 3) == green; }, 30000),
                 "the telemetry row did not turn green again");
        QCOMPARE(logCount("Alarm:"), 1);

        // The services stop: the angle and range services are silent in
        // flight, their rows red.
        QVERIFY(s.sim.stop());
        QVERIFY2(s.waitFor([&] { return logCount("Alarm: angle service silent") == 1
                                        && logCount("Alarm: range service silent") == 1; }, 15000),
                 "no alarms for the silent angle and range services");
        const QColor red(245, 120, 120);
        QVERIFY(s.waitFor([&] { return rowColour(table, 0) == red && rowColour(table, 1) == red; }, 5000));
        acknowledge->click();
        QCOMPARE(logCount("Alarm acknowledged: angle service silent"), 1);
        QCOMPARE(logCount("Alarm acknowledged: range service silent"), 1);
        qInfo("clock rate %d", kClockRate);
    }
};

WEXA_TEST_MAIN(TestE2EHealth)
#include "tst_e2e_health.moc"
