#include "antenna.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

double approach(double value, double target, double maxStep)
{
    if (target > value)
        return std::min(target, value + maxStep);
    return std::max(target, value - maxStep);
}

constexpr double kNominalFreqCode = 14800; // 1680.0 MHz
constexpr double kPllCaptureMHz = 10.0;
constexpr double kReceiverHalfPowerMHz = 1.5;
constexpr double kAttenuatorDb = 40.0;
constexpr double kWideBeamLossDb = 6.0;
constexpr double kSidelobeDb = -35.0;

} // namespace

AzimuthDrive::AzimuthDrive(double azimuth, const AntennaParams &params)
    : params_(params), azimuth_(wrap360(azimuth))
{
}

bool AzimuthDrive::command(char letter)
{
    switch (letter) {
    case 'r':
        targetRate_ = params_.fastRate;
        pulseLeft_ = 0;
        return true;
    case 'l':
        targetRate_ = -params_.fastRate;
        pulseLeft_ = 0;
        return true;
    case 'w':
        targetRate_ = params_.slowRate;
        pulseLeft_ = 0;
        return true;
    case 'q':
        targetRate_ = -params_.slowRate;
        pulseLeft_ = 0;
        return true;
    case 'b':
        targetRate_ = params_.fastRate;
        pulseLeft_ = params_.pulseTime;
        return true;
    case 'a':
        targetRate_ = -params_.fastRate;
        pulseLeft_ = params_.pulseTime;
        return true;
    case 's':
        targetRate_ = 0;
        pulseLeft_ = 0;
        return true;
    default:
        return false;
    }
}

void AzimuthDrive::step(double dt)
{
    if (dt <= 0)
        return;
    double before = rate_;
    rate_ = approach(rate_, targetRate_, params_.acceleration * dt);
    azimuth_ = wrap360(azimuth_ + 0.5 * (before + rate_) * dt);
    if (pulseLeft_ > 0) {
        pulseLeft_ -= dt;
        if (pulseLeft_ <= 1e-9) {
            pulseLeft_ = 0;
            targetRate_ = 0;
        }
    }
}

Antenna::Antenna(double azimuth, double elevation, const AntennaParams &params)
    : params_(params), drive_(azimuth, params),
      elevation_(std::clamp(elevation, params.minElevation, params.maxElevation)),
      commandedElevation_(elevation_)
{
    reply_.freqCode = static_cast<int>(kNominalFreqCode);
}

void Antenna::command(const AngleReply &reply, double elevationDeg)
{
    reply_ = reply;
    commandedElevation_ = elevationDeg;
}

double Antenna::separation(const SondeView &sonde) const
{
    return angleBetween(direction(beamAzimuth(), elevation_),
                        direction(sonde.look.azimuth, sonde.look.elevation));
}

double Antenna::receiverFrequency(const SondeView &sonde) const
{
    double tuned = reply_.frequencyMHz();
    if (reply_.pll && sonde.transmitting && std::fabs(sonde.carrierMHz - tuned) <= kPllCaptureMHz
        && signalDb(sonde, separation(sonde), false) >= kDetectionDb)
        return sonde.carrierMHz;
    return tuned;
}

double Antenna::signalDb(const SondeView &sonde, double sep, bool withReceiverTuning) const
{
    if (!sonde.transmitting)
        return -100.0;
    double width = beamWidth();
    double pattern = std::max(-12.0 * (sep / width) * (sep / width), kSidelobeDb);
    double path = 20.0 * std::log10(std::max(sonde.look.range, 30.0) / 1000.0);
    double db = 60.0 - path + pattern;
    if (reply_.wideBeam)
        db -= kWideBeamLossDb;
    if (reply_.attenuator)
        db -= kAttenuatorDb;
    if (withReceiverTuning) {
        double off = (sonde.carrierMHz - receiverFrequency(sonde)) / kReceiverHalfPowerMHz;
        db -= std::min(40.0, 3.0 * off * off);
    }
    return db;
}

void Antenna::step(double dt, const SondeView &sonde)
{
    if (dt <= 0)
        return;
    drive_.step(dt);
    double mech = drive_.azimuth();
    double targetDeflection = deflection_;
    double targetElevation = elevation_;

    if (reply_.lock) {
        double sep = separation(sonde);
        double capture = 1.5 * beamWidth();
        tracking_ = sep <= capture && signalDb(sonde, sep, true) >= kDetectionDb;
        if (tracking_) {
            // The same direction has two pointings: (az, el) and, over the
            // top, (az + 180, 180 - el). Keep the one whose azimuth is
            // nearer the beam's, so the beam follows a sonde passing
            // overhead with the elevation going past 90 degrees.
            double az = sonde.look.azimuth;
            double el = sonde.look.elevation;
            double beamAz = beamAzimuth();
            double overAz = wrap360(az + 180.0);
            if (std::fabs(wrap180(overAz - beamAz)) < std::fabs(wrap180(az - beamAz))
                && 180.0 - el <= params_.maxElevation) {
                az = overAz;
                el = 180.0 - el;
            }
            targetDeflection = wrap180(az - mech);
            targetElevation = el;
        }
        // Not tracking: the beam holds where it is until the sonde comes
        // back within reach.
    } else {
        tracking_ = false;
        targetDeflection = reply_.deflection / 60.0;
        targetElevation = commandedElevation_;
    }
    targetDeflection = std::clamp(targetDeflection, -params_.maxDeflection, params_.maxDeflection);
    targetElevation = std::clamp(targetElevation, params_.minElevation, params_.maxElevation);
    deflection_ = approach(deflection_, targetDeflection, params_.deflectionRate * dt);
    elevation_ = approach(elevation_, targetElevation, params_.elevationRate * dt);
}

Reception Antenna::receive(const SondeView &sonde, std::mt19937_64 &rng)
{
    Reception r;
    r.separation = separation(sonde);
    double db = signalDb(sonde, r.separation, true);
    r.signal = db >= kDetectionDb;
    double noise = params_.levelNoise * std::fabs(normal_(rng));
    r.level = (r.signal ? std::clamp(db / 20.0, 0.0, 4.0) : 0.0) + noise;

    double az = params_.angleNoise * normal_(rng);
    double el = params_.angleNoise * normal_(rng);
    if (r.signal) {
        // Errors in the beam's own frame: across the beam plane (positive:
        // the sonde is to the right) and along it.
        double a = beamAzimuth() * M_PI / 180.0;
        Vec3 s = direction(sonde.look.azimuth, sonde.look.elevation);
        double along = s.x * std::sin(a) + s.y * std::cos(a);
        double across = s.x * std::cos(a) - s.y * std::sin(a);
        az += std::asin(std::clamp(across, -1.0, 1.0)) * 180.0 / M_PI;
        el += wrap180(std::atan2(s.z, along) * 180.0 / M_PI - elevation_);
    }
    r.azimuthError = az;
    r.elevationError = el;

    r.frequency = receiverFrequency(sonde);
    if (r.frequency == sonde.carrierMHz)
        r.frequency += 0.005 * normal_(rng);
    if (reply_.search && sonde.transmitting) {
        // The search receiver answers in azimuth alone: a value inside
        // 260..290 while the beam sweeps past the sonde's bearing.
        double off = std::fabs(wrap180(sonde.look.azimuth - beamAzimuth()));
        double reach = reply_.wideBeam ? 6.0 : 3.0;
        if (off <= reach)
            r.frequency = 275.0 - 3.0 * off;
    }
    return r;
}

} // namespace sim
