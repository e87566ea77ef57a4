#include "simulator.h"

#include <algorithm>
#include <cmath>

#include "sim_format.h"

namespace sim {

namespace {

constexpr double kStep = 0.02;           // s, integration step
constexpr double kCarrierDriftSigma = 0.3; // MHz
constexpr double kCarrierDriftTau = 300.0; // s

Position launchPoint(const StationConfig &c, const Earth &earth)
{
    if (c.startDistance > 0)
        return earth.positionAt({c.startDistance, c.startAzimuth, c.startElevation}, c.altitude);
    return {0, 0, c.altitude};
}

// The report stream's seed: another sequence than the physics stream's,
// fixed by the same seed.
std::uint64_t reportSeed(std::uint64_t seed)
{
    std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32), 0x5245504fu};
    std::uint32_t words[2];
    sequence.generate(words, words + 2);
    return (std::uint64_t(words[0]) << 32) | words[1];
}

AtmosphereParams atmosphereAt(const StationConfig &c, AtmosphereParams params)
{
    params.latitude = c.latitude;
    return params;
}

} // namespace

Simulator::Simulator(const StationConfig &config, const SimOptions &options)
    : config_(config), options_(options), physicsRng_(options.seed), reportRng_(reportSeed(options.seed)),
      earth_(options.earth, config.latitude, config.longitude, options.refraction),
      atmosphere_(config.altitude, config.surfaceTemperature, config.surfacePressure,
                  config.surfaceHumidity, atmosphereAt(config, options.atmosphere)),
      wind_(options.scenario, config.altitude, config.surfaceWindSpeed, config.surfaceWindFrom,
            config.startDistance > 0 ? config.startAzimuth : 90.0, options.turnBackHeight),
      antenna_(config.startAzimuth, config.startElevation, options.antenna),
      coefficients_(Coefficients::fromTexts(config.coefficients)),
      elevationCorrection_(static_cast<int>(std::trunc(config.vangleshift * 60.0))),
      rangeBuffer_(kRangeMessageLength, '\0')
{
    SondeParams sonde = options.sonde;
    // Carried away from the antenna, along the bearing of the launch point.
    if (config.startDistance > 0)
        sonde.carryBearing = config.startAzimuth;
    sonde_ = std::make_unique<Sonde>(launchPoint(config, earth_), config.altitude, sonde, wind_, atmosphere_,
                                     &earth_);
}

SondeView Simulator::view() const
{
    SondeView v;
    v.look = earth_.lookAngles(sonde_->position(), config_.antennaAltitude());
    v.transmitting = silentLeft_ <= 0 && sonde_->phase() != FlightPhase::Landed;
    v.carrierMHz = options_.carrierMHz + carrierDrift_;
    return v;
}

void Simulator::advance(double seconds)
{
    while (seconds > 1e-12) {
        double h = std::min(seconds, kStep);
        seconds -= h;
        time_ += h;
        if (options_.launchAfter >= 0 && time_ >= options_.launchAfter)
            launch();
        if (silentLeft_ > 0)
            silentLeft_ = std::max(0.0, silentLeft_ - h);
        carrierDrift_ += -carrierDrift_ / kCarrierDriftTau * h
                         + kCarrierDriftSigma * std::sqrt(2.0 * h / kCarrierDriftTau) * physicsNormal_(physicsRng_);
        sonde_->carry(h);
        sonde_->step(h, physicsRng_);
        antenna_.step(h, view());
    }
}

void Simulator::launch()
{
    sonde_->launch();
}

void Simulator::loseSignal(double seconds)
{
    silentLeft_ = seconds < 0 ? options_.loseSeconds : seconds;
}

bool Simulator::handleAngleReply(std::string_view line)
{
    auto reply = decodeAngleReply(line);
    if (!reply)
        return false;
    double elevation = (reply->elevationRaw + kElevationOffsetArcMinutes + elevationCorrection_) / 60.0;
    antenna_.command(*reply, elevation);
    return true;
}

bool Simulator::handleDriveLetter(char letter)
{
    return antenna_.driveLetter(letter);
}

bool Simulator::handleWindowCommand(std::string_view line)
{
    auto command = decodeWindowCommand(line);
    if (!command)
        return false;
    window_ = command->window;
    rawSignal_ = command->rawSignal;
    return true;
}

