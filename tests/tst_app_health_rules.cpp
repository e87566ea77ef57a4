// The health panel's rules: the colour of each row from the station's state,
// the alarms, and that each alarm is raised once and waits for the operator.
#include "app/health_rules.h"

#include <QtTest>

namespace {

LinkHealth healthyLink(double expectedRate)
{
    LinkHealth l;
    l.name = QStringLiteral("link");
    l.connected = true;
    l.verified = true;
    l.ageMs = 50;
    l.rate = expectedRate;
    l.expectedRate = expectedRate;
    l.yellowAfterMs = 1000;
    l.redAfterMs = 5000;
    return l;
}

// Everything in order, in flight, with room for many flights.
HealthSnapshot healthy()
{
    HealthSnapshot s;
    s.inFlight = true;
    s.angle = healthyLink(20);
    s.range = healthyLink(10);
    s.drive = healthyLink(0);
    s.telemetry = healthyLink(1);
    s.telemetry.yellowAfterMs = 5000;
    s.telemetry.redAfterMs = 30000;
    s.decoderConfigured = true;
    s.decoderRunning = true;
    s.decoderAgeMs = 60000;
    s.uploadSuccessAgeMs = 2000;
    s.archiveWriteAgeMs = 1000;
    s.freeBytes = 50LL * 1024 * 1024 * 1024;
    return s;
}

enum Row { Angle, Range, Drive, Telemetry, Decoder, Upload, Archive, Journal };

using Change = std::function<void(HealthSnapshot &)>;

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(HealthLevel)
Q_DECLARE_METATYPE(HealthAlarm)

class TestHealthRules : public QObject
{
    Q_OBJECT

private slots:
    void rowLevels_data();
    void rowLevels();
    void alarms_data();
    void alarms();
    void eachAlarmOnceUntilAcknowledged();
    void texts();
};

void TestHealthRules::rowLevels_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<HealthLevel>("level");
    const auto G = HealthLevel::Green, Y = HealthLevel::Yellow, R = HealthLevel::Red;
    QTest::newRow("all well: angle green") << Change([](HealthSnapshot &) {}) << int(Angle) << G;
    QTest::newRow("all well: journal green") << Change([](HealthSnapshot &) {}) << int(Journal) << G;
    QTest::newRow("angle not connected") << Change([](HealthSnapshot &s) { s.angle.connected = false; }) << int(Angle) << R;
    QTest::newRow("range file not verified") << Change([](HealthSnapshot &s) { s.range.verified = false; }) << int(Range) << R;
    QTest::newRow("angle quiet 2 s") << Change([](HealthSnapshot &s) { s.angle.ageMs = 2000; }) << int(Angle) << Y;
    QTest::newRow("angle quiet 6 s") << Change([](HealthSnapshot &s) { s.angle.ageMs = 6000; }) << int(Angle) << R;
    QTest::newRow("range never sent") << Change([](HealthSnapshot &s) { s.range.ageMs = -1; }) << int(Range) << R;
    QTest::newRow("range at 4 of 10 a second") << Change([](HealthSnapshot &s) { s.range.rate = 4; }) << int(Range) << Y;
    QTest::newRow("range at 6 of 10 a second") << Change([](HealthSnapshot &s) { s.range.rate = 6; }) << int(Range) << G;
    QTest::newRow("drive never sends: green") << Change([](HealthSnapshot &s) { s.drive.ageMs = -1; }) << int(Drive) << G;
    QTest::newRow("drive not connected") << Change([](HealthSnapshot &s) { s.drive.connected = false; }) << int(Drive) << R;
    QTest::newRow("telemetry quiet 10 s") << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 10000; }) << int(Telemetry) << Y;
    QTest::newRow("telemetry quiet 31 s") << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 31000; }) << int(Telemetry) << R;
    QTest::newRow("decoder gone") << Change([](HealthSnapshot &s) { s.decoderRunning = false; }) << int(Decoder) << R;
    QTest::newRow("no decoder started") << Change([](HealthSnapshot &s) { s.decoderConfigured = false; }) << int(Decoder) << Y;
    QTest::newRow("uploads off") << Change([](HealthSnapshot &s) { s.uploadsEnabled = false; s.uploadFailuresInRow = 9; }) << int(Upload) << G;
    QTest::newRow("uploads failing 1 min")
        << Change([](HealthSnapshot &s) { s.uploadFailuresInRow = 3; s.uploadFailingMs = 60000; }) << int(Upload) << Y;
    QTest::newRow("uploads failing 5 min")
        << Change([](HealthSnapshot &s) { s.uploadFailuresInRow = 30; s.uploadFailingMs = 300000; }) << int(Upload) << R;
    QTest::newRow("disk below a three-hour flight")
        << Change([](HealthSnapshot &s) { s.freeBytes = kThreeHourFlightBytes - 1; }) << int(Archive) << R;
    QTest::newRow("disk below two flights")
        << Change([](HealthSnapshot &s) { s.freeBytes = kThreeHourFlightBytes * 2 - 1; }) << int(Archive) << Y;
    QTest::newRow("disk unknown") << Change([](HealthSnapshot &s) { s.freeBytes = -1; }) << int(Archive) << Y;
    QTest::newRow("lines lost, writing again") << Change([](HealthSnapshot &s) { s.linesLost = 4; }) << int(Archive) << Y;
    QTest::newRow("lines not written now")
        << Change([](HealthSnapshot &s) { s.linesLost = 4; s.archiveFailing = true; }) << int(Archive) << R;
    QTest::newRow("journal folded repeats") << Change([](HealthSnapshot &s) { s.journalSuppressed = 12; }) << int(Journal) << Y;
    // Range deliveries arrive at the full rate, and none is used.
    QTest::newRow("range deliveries too long") << Change([](HealthSnapshot &s) { s.rangeNotHandled = 3; }) << int(Range) << R;
    QTest::newRow("archive lines waiting for the disk")
        << Change([](HealthSnapshot &s) { s.archiveHeld = 40; s.archiveFailing = true; }) << int(Archive) << R;
    QTest::newRow("archive directory not writable")
        << Change([](HealthSnapshot &s) { s.archiveProblem = QStringLiteral("Архив не записывается: /a (Permission denied)"); })
        << int(Archive) << R;
    QTest::newRow("journal not writable")
        << Change([](HealthSnapshot &s) { s.journalProblem = QStringLiteral("Журнал не записывается: /a/1.wexa"); })
        << int(Journal) << R;
}

