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

double AzimuthDrive::coastDeceleration() const
{
    return params_.slewRate * params_.slewRate / (2.0 * std::max(params_.slewCoast, 1e-6));
}

void AzimuthDrive::setTarget(double rate, double pulse)
{
    targetRate_ = rate;
    pulseLeft_ = pulse;
    // Whether a letter that lowers the rate lets the antenna coast is
    // decided by how fast it turns when the letter comes: from the pulse
    // rate or below the drive brakes as before, from above it the antenna
    // runs on. A pulse's own end keeps the decision its letter made.
    coasting_ = std::fabs(rate_) > params_.fastRate + 1e-9;
}

bool AzimuthDrive::command(char letter)
{
    switch (letter) {
    case 'r':
        setTarget(params_.slewRate, 0);
        return true;
    case 'l':
        setTarget(-params_.slewRate, 0);
        return true;
    case 'w':
        setTarget(params_.slowRate, 0);
        return true;
    case 'q':
        setTarget(-params_.slowRate, 0);
        return true;
    case 'b':
        setTarget(params_.fastRate, params_.pulseTime);
        return true;
    case 'a':
        setTarget(-params_.fastRate, params_.pulseTime);
        return true;
    case 's':
        setTarget(0, 0);
        return true;
    default:
        return false;
    }
}

void AzimuthDrive::step(double dt)
{
    if (dt <= 0)
        return;
    double left = dt;
    // A step is at most three pieces: running down to rest (a reversal),
    // running up the other way, and turning at the reached rate.
    for (int piece = 0; piece < 3 && left > 0; ++piece) {
        const double before = rate_;
        if (rate_ == targetRate_) {
            azimuth_ += rate_ * left;
            left = 0;
            break;
        }
        const bool reversing = (rate_ > 0 && targetRate_ < 0) || (rate_ < 0 && targetRate_ > 0);
        const bool speedingUp = !reversing && std::fabs(targetRate_) > std::fabs(rate_);
        double goal = reversing ? 0.0 : targetRate_;
        double a;
        if (speedingUp)
            a = std::fabs(targetRate_) > params_.fastRate + 1e-9 ? params_.slewAcceleration : params_.acceleration;
        else
            a = coasting_ ? coastDeceleration() : params_.acceleration;
        const double need = std::fabs(goal - rate_) / a;
        const double t = std::min(left, need);
        rate_ = t >= need ? goal : approach(rate_, goal, a * t);
        azimuth_ += 0.5 * (before + rate_) * t;
        left -= t;
    }
    azimuth_ = wrap360(azimuth_);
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
