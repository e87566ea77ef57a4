#pragma once
// The radar antenna: the drive turns the mechanical azimuth, the beam is
// deflected electronically up to 10 degrees either side of it and raised in
// elevation; with the lock on the service follows the sonde itself, with
// the lock off it points where the station's reply says. The receiver's
// level, tracking errors and frequency come from the pointing error.

#include <random>

#include "angle_messages.h"
#include "geometry.h"

namespace sim {

struct AntennaParams {
    double fastRate = 6.0;        // deg/s of the "a"/"b" pulses
    double slowRate = 1.0;        // deg/s
    double acceleration = 20.0;   // deg/s^2: the drive's short run-up and run-down
    double pulseTime = 0.7;       // s of fast rotation for "a"/"b"
    // The continuous letters "r"/"l" turn the antenna at the drive's full
    // speed. The antenna is heavy: once above the pulse rate it does not
    // stop short but coasts, which the station's autosearch counts on (it
    // stops the turn some 30 degrees before the sonde).
    double slewRate = 36.0;         // deg/s (6 rpm)
    double slewAcceleration = 90.0; // deg/s^2 run-up to a rate above fastRate
    double slewCoast = 30.0;        // deg turned after a stop from slewRate
    double deflectionRate = 30.0; // deg/s, electronic
    double elevationRate = 6.0;   // deg/s
    double maxDeflection = 10.0;  // deg (600 arc-minutes)
    double minElevation = -20.0;
    double maxElevation = 110.0;  // past the zenith: the beam can look back over the top
    double narrowBeam = 4.0;      // deg, half-power width
    double wideBeam = 12.0;
    double angleNoise = 0.03;     // deg, on the tracking-error fields
    double levelNoise = 0.02;
};

// What the sonde looks like from the antenna right now.
struct SondeView {
    LookAngles look;
    bool transmitting = false;
    double carrierMHz = 1680.0;
};

struct Reception {
    double level = 0;
    double frequency = 0;
    double azimuthError = 0;
    double elevationError = 0;
    bool signal = false;     // above the receiver's detection threshold
    double separation = 180; // degrees between beam and sonde
};

class AzimuthDrive {
public:
    AzimuthDrive(double azimuth, const AntennaParams &params);
    // One drive letter; false for a character that is not a command.
    bool command(char letter);
    void step(double dt);
    double azimuth() const { return azimuth_; }
    double rate() const { return rate_; }
    // The rate the last letter asked for (0 once stopped or a pulse is over).
    double targetRate() const { return targetRate_; }
    // Running down from above the pulse rate at the coasting deceleration.
    bool coasting() const { return coasting_; }
    // slewRate^2 / (2 slewCoast): the run-down that turns slewCoast degrees.
    double coastDeceleration() const;

private:
    void setTarget(double rate, double pulse);

    AntennaParams params_;
    double azimuth_;
    double rate_ = 0;
    double targetRate_ = 0;
    double pulseLeft_ = 0;
    bool coasting_ = false;
};

class Antenna {
public:
    Antenna(double azimuth, double elevation, const AntennaParams &params);

    // Reply values in degrees of true elevation (the caller undoes the
    // report offset and correction).
    void command(const AngleReply &reply, double elevationDeg);
    bool driveLetter(char letter) { return drive_.command(letter); }
    void step(double dt, const SondeView &sonde);
    Reception receive(const SondeView &sonde, std::mt19937_64 &rng);

    double mechanicalAzimuth() const { return drive_.azimuth(); }
    double deflection() const { return deflection_; }
    double elevation() const { return elevation_; }
    // Azimuth of the plane the beam points in (mechanical + deflection).
    double beamAzimuth() const { return wrap360(drive_.azimuth() + deflection_); }
    bool tracking() const { return tracking_; }
    const AngleReply &reply() const { return reply_; }
    const AzimuthDrive &drive() const { return drive_; }

    // Link budget of the sonde's signal in dB above the detection floor's
    // reference; the level is this / 20, detection needs kDetectionDb.
    double signalDb(const SondeView &sonde, double separation, bool withReceiverTuning) const;
    double separation(const SondeView &sonde) const;
    double receiverFrequency(const SondeView &sonde) const;

    static constexpr double kDetectionDb = 5.0;

private:
    double beamWidth() const { return reply_.wideBeam ? params_.wideBeam : params_.narrowBeam; }

    AntennaParams params_;
    AzimuthDrive drive_;
    double deflection_ = 0;
    double elevation_ = 0;
    double commandedElevation_ = 0;
    AngleReply reply_;
    bool tracking_ = false;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

} // namespace sim