void TestHealthRules::rowLevels()
{
    QFETCH(Change, change);
    QFETCH(int, row);
    QFETCH(HealthLevel, level);
    HealthSnapshot s = healthy();
    change(s);
    const QList<HealthRow> rows = healthRows(s);
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows.at(row).level, level);
    // The other rows stay as they were.
    const QList<HealthRow> before = healthRows(healthy());
    for (int i = 0; i < rows.size(); ++i)
        if (i != row)
            QCOMPARE(rows.at(i).level, before.at(i).level);
}

void TestHealthRules::alarms_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<HealthAlarm>>("expected");
    using A = HealthAlarm;
    QTest::newRow("all well") << Change([](HealthSnapshot &) {}) << QList<A>{};
    QTest::newRow("telemetry quiet 29 s") << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 29000; }) << QList<A>{};
    QTest::newRow("telemetry quiet 31 s") << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 31000; })
                                           << QList<A>{A::TelemetryLost};
    QTest::newRow("telemetry quiet 31 s, no flight")
        << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 31000; s.inFlight = false; }) << QList<A>{};
    QTest::newRow("angle link down in flight") << Change([](HealthSnapshot &s) { s.angle.connected = false; })
                                                << QList<A>{A::AngleSilent};
    QTest::newRow("range quiet 6 s") << Change([](HealthSnapshot &s) { s.range.ageMs = 6000; }) << QList<A>{A::RangeSilent};
    QTest::newRow("sonde lost: telemetry and range")
        << Change([](HealthSnapshot &s) { s.telemetry.ageMs = 40000; s.range.ageMs = 40000; })
        << QList<A>{A::TelemetryLost, A::RangeSilent};
    QTest::newRow("little disk, also before a flight")
        << Change([](HealthSnapshot &s) { s.freeBytes = 1024 * 1024; s.inFlight = false; }) << QList<A>{A::DiskSpaceLow};
    QTest::newRow("uploads failing 4 min")
        << Change([](HealthSnapshot &s) { s.uploadFailuresInRow = 20; s.uploadFailingMs = 240000; }) << QList<A>{};
    QTest::newRow("uploads failing 5 min")
        << Change([](HealthSnapshot &s) { s.uploadFailuresInRow = 25; s.uploadFailingMs = 300000; })
        << QList<A>{A::UploadsFailing};
    QTest::newRow("uploads off never alarm")
        << Change([](HealthSnapshot &s) { s.uploadsEnabled = false; s.uploadFailuresInRow = 25; s.uploadFailingMs = 900000; })
        << QList<A>{};
}

