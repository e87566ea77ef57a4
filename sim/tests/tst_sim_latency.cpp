// The drive-letter latency probe: which reports call for a letter under the
// station's standard-flight rules, and how a letter is matched to the first
// report that called for it.

#include <QtTest>

#include "drive_latency.h"

using namespace sim;

namespace {

DriveState state(bool launched, bool lock, double targetRate)
{
    DriveState s;
    s.launched = launched;
    s.lock = lock;
    s.targetRate = targetRate;
    s.slowRate = 1.0;
    return s;
}

// One event of a probe script: a report (deflection, drive rate) or a letter.
struct Event {
    double t;
    bool letter;
    int deflection;
    double targetRate;
};

} // namespace

Q_DECLARE_METATYPE(sim::DriveState)

class TestSimLatency : public QObject {
    Q_OBJECT
private slots:
    void demand_data()
    {
        QTest::addColumn<int>("deflection");
        QTest::addColumn<DriveState>("drive");
        QTest::addColumn<double>("sinceLastLetter");
        QTest::addColumn<bool>("demands");
        const DriveState rest = state(true, true, 0);
        const DriveState slowRight = state(true, true, 1.0);
        const DriveState slowLeft = state(true, true, -1.0);
        const DriveState fast = state(true, true, 6.0);
        QTest::newRow("at rest, 3 degrees right") << 180 << rest << -1.0 << true;
        QTest::newRow("at rest, 3 degrees left") << -180 << rest << -1.0 << true;
        QTest::newRow("at rest, just under 3 degrees") << 179 << rest << -1.0 << false;
        QTest::newRow("before launch") << 400 << state(false, true, 0) << -1.0 << false;
        QTest::newRow("lock off") << 400 << state(true, false, 0) << -1.0 << false;
        QTest::newRow("slow, back within 1 degree") << 60 << slowRight << 5.0 << true;
        QTest::newRow("slow left, back within 1 degree") << -60 << slowLeft << 5.0 << true;
        QTest::newRow("slow, still 1.02 degrees") << 61 << slowRight << 5.0 << false;
        QTest::newRow("slow, 6 degrees behind") << 360 << slowRight << 0.6 << true;
        QTest::newRow("slow, 6 degrees but the drive block holds") << 360 << slowRight << 0.3 << false;
        QTest::newRow("fast pulse running") << 360 << fast << 5.0 << false;
        QTest::newRow("fast pulse, deflection small") << 0 << fast << 5.0 << false;
    }
    void demand()
    {
        QFETCH(int, deflection);
        QFETCH(DriveState, drive);
        QFETCH(double, sinceLastLetter);
        QFETCH(bool, demands);
        QCOMPARE(reportDemandsLetter(deflection, drive, sinceLastLetter), demands);
    }

    void matching_data()
    {
        QTest::addColumn<QVector<double>>("script"); // t, letter?, deflection, rate ...
        QTest::addColumn<QVector<double>>("latencies");
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<int>("unrequested");
        // Reports every 50 ms.
        QTest::newRow("answered before the next report")
            << QVector<double>{0.00, 0, 100, 0, 0.05, 0, 190, 0, 0.052, 1, 0, 0}
            << QVector<double>{0.002} << 0 << 0;
        // A station that lags: the later demanding reports do not restart the clock.
        QTest::newRow("late answer counts from the first demanding report")
            << QVector<double>{0.00, 0, 190, 0, 0.05, 0, 200, 0, 0.10, 0, 210, 0, 0.13, 1, 0, 0}
            << QVector<double>{0.13} << 0 << 0;
        QTest::newRow("letter nobody asked for")
            << QVector<double>{0.00, 0, 10, 0, 0.02, 1, 0, 0}
            << QVector<double>{} << 0 << 1;
        QTest::newRow("demand that expires is not timed")
            << QVector<double>{0.00, 0, 190, 0, 1.5, 0, 10, 0, 1.6, 1, 0, 0}
            << QVector<double>{} << 1 << 1;
        QTest::newRow("start then stop")
            << QVector<double>{0.00, 0, 190, 0, 0.004, 1, 0, 0, 0.05, 0, 120, 1.0, 3.00, 0, 55, 1.0,
                               3.007, 1, 0, 0}
            << QVector<double>{0.004, 0.007} << 0 << 0;
    }
    void matching()
    {
        QFETCH(QVector<double>, script);
        QFETCH(QVector<double>, latencies);
        QFETCH(int, unanswered);
        QFETCH(int, unrequested);
        QCOMPARE(script.size() % 4, 0);

        DriveLatencyProbe probe(1.0);
        for (int i = 0; i < script.size(); i += 4) {
            const double t = script[i];
            if (script[i + 1] != 0)
                probe.letterReceived(t);
            else
                probe.reportSent(t, static_cast<int>(script[i + 2]), state(true, true, script[i + 3]));
        }
        const std::vector<double> &got = probe.samples();
        QCOMPARE(int(got.size()), latencies.size());
        for (int i = 0; i < latencies.size(); ++i)
            QVERIFY2(std::fabs(got[size_t(i)] - latencies[i]) < 1e-9, qPrintable(QString::number(got[size_t(i)])));
        const LatencySummary s = probe.summary();
        QCOMPARE(s.unanswered, unanswered);
        QCOMPARE(s.unrequested, unrequested);
    }

    void quantiles_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("expected");
        QVector<double> hundred;
        for (int i = 100; i >= 1; --i)
            hundred << i;
        QTest::newRow("empty") << QVector<double>{} << 0.99 << 0.0;
        QTest::newRow("one value") << QVector<double>{7} << 0.99 << 7.0;
        QTest::newRow("p99 of 1..100") << hundred << 0.99 << 99.0;
        QTest::newRow("p50 of 1..100") << hundred << 0.5 << 50.0;
        QTest::newRow("p99 of ten values is the largest") << QVector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 0.99 << 10.0;
        QTest::newRow("p0 is the smallest") << QVector<double>{3, 1, 2} << 0.0 << 1.0;
    }
    void quantiles()
    {
        QFETCH(QVector<double>, values);
        QFETCH(double, p);
        QFETCH(double, expected);
        QCOMPARE(nearestRankQuantile(std::vector<double>(values.begin(), values.end()), p), expected);
    }
};

QTEST_GUILESS_MAIN(TestSimLatency)
#include "tst_sim_latency.moc"
