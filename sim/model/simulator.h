#pragma once
// The whole simulated station outside the program: the sonde in its sky,
// the antenna and the four services' messages. Time only moves through
// advance(), so the model runs the same under a test as under the clock.

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>

#include <QByteArray>

#include "antenna.h"
#include "atmosphere.h"
#include "range_messages.h"
#include "sonde.h"
#include "station_config.h"
#include "telemetry_messages.h"
#include "wind.h"

namespace sim {

struct SimOptions {
    Scenario scenario = Scenario::JetStream;
    // Height above the ground where the over-station wind turns back.
    double turnBackHeight = WindProfile::kTurnBackHeight;
    // The world: the earth's figure and the radar ray's bending, and the sky.
    // EarthModel::Station with AtmosphereModel::Station is the old geometry
    // and meteo, which share the station's own assumptions.
    EarthModel earth = EarthModel::Wgs84;
    double refraction = kStandardRefraction;
    AtmosphereParams atmosphere; // latitude taken from the station
    SondeParams sonde;
    AntennaParams antenna;
    double rangeNoise = 5.0;       // m, standard deviation
    double temperatureNoise = 0.05; // degrees C
    double humidityNoise = 0.3;    // percent
    double carrierMHz = 1680.0;
    double launchAfter = -1;       // simulated s after start; negative: on command only
    double loseSeconds = 20;       // default silence of a "lose" command
    // Range noise bursts (multipath, a passing vehicle): every this many
    // simulated seconds the range jumps by a few hundred metres for 1.5 s.
    // 0: none.
    double rangeBurstEvery = 0;
    TelemetryFormat telemetryFormat = TelemetryFormat::Frequency;
    std::uint64_t seed = 1;
};

class Simulator {
public:
    Simulator(const StationConfig &config, const SimOptions &options);

    void advance(double seconds);
    double time() const { return time_; }

    void launch();
    // The sonde falls silent (no level, range or telemetry) for a while;
    // a negative duration takes the configured default.
    void loseSignal(double seconds = -1);

    // Input from the station. Each returns false for text it cannot use.
    bool handleAngleReply(std::string_view line);
    bool handleDriveLetter(char letter);
    bool handleWindowCommand(std::string_view line);
    bool handleCoefficientMessage(std::string_view line);

    // Output to the station.
    void writeAngleReport(char *dst); // 38 characters and a line feed
    QByteArray angleReport();
    const QByteArray &rangeMessage(); // 1606 bytes, reused between calls
    int telemetrySlots() const;       // messages per telemetry cycle
    QByteArray telemetryMessage(int slot); // empty while the sonde is silent
    bool telemetryAlive() const;

    static QByteArray truthHeader();
    QByteArray truthLine() const;
    QByteArray statusLine() const;

    SondeView view() const;
    const Sonde &sonde() const { return *sonde_; }
    const Antenna &antenna() const { return antenna_; }
    const Atmosphere &atmosphere() const { return atmosphere_; }
    const Earth &earth() const { return earth_; }
    const Coefficients &coefficients() const { return coefficients_; }
    int coefficientMessages() const { return coefficientMessages_; }
    int window() const { return window_; }
    bool rawSignal() const { return rawSignal_; }
    bool launched() const { return sonde_->phase() != FlightPhase::Waiting; }
    double elevationCorrectionArcMinutes() const { return elevationCorrection_; }

private:
    double trueTemperature() const;
    double trueHumidity() const;
    bool rangeAvailable(const SondeView &v, const Reception &r) const;

    StationConfig config_;
    SimOptions options_;
    // Two random streams, so that a seed gives the same gusts and carrier
    // drift however many messages were sent meanwhile: the physics draws from
    // the first, the noise of the reports from the second.
    std::mt19937_64 physicsRng_;
    std::mt19937_64 reportRng_;
    std::normal_distribution<double> physicsNormal_{0.0, 1.0};
    std::normal_distribution<double> reportNormal_{0.0, 1.0};
    Earth earth_;
    Atmosphere atmosphere_;
    WindProfile wind_;
    std::unique_ptr<Sonde> sonde_;
    Antenna antenna_;
    Coefficients coefficients_;
    int coefficientMessages_ = 0;
    double time_ = 0;
    double silentLeft_ = 0;
    double carrierDrift_ = 0;
    long rangeBurst_ = -1;        // number of the burst in progress
    double rangeBurstOffset_ = 0; // m
    int elevationCorrection_ = 0; // truncate(vangleshift * 60)
    int window_ = 0;
    bool rawSignal_ = false;
    EchoProfile echo_{};
    QByteArray rangeBuffer_;
};

} // namespace sim
