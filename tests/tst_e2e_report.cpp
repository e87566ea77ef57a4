// WEXA_E2E, WEXA_USES_SERVICE_PORTS, WEXA_USES_REPORT_PROGRAM: a flight to
// 30 km of the real station against the simulator, with the real report
// program laid out as services/telegramm. The first-part offer at 100 hPa,
// the fall question and the end-of-flight offer are all answered yes; the
// report program then leaves the profile, the TEMP text and the BUFR message
// beside the flight's files, and the standard surfaces of the sounding are
// checked against the simulator's truth at the same pressures.
//
// The report program runs with its window shown on a virtual display of
// its own (Xvfb): the first part's window stays open while the station
// goes on recording the flight, the end-of-flight offer replaces it by the
// complete messages' window, the station's button "Телеграммы" replaces that
// by the list of flights, and closing the station ends that one. Where
// Xvfb is missing the program runs without a window (files only) and the
// case is reported skipped once the files are checked.
// WEXA_REPORT_SCREENSHOT=<file.png> has the complete messages' window saved
// there (scripts/report-screenshot).
//
// The station and the simulator run on one accelerated clock (faketime).
#include "accelerated_clock.h"
#include "modal_answer.h"
#include "simulated_station.h"
#include "ui_form1.h"
#include "virtual_display.h"

#include "levels.h"
#include "physics.h"
#include "report_run.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>
#include <csignal>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(12);
constexpr double kBurstHeight = 30000.0;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The truth's ascent: pressure, geopotential height, temperature and wind.
struct TruthPoint
{
    double pressure, geopotential, temperature, windSpeed, windFrom;
};

std::vector<TruthPoint> truthAscent(const QString &path)
{
    std::vector<TruthPoint> out;
    const QList<QByteArray> lines = readAll(path).split('\n');
    if (lines.isEmpty())
        return out;
    const QList<QByteArray> header = lines.first().split(',');
    const int phase = header.indexOf("phase"), p = header.indexOf("pressure_hpa"), h = header.indexOf("geopotential_m"),
              t = header.indexOf("temperature_c"), ws = header.indexOf("wind_speed_ms"), wd = header.indexOf("wind_from_deg");
    if (h < 0)
        return out;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> c = lines[i].split(',');
        if (c.size() < header.size() || c[phase] != "ascent")
            continue;
        out.push_back({c[p].toDouble(), c[h].toDouble(), c[t].toDouble(), c[ws].toDouble(), c[wd].toDouble()});
    }
    return out;
}

// Whether a process of this id exists (and is not a zombie of ours).
bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

bool truthAt(const std::vector<TruthPoint> &truth, double p, TruthPoint &at)
{
    for (size_t i = 0; i + 1 < truth.size(); ++i) {
        const TruthPoint &a = truth[i], &b = truth[i + 1];
        if (a.pressure >= p && b.pressure < p) {
            const double f = std::log(p / a.pressure) / std::log(b.pressure / a.pressure);
            auto lerp = [f](double x, double y) { return x + (y - x) * f; };
            double ua, va, ub, vb;
            report::windComponents(a.windFrom, a.windSpeed, ua, va);
            report::windComponents(b.windFrom, b.windSpeed, ub, vb);
            const double u = lerp(ua, ub), v = lerp(va, vb);
            at = {p, lerp(a.geopotential, b.geopotential), lerp(a.temperature, b.temperature), report::windSpeedOf(u, v),
                  report::windDirectionFrom(u, v)};
            return true;
        }
    }
    return false;
}
} // namespace

