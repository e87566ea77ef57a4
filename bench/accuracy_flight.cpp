// A whole flight of the station against the simulator's real world, for the
// accuracy figures of docs/accuracy.md. Not a test: it records what the
// station showed and leaves the comparison with the truth to
// scripts/accuracy-table.
//
//   accuracy_flight OUTDIR [SIMULATOR OPTIONS...]
//
// The station (in this process, on an offscreen display) and the simulator
// run on one accelerated clock (WEXA_E2E_CLOCK_RATE, default 20). The flight
// is followed from the launch to the burst. OUTDIR receives:
//   samples.csv  every 0.5 s of flight: the station's flight time and the
//                numbers its fields showed (height, range, azimuth,
//                elevation, temperature, humidity, pressure)
//   wind.csv     the wind profile at the burst (height km, speed, direction)
//   truth.csv    the simulator's truth log
//   run.txt      simulator options, launch offset, wall time
#include "accelerated_clock.h"
#include "modal_answer.h"
#include "simulated_station.h"
#include "ui/font_substitutes.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {
const int kClockRate = e2e::runOnAcceleratedClock(20);

QByteArray field(const SimulatedStation &s, const char *name)
{
    const QLabel *l = s.label(name);
    if (!l)
        return QByteArray();
    bool ok = false;
    const double v = l->text().trimmed().toDouble(&ok);
    return ok ? QByteArray::number(v, 'f', 3) : QByteArray();
}

// The phase of the truth log's last whole line. Read from the file, not asked
// on the control port: a loaded machine may answer the port later than the
// accelerated clock's time-out.
QByteArray truthPhase(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const qint64 size = f.size();
    f.seek(std::max<qint64>(0, size - 1024));
    QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.size() < 2)
        return QByteArray();
    return lines.at(lines.size() - 2).split(',').value(2);
}

int fail(const char *what)
{
    std::fprintf(stderr, "accuracy_flight: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    // The service ports are fixed: run it in a private network namespace
    // (scripts/accuracy-table says how), not beside the port tests.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    installFontSubstitutes();
    if (argc < 2)
        return fail("usage: accuracy_flight OUTDIR [SIMULATOR OPTIONS...]");
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QDir().mkpath(out.path());
    QStringList simArguments;
    for (int i = 2; i < argc; ++i)
        simArguments << QString::fromLocal8Bit(argv[i]);

    SimulatedStation s;
    if (!s.build(s.settings(), simArguments))
        return fail(qPrintable(s.failure));
    Ui::Form1 *ui = s.w->ui;
    double value = 0;
    if (!s.waitFor([&] { return s.labelValue("calcTempLabel", value) && s.labelValue("distLabel", value); }, 20000))
        return fail("no telemetry or range before the launch");
    ui->LockButton->setChecked(true);
    if (!s.waitFor([&] { return s.sim.status().value("tracking") == "1"; }, 10000))
        return fail("the service's lock did not find the sonde");
    // A question box (the falling sonde) is answered "Нет": the flight goes on
    // to the burst.
    ModalAnswerer answers(
        [](QWidget *modal) {
            QMessageBox *box = qobject_cast<QMessageBox *>(modal);
            return box && (clickButtonWithText(box, QStringLiteral("Нет")) || clickButtonWithText(box, QStringLiteral("OK")));
        },
        1000);
    const int launchOffsetMs = s.launch();
    if (launchOffsetMs < 0)
        return fail("no launch");

    QFile samples(out.filePath(QStringLiteral("samples.csv")));
    if (!samples.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail("cannot write samples.csv");
    samples.write("station_time_s,height_m,range_m,azimuth_deg,elevation_deg,temperature_c,humidity_pct,pressure_hpa\n");
    qint64 nextSampleMs = 0;
    QByteArray phase;
    qint64 nextStatusMs = 0;
    // Some 100 min of ascent; the wait ends at the burst.
    const bool burst = s.waitFor(
        [&] {
            const qint64 t = s.w->flightTime.elapsedMs();
            if (t >= nextSampleMs) {
                nextSampleMs = t + 500;
                QByteArray line = QByteArray::number(t / 1000.0, 'f', 3);
                for (const char *name : {"textLabel4_4", "distLabel", "azdegLabel", "eldegLabel", "calcTempLabel",
                                         "calcHumLabel", "textLabel4_4_4"})
                    line += ',' + field(s, name);
                samples.write(line + '\n');
            }
            if (t >= nextStatusMs) {
                nextStatusMs = t + 10000;
                phase = truthPhase(s.truthPath());
            }
            return phase == "descent" || !s.w->inFlight;
        },
        12000 * 1000);
    samples.close();

    QFile wind(out.filePath(QStringLiteral("wind.csv")));
    if (!wind.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail("cannot write wind.csv");
    wind.write("height_km,speed_ms,direction_deg,mid_height_km,mid_speed_ms,mid_direction_deg\n");
    const auto &profile = s.w->profiles.windProfile;
    for (int i = 0; i < profile.count(); ++i) {
        QByteArray line;
        for (int c = 0; c < 6; ++c)
            line += (c ? "," : "") + QByteArray::number(profile.at(c, i), 'f', 4);
        wind.write(line + '\n');
    }
    wind.close();

    const bool stopped = s.sim.stop();
    QFile::remove(out.filePath(QStringLiteral("truth.csv")));
    QFile::copy(s.truthPath(), out.filePath(QStringLiteral("truth.csv")));
    QFile run(out.filePath(QStringLiteral("run.txt")));
    if (run.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        run.write("simulator: " + simArguments.join(QLatin1Char(' ')).toUtf8() + '\n');
        run.write("launch_offset_s: " + QByteArray::number(launchOffsetMs / 1000.0, 'f', 3) + '\n');
        run.write("clock_rate: " + QByteArray::number(kClockRate) + '\n');
        run.write("wall_s: " + QByteArray::number(e2e::wallSeconds(), 'f', 1) + '\n');
        run.write("burst_reached: " + QByteArray(burst ? "yes" : "no") + '\n');
    }
    std::printf("accuracy_flight: %s, %.0f s of flight in %.0f s of wall time\n", burst ? "burst reached" : "stopped early",
                s.w->flightTime.elapsedMs() / 1000.0, e2e::wallSeconds());
    return burst && stopped ? 0 : 1;
}