bool Simulator::handleCoefficientMessage(std::string_view line)
{
    auto texts = decodeCoefficientMessage(line);
    if (!texts)
        return false;
    config_.coefficients = *texts;
    coefficients_ = Coefficients::fromTexts(*texts);
    ++coefficientMessages_;
    return true;
}

void Simulator::writeAngleReport(char *dst)
{
    SondeView v = view();
    Reception r = antenna_.receive(v, reportRng_);
    AngleReport report;
    report.deflection = static_cast<int>(std::lround(antenna_.deflection() * 60.0));
    report.elevationRaw = static_cast<int>(std::lround(antenna_.elevation() * 60.0))
                          - kElevationOffsetArcMinutes - elevationCorrection_;
    // The station adds its north correction, so the service reports the
    // drive's azimuth without it.
    long mech = std::lround(antenna_.mechanicalAzimuth() * 60.0 - config_.north * 60.0);
    mech %= kArcMinutesPerTurn;
    if (mech < 0)
        mech += kArcMinutesPerTurn;
    report.mechanicalAzimuth = static_cast<int>(mech);
    report.frequency = r.frequency;
    report.azimuthError = r.azimuthError;
    report.elevationError = r.elevationError;
    report.level = r.level;
    report.marker = !r.signal;
    sim::writeAngleReport(dst, report);
}

QByteArray Simulator::angleReport()
{
    QByteArray out(kAngleReportLength + 1, Qt::Uninitialized);
    writeAngleReport(out.data());
    return out;
}

bool Simulator::rangeAvailable(const SondeView &v, const Reception &r) const
{
    if (!v.transmitting || !r.signal)
        return false;
    return v.look.range < kWindowlessRange || windowCovers(window_, v.look.range);
}

const QByteArray &Simulator::rangeMessage()
{
    SondeView v = view();
    Reception r = antenna_.receive(v, reportRng_);
    bool available = rangeAvailable(v, r);
    double measured = v.look.range + options_.rangeNoise * reportNormal_(reportRng_);
    if (options_.rangeBurstEvery > 0) {
        constexpr double kBurstSeconds = 1.5;
        const long burst = static_cast<long>(std::floor(time_ / options_.rangeBurstEvery));
        if (time_ - burst * options_.rangeBurstEvery < kBurstSeconds) {
            if (burst != rangeBurst_) {
                rangeBurst_ = burst;
                std::uniform_real_distribution<double> size(100.0, 400.0);
                rangeBurstOffset_ = (burst % 2 ? -1.0 : 1.0) * size(reportRng_);
            }
            // An echo off something else: the jumps scatter about the offset.
            measured += rangeBurstOffset_ + 30.0 * reportNormal_(reportRng_);
        }
    }

    const double floor = rawSignal_ ? 400.0 : 200.0;
    const double spread = rawSignal_ ? 80.0 : 15.0;
    for (int i = 0; i < kEchoSamples; ++i) {
        double s = floor + spread * reportNormal_(reportRng_);
        if (rawSignal_) // ground clutter the processing would remove
            s += 3000.0 * std::exp(-(windowCentre(window_) + (i - kEchoSamples / 2) * kEchoSpacing) / 2000.0);
        echo_[static_cast<size_t>(i)] = static_cast<std::int32_t>(std::lround(s));
    }
    if (available) {
        double centre = echoIndex(window_, measured);
        double peak = 600.0 + 2500.0 * r.level;
        int first = std::max(0, static_cast<int>(std::floor(centre)) - 6);
        int last = std::min(kEchoSamples - 1, static_cast<int>(std::ceil(centre)) + 6);
        for (int i = first; i <= last; ++i) {
            double d = (i - centre) / 1.5;
            echo_[static_cast<size_t>(i)] += static_cast<std::int32_t>(std::lround(peak * std::exp(-0.5 * d * d)));
        }
    }
    int range = available ? static_cast<int>(std::lround(std::max(0.0, measured))) : 0;
    sim::writeRangeMessage(rangeBuffer_.data(), range, echo_);
    return rangeBuffer_;
}

double Simulator::trueTemperature() const
{
    return atmosphere_.temperature(sonde_->position().height);
}

double Simulator::trueHumidity() const
{
    return atmosphere_.humidity(sonde_->position().height);
}

bool Simulator::telemetryAlive() const
{
    return view().transmitting;
}

int Simulator::telemetrySlots() const
{
    return options_.telemetryFormat == TelemetryFormat::Frequency ? 3 : 1;
}

