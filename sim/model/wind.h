#pragma once
// Wind profiles that carry the sonde. Vectors point where the air goes
// (east and north components, m/s); the meteorological direction is the
// one it comes from.

namespace sim {

struct Vec2 {
    double east = 0;
    double north = 0;
};

enum class Scenario {
    JetStream,   // westerlies with a jet of about 40 m/s near 11 km
    OverStation, // out along the launch bearing, then back over the antenna
};

class WindProfile {
public:
    // surfaceSpeed/surfaceFrom: the station's surface wind (used near the
    // ground by the jet-stream profile); axis: the bearing from the antenna
    // to the launch point in degrees (the over-station profile's track).
    WindProfile(Scenario scenario, double groundAltitude, double surfaceSpeed, double surfaceFrom,
                double axisBearing, double turnBackHeight = kTurnBackHeight);

    Vec2 at(double height) const;
    // Air drawn across the track toward the over-station axis at a point
    // (metres east and north of the antenna); nothing for the jet profile.
    Vec2 towardAxis(double east, double north) const;

    // Height above the ground where the over-station profile turns back
    // (by default).
    static constexpr double kTurnBackHeight = 3000.0;
    // 1/s: how fast the over-station profile draws a sonde back onto its axis.
    static constexpr double kAxisPull = 0.05;

    static double speed(Vec2 v);
    static double directionFrom(Vec2 v);

private:
    Scenario scenario_;
    double ground_;
    Vec2 surface_;
    Vec2 axis_;
    double turnBack_;
};

} // namespace sim