class TestE2EReport : public QObject
{
    Q_OBJECT

private slots:
    void flightToThirtyKilometres()
    {
        // The report program's window goes to a display of its own.
        VirtualDisplay display;
        const bool windowShown = !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
        if (windowShown)
            QVERIFY2(display.start(), "Xvfb did not start");

        SimulatedStation s;
        s.reportProgram = qEnvironmentVariable("WEXA_REPORT_BINARY");
        QVERIFY2(!s.reportProgram.isEmpty(), "WEXA_REPORT_BINARY not set");
        QVERIFY2(s.build(s.settings({}), {QStringLiteral("--burst-height"), QString::number(kBurstHeight),
                                          QStringLiteral("--ascent-rate"), QStringLiteral("9.5"),
                                          QStringLiteral("--seed"), QStringLiteral("11")}),
                 qPrintable(s.failure));
        // The station's children from here on: the report program finds
        // the display (this process keeps its own platform).
        if (windowShown) {
            qputenv("DISPLAY", display.name().toLatin1());
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        Ui::Form1 *ui = s.w->ui;
        qInfo("clock rate %d", kClockRate);
        double value = 0;
        QVERIFY2(s.waitFor([&] { return s.labelValue("calcTempLabel", value) && s.labelValue("calcHumLabel", value); }, 10000),
                 "no telemetry within 10 s");
        QVERIFY2(s.waitFor([&] { return s.labelValue("distLabel", value) && std::fabs(value - 150) < 30; }, 10000),
                 "no range within 10 s");
        ui->LockButton->setChecked(true);
        QVERIFY2(s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 5000), "no tracking within 5 s");

        QStringList titles;
        ModalAnswerer answers(
            [&titles](QWidget *modal) {
                QMessageBox *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return false;
                titles << box->windowTitle();
                return clickButtonWithText(box, QStringLiteral("Да")) || clickButtonWithText(box, QStringLiteral("OK"));
            },
            3);
        QVERIFY(s.launch() >= 0);
        QString base = s.w->crdFilePath;
        base.chop(3);
        const QString logPath = base + QStringLiteral("report.log");
        const QString windowTitle = QStringLiteral("Телеграммы — ") + QFileInfo(base).fileName();

        // 100 hPa passed: the first part, written by the report program
        // before its window opens.
        QVERIFY2(s.waitFor([&] { return readAll(logPath).contains("report (* 100) written"); }, 3000000),
                 qPrintable(QStringLiteral("no first part within 3000 s: ") + QString::fromUtf8(readAll(logPath))));
        QVERIFY2(s.w->inFlight, "the first part comes during the flight");
        const QByteArray firstPart = readAll(base + QStringLiteral("temp"));
        QVERIFY2(firstPart.contains("TTAA ") && firstPart.contains("TTBB "), firstPart.constData());
        QVERIFY2(!firstPart.contains("TTCC ") && !firstPart.contains("TTDD "), firstPart.constData());
        const qint64 firstProgram = s.w->telegramProcess->processId();
        if (windowShown) {
            QVERIFY2(s.waitFor([&] { return !display.findWindow(windowTitle).isEmpty(); }, 30000 * kClockRate),
                     qPrintable(QStringLiteral("no window \"%1\" within 30 s").arg(windowTitle)));
            // With the window open the station goes on recording the flight.
            const qint64 recorded = QFileInfo(s.w->crdFilePath).size();
            QVERIFY2(s.waitFor([&] { return QFileInfo(s.w->crdFilePath).size() > recorded + 300; }, 60000),
                     "the coordinate file did not grow within 60 s while the report window was open");
            QVERIFY2(s.w->telegramProcess->state() == QProcess::Running && processAlive(firstProgram),
                     "the first part's window closed by itself");
            if (!qEnvironmentVariableIsEmpty("WEXA_REPORT_SCREENSHOT"))
                qputenv("WEXA_SCREENSHOT", qgetenv("WEXA_REPORT_SCREENSHOT"));
        }

        QVERIFY2(s.waitFor([&] { return !s.w->inFlight; }, 4500000), "the flight did not end within 4500 s");
        QVERIFY(answers.done());
        QCOMPARE(titles, (QStringList{QStringLiteral("Первая часть телеграммы"), QStringLiteral("Падение Зонда"),
                                      QStringLiteral("Окончание пуска")}));

        // The report program runs on its own: wait for its log line. Its
        // window's waits count wall seconds: it computes the whole sounding
        // and its messages before it shows itself.
        QVERIFY2(s.waitFor([&] { return readAll(logPath).contains("report (*) written"); }, 60000),
                 qPrintable(QStringLiteral("no report within 60 s: ") + QString::fromUtf8(readAll(logPath))));
        // One report program at a time: the offer ended the first one.
        const qint64 secondProgram = s.w->telegramProcess->processId();
        QVERIFY(secondProgram != firstProgram);
        QVERIFY2(!processAlive(firstProgram), "the first part's report program still runs");
        if (windowShown) {
            QVERIFY2(s.waitFor([&] { return !display.findWindow(windowTitle).isEmpty(); }, 30000 * kClockRate),
                     qPrintable(QStringLiteral("no window \"%1\" for the complete messages within 30 s").arg(windowTitle)));
            QVERIFY(s.w->telegramProcess->state() == QProcess::Running);
            const QString shot = qEnvironmentVariable("WEXA_REPORT_SCREENSHOT");
            if (!shot.isEmpty())
                QVERIFY2(s.waitFor([&] { return QFileInfo(shot).size() > 0; }, 60000 * kClockRate), qPrintable(shot + " not saved within 60 s"));
        }
        const QByteArray temp = readAll(base + QStringLiteral("temp"));
        for (const char *part : {"TTAA ", "TTBB ", "TTCC ", "TTDD "})
            QVERIFY2(temp.contains(part), temp.constData());
        QVERIFY(temp.contains(" 26063\n"));
        QVERIFY(readAll(base + QStringLiteral("bufr")).startsWith("BUFR"));
        QVERIFY(QFile::exists(base + QStringLiteral("crdf")));
        const QList<QByteArray> profileLines = readAll(base + QStringLiteral("profile")).split('\n');
        QVERIFY(profileLines.size() > 2000);

        // The simulator's world refracts the radar ray over a 4/3 effective
        // radius, as the report's own geometry does by default, and keeps
        // the sonde's geopotential height in its truth log.
        report::RunRequest request;
        request.baseName = base;
        report::FlightInput input;
        QStringList notes;
        QString error;
        report::ReportProducts products;
        QVERIFY2(report::readFlight(request, input, notes, error) && report::makeProducts(input, request, products, error),
                 qPrintable(error));
        const report::Sounding sounding = report::analyseProfile(products.profile);
        const std::vector<TruthPoint> truth = truthAscent(s.truthPath());
        QVERIFY(truth.size() > 1000);
        int compared = 0;
        for (const report::Level &l : sounding.standard) {
            if (l.belowGround || l.pressure < 15)
                continue;
            TruthPoint t;
            QVERIFY2(truthAt(truth, l.pressure, t), qPrintable(QString::number(l.pressure)));
            const double truthZ = t.geopotential;
            const QString what = QStringLiteral("%1 hPa: height %2 vs %3 gpm, T %4 vs %5, wind %6/%7 vs %8/%9")
                                     .arg(l.pressure).arg(l.geopotential).arg(truthZ).arg(l.temperature).arg(t.temperature)
                                     .arg(l.windDirection).arg(l.windSpeed).arg(t.windFrom).arg(t.windSpeed);
            qInfo("%s", qPrintable(what));
            // Heights: the pressure is integrated from the telemetry's
            // temperatures (0.05 K noise, up to 1 s old) over the radar's
            // heights; 0.25 K over 30 km is some 30 gpm.
            QVERIFY2(std::fabs(l.geopotential - truthZ) < 40, qPrintable(what));
            QVERIFY2(std::fabs(l.temperature - t.temperature) < 0.5, qPrintable(what));
            // Wind: 60 s means of the radar track against the point wind with
            // gusts of 0.4 m/s.
            QVERIFY2(std::fabs(l.windSpeed - t.windSpeed) < 2.5, qPrintable(what));
            if (t.windSpeed > 5) {
                double d = std::fabs(l.windDirection - t.windFrom);
                d = d > 180 ? 360 - d : d;
                QVERIFY2(d < 15, qPrintable(what));
            }
            ++compared;
        }
        QVERIFY2(compared >= 13, qPrintable(QString::number(compared)));

        // The station's button "Телеграммы": the program without a flight,
        // in place of the one before, with its list of the archive's flights.
        QVERIFY(ui->telegrammButton->isEnabled());
        ui->telegrammButton->click();
        const qint64 listProgram = s.w->telegramProcess->processId();
        QVERIFY(listProgram != secondProgram);
        QVERIFY2(!processAlive(secondProgram), "the complete messages' report program still runs");
        if (windowShown)
            QVERIFY2(s.waitFor([&] { return !display.findWindow(QStringLiteral("Телеграммы")).isEmpty(); }, 30000 * kClockRate),
                     "no list of flights \"Телеграммы\" within 30 s");

        // Closing the station ends the report program with its window; the
        // station does not wait for the operator to close it.
        s.w->closeWithoutQuestion();
        QVERIFY2(s.waitFor([&] { return !processAlive(listProgram); }, 10000 * kClockRate),
                 "the report program outlived the station's close by 10 s");
        if (!windowShown)
            QSKIP("Xvfb not found: the report program ran without its window (files checked)");
    }
};

WEXA_TEST_MAIN(TestE2EReport)
#include "tst_e2e_report.moc"
