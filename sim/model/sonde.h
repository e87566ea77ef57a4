#pragma once
// The sonde's flight: it waits at the launch point, rises at a set rate with
// a little turbulence, bursts at a set height, and comes down under its
// parachute (fast in thin air, about the set rate near the ground), drifting
// with the wind all the way.

#include <random>

#include "atmosphere.h"
#include "geometry.h"
#include "wind.h"

namespace sim {

enum class FlightPhase { Waiting, Ascent, Descent, Landed };

const char *phaseName(FlightPhase phase);

// How the sonde is carried about on the ground before its release: by hand
// (walking pace, with the bob of the steps), in a car (on a road with a
// slight grade), or not at all. It moves straight away from the antenna.
enum class CarryMode { Still, Walk, Car };

struct SondeParams {
    double ascentRate = 5.0;     // m/s
    double burstHeight = 30000.0; // m above sea level
    double descentRate = 5.0;    // m/s near the ground
    double turbulence = 1.0;     // scale of the random air motion, 0 = none
    CarryMode carry = CarryMode::Still;
    double carryBearing = 90.0;  // degrees from north, away from the antenna
};

class Sonde {
public:
    // `earth`: how far a horizontal metre at height carries over the ground
    // (none: a metre is a metre).
    Sonde(const Position &launchPoint, double groundAltitude, const SondeParams &params,
          const WindProfile &wind, const Atmosphere &atmosphere, const Earth *earth = nullptr);

    void launch();
    // Carrying on the ground, before the release (see CarryMode).
    void carry(double dt);
    void step(double dt, std::mt19937_64 &rng);

    FlightPhase phase() const { return phase_; }
    const Position &position() const { return position_; }
    double flightTime() const { return flightTime_; } // s since launch
    double verticalSpeed() const { return verticalSpeed_; }
    Vec2 wind() const { return wind_.at(position_.height); }
    double maximumHeight() const { return maximumHeight_; }

private:
    SondeParams params_;
    const WindProfile &wind_;
    const Atmosphere &atmosphere_;
    const Earth *earth_;
    double ground_;
    double groundDensity_;
    FlightPhase phase_ = FlightPhase::Waiting;
    Position position_;
    double flightTime_ = 0;
    double verticalSpeed_ = 0;
    double maximumHeight_ = 0;
    double carriedFor_ = 0; // s on the ground in motion
    double carryBase_ = 0;  // height of the launch point
    // Ornstein-Uhlenbeck gusts, m/s
    double gustUp_ = 0, gustEast_ = 0, gustNorth_ = 0;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

} // namespace sim
