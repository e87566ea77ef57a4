#include "sonde.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double kVerticalGust = 0.4;   // m/s at turbulence 1
constexpr double kVerticalTau = 15.0;   // s
constexpr double kHorizontalGust = 0.4; // m/s
constexpr double kHorizontalTau = 40.0; // s
} // namespace

const char *phaseName(FlightPhase phase)
{
    switch (phase) {
    case FlightPhase::Waiting:
        return "waiting";
    case FlightPhase::Ascent:
        return "ascent";
    case FlightPhase::Descent:
        return "descent";
    case FlightPhase::Landed:
        return "landed";
    }
    return "unknown";
}

Sonde::Sonde(const Position &launchPoint, double groundAltitude, const SondeParams &params,
             const WindProfile &wind, const Atmosphere &atmosphere, const Earth *earth)
    : params_(params), wind_(wind), atmosphere_(atmosphere), earth_(earth), ground_(groundAltitude),
      groundDensity_(atmosphere.density(groundAltitude)), position_(launchPoint),
      maximumHeight_(launchPoint.height), carryBase_(launchPoint.height)
{
}

void Sonde::carry(double dt)
{
    if (phase_ != FlightPhase::Waiting || params_.carry == CarryMode::Still || dt <= 0)
        return;
    constexpr double kWalkSpeed = 1.4;   // m/s
    constexpr double kStepBob = 0.05;    // m, up and down with each step
    constexpr double kStepsPerSecond = 2.0;
    constexpr double kCarSpeed = 12.0;   // m/s
    constexpr double kRoadGrade = 0.02;  // height gained per metre of road
    const double pi = std::acos(-1.0);
    carriedFor_ += dt;
    const double speed = params_.carry == CarryMode::Walk ? kWalkSpeed : kCarSpeed;
    const double bearing = params_.carryBearing * pi / 180.0;
    position_.east += speed * std::sin(bearing) * dt;
    position_.north += speed * std::cos(bearing) * dt;
    if (params_.carry == CarryMode::Walk)
        position_.height = carryBase_ + kStepBob * std::sin(2.0 * pi * kStepsPerSecond * carriedFor_);
    else
        position_.height = carryBase_ + kRoadGrade * kCarSpeed * carriedFor_;
}

void Sonde::launch()
{
    if (phase_ == FlightPhase::Waiting)
        phase_ = FlightPhase::Ascent;
}

void Sonde::step(double dt, std::mt19937_64 &rng)
{
    if (phase_ == FlightPhase::Waiting || phase_ == FlightPhase::Landed || dt <= 0)
        return;
    flightTime_ += dt;

    auto gust = [&](double &g, double sigma, double tau) {
        g += -g / tau * dt + sigma * std::sqrt(2.0 * dt / tau) * normal_(rng);
    };
    double scale = std::max(0.0, params_.turbulence);
    if (scale > 0) {
        gust(gustUp_, kVerticalGust * scale, kVerticalTau);
        gust(gustEast_, kHorizontalGust * scale, kHorizontalTau);
        gust(gustNorth_, kHorizontalGust * scale, kHorizontalTau);
    }

    if (phase_ == FlightPhase::Ascent) {
        verticalSpeed_ = params_.ascentRate + gustUp_;
    } else {
        // Terminal speed grows as the air thins: v = v0 * sqrt(rho0 / rho).
        double rho = std::max(atmosphere_.density(position_.height), 1e-4);
        verticalSpeed_ = -params_.descentRate * std::sqrt(groundDensity_ / rho) + gustUp_;
    }
    Vec2 w = wind_.at(position_.height);
    const Vec2 pull = wind_.towardAxis(position_.east, position_.north);
    w.east += pull.east;
    w.north += pull.north;
    // High up the same wind covers a little less ground.
    const double ground = earth_ ? earth_->groundPerMetre(position_.height) : 1.0;
    position_.east += (w.east + gustEast_) * dt * ground;
    position_.north += (w.north + gustNorth_) * dt * ground;
    position_.height += verticalSpeed_ * dt;
    maximumHeight_ = std::max(maximumHeight_, position_.height);

    if (phase_ == FlightPhase::Ascent && position_.height >= params_.burstHeight) {
        phase_ = FlightPhase::Descent;
    } else if (phase_ == FlightPhase::Descent && position_.height <= ground_) {
        position_.height = ground_;
        verticalSpeed_ = 0;
        phase_ = FlightPhase::Landed;
    }
}

} // namespace sim
