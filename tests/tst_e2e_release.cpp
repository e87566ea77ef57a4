// WEXA_E2E, WEXA_USES_SERVICE_PORTS: the release watch of the real station
// against the simulator. The balloon is released on the simulator without
// "Пуск": the watch tells the operator or starts the flight itself at the
// release; a sonde carried about on the ground with false echoes starts
// nothing. The station and the simulator run on one accelerated clock.
#include "accelerated_clock.h"
#include "app/event_log.h"
#include "modal_answer.h"
#include "simulated_station.h"
#include "ui_form1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>
#include <cmath>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(4);

// The release must be recognised within this long, and the flight placed
// within this much of the true release.
constexpr int kDetectionLimitMs = 10000;
constexpr double kReleaseTolerance = 2.0;
// Range noise of the simulator is 5 m; five sigma plus what the sonde moves
// in the half second a line's whole-second time may stand for.
constexpr double kRangeTolerance = 30.0;

QByteArray aids(const QByteArray &attributes)
{
    return " <OperatorAids " + attributes + "/>\n</Config>";
}

// Brings the station up with the sonde held by the lock at the launch point
// and gives the watch time to learn the launch height. What went wrong, or
// "" when the sonde is held.
QString holdSondeOnTheGround(SimulatedStation &s, const QByteArray &aidAttributes, const QStringList &simArguments,
                             int rangeFilter = 0)
{
    const QByteArray filter = "distanceFilterType=\"" + QByteArray::number(rangeFilter) + '"';
    if (!s.build(s.settings({{"</Config>", aids(aidAttributes)}, {"distanceFilterType=\"0\"", filter}}), simArguments))
        return QStringLiteral("the station did not come up: ") + s.failure;
    double value = 0;
    if (!s.waitFor([&] { return s.labelValue("distLabel", value) && std::fabs(value - 150) < 40; }, 15000))
        return QStringLiteral("no range near the launch point (150 m) within 15 s: the range field shows \"%1\"")
            .arg(s.w->ui->distLabel->text());
    s.w->ui->LockButton->setChecked(true);
    if (!s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000))
        return QStringLiteral("the service's lock did not take the sonde within 5 s (tracking \"%1\")")
            .arg(QString::fromLatin1(s.sim.status().value("tracking")));
    QTest::qWait(12000);
    return QString();
}

QList<QList<double>> coordinateLines(const QString &path)
{
    QFile f(path);
    QList<QList<double>> lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QList<double> values;
        for (const QByteArray &c : line.split('\t'))
            values.append(c.toDouble());
        lines.append(values);
    }
    return lines;
}

} // namespace

class TestE2ERelease : public QObject
{
    Q_OBJECT

private slots:
    void releaseStartsTheFlightAtTheRelease_data();
    void releaseStartsTheFlightAtTheRelease();
    void releaseIsToldWithoutStarting();
    void carriedSondeStartsNothing_data();
    void carriedSondeStartsNothing();
};

// The range as received is whole metres; smoothed, it has a fraction that
// only the coordinate file's companion keeps.
void TestE2ERelease::releaseStartsTheFlightAtTheRelease_data()
{
    QTest::addColumn<int>("rangeFilter");
    QTest::newRow("range as received") << 0;
    QTest::newRow("range smoothed") << 1;
}

