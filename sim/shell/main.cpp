// wexa_sim: plays the angle, range, drive and telemetry services of the
// sounding station on localhost, with a sonde flying behind them.

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include "sim_app.h"
#include "sim_format.h"
#include "stop_pipe.h"

namespace {

bool number(const QCommandLineParser &p, const QString &name, double &target, QString *error,
            double min, double max)
{
    if (!p.isSet(name))
        return true;
    QByteArray text = p.value(name).toUtf8();
    double v = 0;
    if (!simfmt::parseNumber(std::string_view(text.constData(), static_cast<size_t>(text.size())), v)
        || v < min || v > max) {
        *error = QStringLiteral("--%1: expected a number from %2 to %3, got \"%4\"")
                     .arg(name)
                     .arg(min)
                     .arg(max)
                     .arg(p.value(name));
        return false;
    }
    target = v;
    return true;
}

bool port(const QCommandLineParser &p, const QString &name, quint16 &target, QString *error,
          bool zeroAllowed = false)
{
    double v = target;
    if (!number(p, name, v, error, zeroAllowed ? 0 : 1, 65535))
        return false;
    target = static_cast<quint16>(v);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // QCoreApplication switched the C library to the user's locale; nothing
    // here may write a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("wexa_sim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Station simulator: angle (4243), range (30000), drive (4244) and telemetry (5050) "
        "services on localhost, with a simulated sonde flight behind them."));
    p.addHelpOption();
    auto opt = [&p](const char *name, const char *help, const char *valueName = nullptr,
                    const char *def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (valueName)
            o.setValueName(QString::fromLatin1(valueName));
        if (def)
            o.setDefaultValue(QString::fromLatin1(def));
        p.addOption(o);
    };
    opt("settings", "The station's settings.xml (default: ./settings.xml when present).", "path");
    opt("scenario", "Wind scenario: jet (default) or over-station.", "name");
    opt("physics", "The simulated world: real (default; WGS84 or spherical earth, refracted radar "
                   "ray, standard atmosphere 1976 over geopotential height, local gravity) or station "
                   "(the station's own 7/8 earth radius and constant gravity).", "name");
    opt("earth", "Figure of the earth in the real world: wgs84 (default) or sphere.", "name");
    opt("refraction", "Effective earth radius factor of the radar ray (default 4/3; 1: straight).", "k");
    opt("temperature-offset", "K added to the standard temperature above the boundary layer (default 0).", "K");
    opt("dry-air", "No water vapour in the pressure integration (real world only).");
    opt("turn-back", "Height above the ground where the over-station wind turns back, m (default 3000).", "m");
    opt("ascent-rate", "Ascent rate, m/s (default 5).", "m/s");
    opt("burst-height", "Burst height above sea level, m (default 30000).", "m");
    opt("descent-rate", "Descent rate near the ground, m/s (default 5).", "m/s");
    opt("turbulence", "Scale of the random air motion, 0 for none (default 1).", "scale");
    opt("range-noise", "Range noise, m (default 5).", "m");
    opt("angle-noise", "Noise of the tracking-error fields, degrees (default 0.03).", "deg");
    opt("level-noise", "Noise of the signal level (default 0.02).", "level");
    opt("temperature-noise", "Telemetry temperature noise, degrees C (default 0.05).", "C");
    opt("humidity-noise", "Telemetry humidity noise, percent (default 0.3).", "pct");
    opt("slew-rate", "Rate of the continuous rotation letters r/l, deg/s, at least the 6 deg/s "
                     "of the pulses (default 36).", "deg/s");
    opt("slew-coast", "Degrees the antenna coasts after a stop from the slew rate (default 30).", "deg");
    opt("carrier", "Sonde carrier frequency, MHz (default 1680).", "MHz");
    opt("seed", "Random seed (default 1).", "n");
    opt("launch-after", "Launch this many simulated seconds after the start "
                        "(default: only on the control command \"launch\").", "s");
    opt("lose-seconds", "Default silence of the control command \"lose\", s (default 20).", "s");
    opt("carry", "Before the release the sonde is carried: still (default), walk or car.", "how");
    opt("range-bursts", "Range noise bursts of 1.5 s every this many seconds, 0 for none (default 0).", "s");
    opt("tlm-format", "Telemetry format: 0 frequency, 1 tagged text, 2 token stream (default 0).", "n");
    opt("angle-rate", "Angle reports per second (default 20).", "n");
    opt("range-rate", "Range messages per second (default 10).", "n");
    opt("tlm-period", "Seconds per telemetry cycle (default 1).", "s");
    opt("speed", "Simulated seconds per wall-clock second (default 1).", "n");
    opt("truth", "Write the truth log (CSV) to this file.", "path");
    opt("latency-log", "Write the latency of each drive letter the station owed to an angle report "
                       "(CSV) to this file; a summary goes to stderr at the stop.", "path");
    opt("record", "Write everything sent to the station, with the time of each message, to this "
                  "file (a recording to replay a flight without the simulator).", "path");
    opt("control-port", "Control port on 127.0.0.1, 0 for none (default 4250).", "port");
    opt("angle-port", "Angle service port (default 4243).", "port");
    opt("range-port", "Range service port (default 30000).", "port");
    opt("drive-port", "Drive service port (default 4244).", "port");
    opt("telemetry-port", "Telemetry service port (default 5050).", "port");
    p.process(app);
    if (!p.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "wexa_sim: unexpected argument %s\n",
                     qPrintable(p.positionalArguments().first()));
        return 2;
    }

    sim::StationConfig config;
    QString settings = p.value(QStringLiteral("settings"));
    if (settings.isEmpty() && QFileInfo::exists(QStringLiteral("settings.xml")))
        settings = QStringLiteral("settings.xml");
    if (!settings.isEmpty()) {
        QString error;
        if (!config.load(settings, &error)) {
            std::fprintf(stderr, "wexa_sim: %s\n", qPrintable(error));
            return 2;
        }
        std::fprintf(stderr, "wexa_sim: station settings from %s\n", qPrintable(QFileInfo(settings).absoluteFilePath()));
    } else {
        std::fprintf(stderr, "wexa_sim: no settings.xml, using built-in station values\n");
    }

    sim::SimOptions options;
    ShellOptions shell;
    QString error;
    double seed = 1, format = 0;
    bool ok = number(p, "ascent-rate", options.sonde.ascentRate, &error, 0.1, 50)
              && number(p, "burst-height", options.sonde.burstHeight, &error, 0, 60000)
              && number(p, "descent-rate", options.sonde.descentRate, &error, 0.1, 50)
              && number(p, "turbulence", options.sonde.turbulence, &error, 0, 10)
              && number(p, "range-noise", options.rangeNoise, &error, 0, 10000)
              && number(p, "angle-noise", options.antenna.angleNoise, &error, 0, 10)
              && number(p, "level-noise", options.antenna.levelNoise, &error, 0, 4)
              && number(p, "temperature-noise", options.temperatureNoise, &error, 0, 50)
              && number(p, "humidity-noise", options.humidityNoise, &error, 0, 50)
              && number(p, "slew-rate", options.antenna.slewRate, &error, options.antenna.fastRate, 180)
              && number(p, "slew-coast", options.antenna.slewCoast, &error, 0.1, 360)
              && number(p, "carrier", options.carrierMHz, &error, 200, 9999)
              && number(p, "seed", seed, &error, 0, 4294967295.0)
              && number(p, "turn-back", options.turnBackHeight, &error, 200, 30000)
              && number(p, "refraction", options.refraction, &error, 0.5, 10)
              && number(p, "temperature-offset", options.atmosphere.temperatureOffset, &error, -50, 50)
              && number(p, "launch-after", options.launchAfter, &error, 0, 1e9)
              && number(p, "lose-seconds", options.loseSeconds, &error, 0, 1e9)
              && number(p, "range-bursts", options.rangeBurstEvery, &error, 0, 1e9)
              && number(p, "tlm-format", format, &error, 0, 2)
              && number(p, "angle-rate", shell.angleRate, &error, 0.1, 1000)
              && number(p, "range-rate", shell.rangeRate, &error, 0.1, 1000)
              && number(p, "tlm-period", shell.telemetryPeriod, &error, 0.05, 3600)
              && number(p, "speed", shell.speed, &error, 0.01, 1000)
              && port(p, "control-port", shell.controlPort, &error, true)
              && port(p, "angle-port", shell.anglePort, &error)
              && port(p, "range-port", shell.rangePort, &error)
              && port(p, "drive-port", shell.drivePort, &error)
              && port(p, "telemetry-port", shell.telemetryPort, &error);
    if (ok && p.isSet(QStringLiteral("scenario"))) {
        QString s = p.value(QStringLiteral("scenario")).toLower();
        if (s == QLatin1String("jet") || s == QLatin1String("default"))
            options.scenario = sim::Scenario::JetStream;
        else if (s == QLatin1String("over-station"))
            options.scenario = sim::Scenario::OverStation;
        else {
            error = QStringLiteral("--scenario: expected jet or over-station, got \"%1\"").arg(s);
            ok = false;
        }
    }
    if (ok && p.isSet(QStringLiteral("physics"))) {
        QString s = p.value(QStringLiteral("physics")).toLower();
        if (s == QLatin1String("station")) {
            options.earth = sim::EarthModel::Station;
            options.atmosphere.model = sim::AtmosphereModel::Station;
        } else if (s != QLatin1String("real")) {
            error = QStringLiteral("--physics: expected real or station, got \"%1\"").arg(s);
            ok = false;
        }
    }
    if (ok && p.isSet(QStringLiteral("earth"))) {
        QString s = p.value(QStringLiteral("earth")).toLower();
        if (options.earth == sim::EarthModel::Station) {
            error = QStringLiteral("--earth: the station world has its own earth");
            ok = false;
        } else if (s == QLatin1String("sphere")) {
            options.earth = sim::EarthModel::Sphere;
        } else if (s != QLatin1String("wgs84")) {
            error = QStringLiteral("--earth: expected wgs84 or sphere, got \"%1\"").arg(s);
            ok = false;
        }
    }
    options.atmosphere.moist = !p.isSet(QStringLiteral("dry-air"));
    if (ok && p.isSet(QStringLiteral("carry"))) {
        QString c = p.value(QStringLiteral("carry")).toLower();
        if (c == QLatin1String("still"))
            options.sonde.carry = sim::CarryMode::Still;
        else if (c == QLatin1String("walk"))
            options.sonde.carry = sim::CarryMode::Walk;
        else if (c == QLatin1String("car"))
            options.sonde.carry = sim::CarryMode::Car;
        else {
            error = QStringLiteral("--carry: expected still, walk or car, got \"%1\"").arg(c);
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "wexa_sim: %s\n", qPrintable(error));
        return 2;
    }
    if (std::floor(format) != format) {
        std::fprintf(stderr, "wexa_sim: --tlm-format: expected 0, 1 or 2\n");
        return 2;
    }
    options.seed = static_cast<std::uint64_t>(seed);
    options.telemetryFormat = static_cast<sim::TelemetryFormat>(static_cast<int>(format));
    shell.truthPath = p.value(QStringLiteral("truth"));
    shell.latencyLogPath = p.value(QStringLiteral("latency-log"));
    shell.recordingPath = p.value(QStringLiteral("record"));

    if (!stoppipe::install(true)) {
        std::perror("wexa_sim: socketpair");
        return 1;
    }
    // The event loop does the rest of a stop.
    QSocketNotifier notifier(stoppipe::fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&]() {
        char c;
        ssize_t ignored = ::read(stoppipe::fds[0], &c, 1);
        (void)ignored;
        std::fprintf(stderr, "wexa_sim: stopping\n");
        QCoreApplication::quit();
    });
    std::signal(SIGPIPE, SIG_IGN);

    SimApp simApp(config, options, shell);
    QObject::connect(&simApp, &SimApp::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!simApp.start(&error)) {
        std::fprintf(stderr, "wexa_sim: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "wexa_sim: serving angle %u, range %u, drive %u, telemetry %u",
                 shell.anglePort, shell.rangePort, shell.drivePort, shell.telemetryPort);
    if (shell.controlPort)
        std::fprintf(stderr, ", control %u", shell.controlPort);
    std::fprintf(stderr, "\n");
    int rc = app.exec();
    simApp.stop();
    return rc;
}