QByteArray Simulator::telemetryMessage(int slot)
{
    if (!telemetryAlive())
        return {};
    double t = trueTemperature() + options_.temperatureNoise * reportNormal_(reportRng_);
    double u = std::clamp(trueHumidity() + options_.humidityNoise * reportNormal_(reportRng_), 0.0, 100.0);
    switch (options_.telemetryFormat) {
    case TelemetryFormat::TaggedText:
        return encodeTaggedText(t, u);
    case TelemetryFormat::TokenStream:
        return encodeTokenStream(t, u);
    case TelemetryFormat::Frequency:
        break;
    }
    static const char kinds[3] = {'1', '2', 'H'};
    char kind = kinds[std::clamp(slot, 0, 2)];
    auto pair = kind == 'H' ? humidityFrequencies(u, coefficients_) : temperatureFrequencies(t, coefficients_);
    // A calibration that cannot give the value still produces a well-formed
    // message, so the station's link keeps counting it as alive.
    if (!pair)
        return encodeFrequencyMessage(kind, kReferenceFrequency, kReferenceFrequency);
    QByteArray out;
    out.reserve(1 + 2 * kFrequencyFieldWidth + 1);
    out += kind;
    out += pair->referenceText;
    out += pair->measuredText;
    out += '\n';
    return out;
}

QByteArray Simulator::truthHeader()
{
    return "time_s,flight_time_s,phase,east_m,north_m,height_m,latitude_deg,longitude_deg,"
           "range_m,azimuth_deg,elevation_deg,temperature_c,humidity_pct,pressure_hpa,"
           "wind_speed_ms,wind_from_deg,beam_azimuth_deg,beam_elevation_deg,tracking,geopotential_m\n";
}

QByteArray Simulator::truthLine() const
{
    const Position &p = sonde_->position();
    LookAngles look = earth_.lookAngles(p, config_.antennaAltitude());
    double lat = 0, lon = 0;
    earth_.geographic(p.east, p.north, lat, lon);
    Vec2 w = sonde_->wind();
    QByteArray out;
    out.reserve(200);
    auto num = [&out](double v, int decimals) {
        simfmt::appendFixed(out, v, 0, decimals);
        out += ',';
    };
    num(time_, 2);
    num(sonde_->flightTime(), 2);
    out += phaseName(sonde_->phase());
    out += ',';
    num(p.east, 1);
    num(p.north, 1);
    num(p.height, 1);
    num(lat, 6);
    num(lon, 6);
    num(look.range, 1);
    num(look.azimuth, 3);
    num(look.elevation, 3);
    num(trueTemperature(), 2);
    num(trueHumidity(), 2);
    num(atmosphere_.pressure(p.height), 2);
    num(WindProfile::speed(w), 2);
    num(WindProfile::directionFrom(w), 1);
    num(antenna_.beamAzimuth(), 3);
    num(antenna_.elevation(), 3);
    out += antenna_.tracking() ? '1' : '0';
    out += ',';
    simfmt::appendFixed(out, atmosphere_.geopotentialHeight(p.height), 0, 1);
    out += '\n';
    return out;
}

QByteArray Simulator::statusLine() const
{
    const Position &p = sonde_->position();
    LookAngles look = earth_.lookAngles(p, config_.antennaAltitude());
    QByteArray out;
    auto field = [&out](const char *name, double v, int decimals) {
        out += name;
        out += '=';
        simfmt::appendFixed(out, v, 0, decimals);
        out += ' ';
    };
    field("time", time_, 2);
    out += "phase=";
    out += phaseName(sonde_->phase());
    out += ' ';
    field("height", p.height, 1);
    field("range", look.range, 1);
    field("azimuth", look.azimuth, 3);
    field("elevation", look.elevation, 3);
    field("mechanical", antenna_.mechanicalAzimuth(), 3);
    field("drive_rate", antenna_.drive().rate(), 3);
    field("deflection", antenna_.deflection(), 3);
    field("beam_elevation", antenna_.elevation(), 3);
    out += "lock=";
    out += antenna_.reply().lock ? '1' : '0';
    out += " tracking=";
    out += antenna_.tracking() ? '1' : '0';
    out += " window=";
    simfmt::appendInt(out, window_);
    out += " coefficients=";
    simfmt::appendInt(out, coefficientMessages_);
    out += " transmitting=";
    out += view().transmitting ? '1' : '0';
    out += '\n';
    return out;
}

} // namespace sim
