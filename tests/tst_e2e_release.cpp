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
// and gives the watch time to learn the launch height.
bool holdSondeOnTheGround(SimulatedStation &s, const QByteArray &aidAttributes, const QStringList &simArguments)
{
    if (!s.build(s.settings({{"</Config>", aids(aidAttributes)}}), simArguments)) {
        qWarning("%s", qPrintable(s.failure));
        return false;
    }
    double value = 0;
    if (!s.waitFor([&] { return s.labelValue("distLabel", value) && std::fabs(value - 150) < 40; }, 15000)) {
        qWarning("no range near the launch point");
        return false;
    }
    s.w->ui->LockButton->setChecked(true);
    if (!s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000)) {
        qWarning("the service's lock did not take the sonde");
        return false;
    }
    QTest::qWait(12000);
    return true;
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
    void releaseStartsTheFlightAtTheRelease();
    void releaseIsToldWithoutStarting();
    void carriedSondeStartsNothing_data();
    void carriedSondeStartsNothing();
};

void TestE2ERelease::releaseStartsTheFlightAtTheRelease()
{
    SimulatedStation s;
    QVERIFY(holdSondeOnTheGround(s, "releaseAutoStart=\"1\"", {QStringLiteral("--seed"), QStringLiteral("3")}));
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
    QVERIFY(s.w->trackingMode != 6); // not ASBEGIN

    // A few seconds of flight, then the archive from the release on.
    QTest::qWait(8000);
    QCOMPARE(modals, 0);
    const QList<QList<double>> lines = coordinateLines(s.w->currentCoordFilePath());
    QVERIFY2(lines.size() > 10, qPrintable(QStringLiteral("%1 coordinate lines").arg(lines.size())));
    QCOMPARE(lines.first().size(), 4); // the launch point, at time 0
    QCOMPARE(lines.first().at(0), 0.0);
    const double firstTime = lines.at(1).at(0);
    QVERIFY2(std::fabs(firstTime - offset) <= kReleaseTolerance + 1.0,
             qPrintable(QStringLiteral("first line at %1 s, the release at %2 s").arg(firstTime).arg(offset)));
    const QVector<TruthRow> truth = readTruthLog(s.truthPath());
    QByteArray times;
    for (const QList<double> &line : lines)
        times += QByteArray::number(line.at(0)) + ' ';
    qInfo("line times: %s", times.constData());
    double previous = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<double> &line = lines.at(i);
        QCOMPARE(line.size(), 4);
        // One line a second from the release on: the lines written after the
        // fact join those of the running flight without a gap.
        QVERIFY2(line.at(0) > previous && line.at(0) - previous <= 2.0,
                 qPrintable(QStringLiteral("line %1 at %2 s after %3 s").arg(i).arg(line.at(0)).arg(previous)));
        previous = line.at(0);
        const double trueTime = line.at(0) - offset;
        double low = 0, high = 0;
        QVERIFY(truthRange(truth, trueTime - 0.6, trueTime + 0.6,
                           [](const TruthRow &r) { return r.phase == "waiting" ? 0.0 : r.range; }, low, high)
                || trueTime < 1);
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
    QVERIFY(holdSondeOnTheGround(s, "releaseDetection=\"1\"", {QStringLiteral("--seed"), QStringLiteral("4")}));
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
    QVERIFY(holdSondeOnTheGround(s, "releaseDetection=\"1\" releaseAutoStart=\"1\"", simArguments));
    QTest::qWait(40000);
    QVERIFY(!s.w->inFlight);
    QCOMPARE(SimulatedStation::countLogLines(eventLogText().mid(logStart), "Release detected at"), 0);
}

QTEST_MAIN(TestE2ERelease)
#include "tst_e2e_release.moc"