void TestHealthRules::alarms()
{
    QFETCH(Change, change);
    QFETCH(QList<HealthAlarm>, expected);
    HealthSnapshot s = healthy();
    change(s);
    QCOMPARE(activeAlarms(s), expected);
}

void TestHealthRules::eachAlarmOnceUntilAcknowledged()
{
    using A = HealthAlarm;
    AlarmLatch latch;
    QCOMPARE(latch.update({}), QList<A>{});
    QCOMPARE(latch.update({A::TelemetryLost}), QList<A>{A::TelemetryLost});
    // Still lost: not raised again, still waiting.
    QCOMPARE(latch.update({A::TelemetryLost}), QList<A>{});
    QCOMPARE(latch.update({A::TelemetryLost, A::RangeSilent}), QList<A>{A::RangeSilent});
    QCOMPARE(latch.pending(), (QList<A>{A::TelemetryLost, A::RangeSilent}));
    // The condition ends before the operator looks: the alarm waits for him.
    QCOMPARE(latch.update({A::RangeSilent}), QList<A>{});
    QCOMPARE(latch.pending().size(), 2);
    QCOMPARE(latch.acknowledge(), (QList<A>{A::TelemetryLost, A::RangeSilent}));
    QVERIFY(latch.pending().isEmpty());
    // Acknowledged while the range is still silent: nothing new.
    QCOMPARE(latch.update({A::RangeSilent}), QList<A>{});
    QVERIFY(latch.pending().isEmpty());
    // A new loss of the telemetry is a new alarm.
    QCOMPARE(latch.update({A::TelemetryLost, A::RangeSilent}), QList<A>{A::TelemetryLost});
    QCOMPARE(latch.acknowledge(), QList<A>{A::TelemetryLost});
    QCOMPARE(latch.acknowledge(), QList<A>{});
}

void TestHealthRules::texts()
{
    QCOMPARE(durationText(0), QStringLiteral("00:00"));
    QCOMPARE(durationText(59999), QStringLiteral("00:59"));
    QCOMPARE(durationText(3723000), QStringLiteral("1:02:03"));
    QCOMPARE(durationText(-5), QStringLiteral("00:00"));
    QCOMPARE(bytesText(5 * 1024 * 1024), QStringLiteral("5.0 МБ"));
    QCOMPARE(bytesText(3LL * 1024 * 1024 * 1024 / 2), QStringLiteral("1.5 ГБ"));
    for (HealthAlarm a : {HealthAlarm::TelemetryLost, HealthAlarm::AngleSilent, HealthAlarm::RangeSilent,
                          HealthAlarm::DiskSpaceLow, HealthAlarm::UploadsFailing}) {
        QVERIFY(!alarmText(a).isEmpty());
        QVERIFY(!alarmJournalName(a).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHealthRules)
#include "tst_app_health_rules.moc"