void TestE2ERelease::releaseStartsTheFlightAtTheRelease()
{
    QFETCH(int, rangeFilter);
    SimulatedStation s;
    const QString held = holdSondeOnTheGround(s, "releaseAutoStart=\"1\"", {QStringLiteral("--seed"), QStringLiteral("3")}, rangeFilter);
    QVERIFY2(held.isEmpty(), qPrintable(held));
    Ui::Form1 *ui = s.w->ui;
    // The operator had chosen an autosearch at launch: an automatic start
    // does not begin one.
    ui->checkBox5->setChecked(true);
    int modals = 0;
    ModalAnswerer anyBox([&modals](QWidget *) { ++modals; return false; }, 1);
    const int logStart = eventLogText().size();

    QCOMPARE(s.sim.command("launch"), QByteArray("ok"));
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    QVERIFY2(s.waitFor([&] { return s.w->inFlight; }, kDetectionLimitMs + 2000), "no flight was started");
    const qint64 detectedAfter = sinceRelease.elapsed();
    QVERIFY2(detectedAfter <= kDetectionLimitMs, qPrintable(QStringLiteral("started %1 ms after the release").arg(detectedAfter)));
    // The station's flight clock against the true one.
    const double offset = (s.w->flightTime.elapsedMs() - sinceRelease.elapsed()) / 1000.0;
    qInfo("clock rate %d: started %lld ms after the release, flight clock %+.2f s off", kClockRate, detectedAfter, offset);
    QVERIFY2(std::fabs(offset) <= kReleaseTolerance, qPrintable(QStringLiteral("flight clock %1 s off").arg(offset)));
    QVERIFY2(s.w->trackingMode != 6, "the automatic start began an autosearch (mode ASBEGIN)");

    // A few seconds of flight, then the archive from the release on.
    QTest::qWait(8000);
    QVERIFY2(modals == 0, qPrintable(QStringLiteral("%1 boxes were shown at the automatic start").arg(modals)));
    const QList<QList<double>> lines = coordinateLines(s.w->currentCoordFilePath());
    const QList<QList<double>> companion = coordinateLines(s.w->crdCompanionPath);
    QVERIFY2(lines.size() > 10, qPrintable(QStringLiteral("%1 coordinate lines").arg(lines.size())));
    // The companion has a line for each, at the same moment, with the range
    // as it was before the label truncated it to the metre: the lines of the
    // cycles before the start (written from the watch's recent cycles) as
    // much as those after.
    QCOMPARE(companion.size(), lines.size());
    for (int i = 1; i < lines.size(); ++i) {
        QVERIFY2(companion.at(i).size() == 4 && lines.at(i).size() == 4,
                 qPrintable(QStringLiteral("line %1 has %2 values, its companion %3 (4 each)")
                                .arg(i).arg(lines.at(i).size()).arg(companion.at(i).size())));
        const double range = companion.at(i).at(1);
        QVERIFY2(std::fabs(companion.at(i).at(0) / 1000 - lines.at(i).at(0)) <= 0.5
                     && range >= lines.at(i).at(1) && range < lines.at(i).at(1) + 1
                     && (rangeFilter == 0 || range != std::floor(range)),
                 qPrintable(QStringLiteral("line %1 at %2 s, range %3; companion at %4 ms, range %5")
                                .arg(i).arg(lines.at(i).at(0)).arg(lines.at(i).at(1))
                                .arg(companion.at(i).at(0)).arg(range, 0, 'f', 3)));
    }
    // The launch point, at time 0.
    QVERIFY2(lines.first().size() == 4 && lines.first().at(0) == 0.0,
             qPrintable(QStringLiteral("the first line has %1 values, time %2 (the launch point: 4, at 0)")
                            .arg(lines.first().size()).arg(lines.first().value(0))));
    const double firstTime = lines.at(1).at(0);
    QVERIFY2(std::fabs(firstTime - offset) <= kReleaseTolerance + 1.0,
             qPrintable(QStringLiteral("first line at %1 s, the release at %2 s").arg(firstTime).arg(offset)));
    // The simulator writes a truth row once a second of its clock: the lines
    // of the last second may be newer than its last row. The truth is read
    // once it reaches past the last line's window.
    const double lastTrueTime = lines.last().at(0) - offset;
    QVector<TruthRow> truth;
    QVERIFY2(waitUntil(
                 [&] {
                     truth = readTruthLog(s.truthPath());
                     return !truth.isEmpty() && truth.last().flightTime > lastTrueTime + 0.6;
                 },
                 10000),
             qPrintable(QStringLiteral("the truth log ends at %1 s of flight, the last line is at %2 s of it")
                            .arg(truth.isEmpty() ? -1.0 : truth.last().flightTime).arg(lastTrueTime)));
    QByteArray times;
    for (const QList<double> &line : lines)
        times += QByteArray::number(line.at(0)) + ' ';
    qInfo("line times: %s", times.constData());
    double previous = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<double> &line = lines.at(i);
        // One line a second from the release on: the lines written after the
        // fact join those of the running flight without a gap.
        QVERIFY2(line.at(0) > previous && line.at(0) - previous <= 2.0,
                 qPrintable(QStringLiteral("line %1 at %2 s after %3 s").arg(i).arg(line.at(0)).arg(previous)));
        previous = line.at(0);
        const double trueTime = line.at(0) - offset;
        double low = 0, high = 0;
        QVERIFY2(truthRange(truth, trueTime - 0.6, trueTime + 0.6,
                            [](const TruthRow &r) { return r.phase == "waiting" ? 0.0 : r.range; }, low, high)
                     || trueTime < 1,
                 qPrintable(QStringLiteral("line %1 at %2 s (%3 s after the release): no truth row within 0.6 s of it in %4 rows")
                                .arg(i).arg(line.at(0)).arg(trueTime).arg(truth.size())));
        if (trueTime >= 1)
            QVERIFY2(line.at(1) >= low - kRangeTolerance && line.at(1) <= high + kRangeTolerance,
                     qPrintable(QStringLiteral("line %1: range %2, truth %3..%4").arg(i).arg(line.at(1)).arg(low).arg(high)));
    }

    const QByteArray log = eventLogText().mid(logStart);
    QCOMPARE(SimulatedStation::countLogLines(log, "Release detected at"), 1);
    QCOMPARE(SimulatedStation::countLogLines(log, "Automatic start at the detected release"), 1);
    QCOMPARE(SimulatedStation::countLogLines(log, "mode ASBEGIN"), 0);
}

void TestE2ERelease::releaseIsToldWithoutStarting()
{
    SimulatedStation s;
    const QString held = holdSondeOnTheGround(s, "releaseDetection=\"1\"", {QStringLiteral("--seed"), QStringLiteral("4")});
    QVERIFY2(held.isEmpty(), qPrintable(held));
    const int logStart = eventLogText().size();
    QCOMPARE(s.sim.command("launch"), QByteArray("ok"));
    QVERIFY2(s.waitFor([&] { return SimulatedStation::countLogLines(eventLogText().mid(logStart), "Release detected at") == 1; },
                       kDetectionLimitMs),
             "the release was not told within 10 s");
    QVERIFY(!s.w->inFlight);
    QLabel *notice = nullptr;
    for (QLabel *l : s.w->statusBar()->findChildren<QLabel *>())
        if (l->text().startsWith(QStringLiteral("Обнаружен выпуск зонда")))
            notice = l;
    QVERIFY2(notice && notice->isVisible(), "no notice in the status bar");
    QVERIFY(!QApplication::activeModalWidget());
    // The operator presses "Пуск": the notice has done its work.
    s.w->ui->startButton->click();
    QVERIFY(s.w->inFlight);
    QVERIFY2(s.waitFor([&] { return notice->text().isEmpty(); }, 2000), "the notice stays after the launch");
}

void TestE2ERelease::carriedSondeStartsNothing_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::newRow("walking, with false echoes")
        << QStringList{QStringLiteral("--carry"), QStringLiteral("walk"), QStringLiteral("--range-bursts"), QStringLiteral("7")};
    QTest::newRow("in a car") << QStringList{QStringLiteral("--carry"), QStringLiteral("car")};
}

void TestE2ERelease::carriedSondeStartsNothing()
{
    QFETCH(QStringList, simArguments);
    SimulatedStation s;
    const int logStart = eventLogText().size();
    const QString held = holdSondeOnTheGround(s, "releaseDetection=\"1\" releaseAutoStart=\"1\"", simArguments);
    QVERIFY2(held.isEmpty(), qPrintable(held));
    QTest::qWait(40000);
    QVERIFY(!s.w->inFlight);
    QCOMPARE(SimulatedStation::countLogLines(eventLogText().mid(logStart), "Release detected at"), 0);
}

WEXA_TEST_MAIN(TestE2ERelease)
#include "tst_e2e_release.moc"
