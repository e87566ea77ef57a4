#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The range channel: one delivery of the range link is one message, six
// characters of slant range in metres followed by little-endian 32-bit echo
// samples.

constexpr int kRangeTextLength = 6;
constexpr int kRangeSampleBytes = 4;
constexpr int kRangeProfileSamples = 400;
constexpr int kRangeMessageMaxLength = kRangeTextLength + kRangeProfileSamples * kRangeSampleBytes; // 1606
// The echo plot shows the first 396 samples.
constexpr int kRangeProfilePlotted = 396;
// Ranges of this many metres or less are not measurements.
constexpr int kMinUsableRange = 22;
// From this height on the angle labels show the ring averages.
constexpr float kHighAltitudeMetres = 2500.0f;
// Effective Earth radius for the height: seven eighths of 6371 km.
constexpr float kEffectiveEarthRadius = 5574625.0f;

struct RangeMessage
{
    bool accepted = false;     // length 1..1606
    qint64 length = 0;         // of the delivery, accepted or not
    bool numeric = false;      // the range text converts to a number
    int range = 0;             // metres; 0 when the text does not convert
    int sampleCount = 0;       // whole samples present after the range text
    const char *samples = nullptr;

    // Sample i (0 <= i < sampleCount), read without alignment assumptions.
    qint32 sample(int i) const;
};

// Reads one delivery; the result points into `data`, which must outlive it.
// A delivery shorter than the range text takes the range from the bytes there
// are and carries no samples.
RangeMessage parseRangeMessage(const char *data, qint64 length);
inline RangeMessage parseRangeMessage(const QByteArray &data)
{
    return parseRangeMessage(data.constData(), data.size());
}

inline bool isUsableRange(int range) { return range > kMinUsableRange; }

// Writes the message's samples over the first slots of `profileY` (at most
// `capacity`); later slots keep their values. Returns the number written.
int copyRangeProfile(const RangeMessage &message, double *profileY, int capacity = kRangeProfileSamples);

// "%1d%2d%3d%4d": raw-signal flag, the constants 1 and 400, the window.
QByteArray formatRangeWindowCommand(bool rawSignal, int window);

// Median of the last seven inputs; the history keeps arrival order.
class MedianFilter
{
public:
    static constexpr int kDepth = 7;

    float filter(float value);
    int size() const { return m_size; }
    float at(int i) const { return m_history[i]; } // oldest first

private:
    std::array<float, kDepth> m_history{};
    int m_size = 0;
};

// Range filter types of the settings (`distanceFilterType`).
enum RangeFilterType : int { RangeFilterNone = 0, RangeFilterExponential = 1, RangeFilterMedian = 2 };

float exponentialRangeFilter(float filteredRange, float range, float tau);
// The new filtered range; an unknown type leaves it unchanged.
float filterRange(int filterType, float filteredRange, float range, float tau, MedianFilter &median);

// The last ten whole-metre ranges stored while range tracking is automatic.
// The start values lie 2700 m apart, so the check fails until ten real ranges
// have been stored.
class RecentRanges
{
public:
    static constexpr int kCount = 10;
    static constexpr int kSpreadLimit = 500;

    RecentRanges();
    void store(int range);
    // True when the check is disabled or the ten ranges lie within 500 m.
    bool consistent(bool checkDisabled) const;
    int index() const { return m_index; }
    int at(int i) const { return m_ranges[i]; }

private:
    std::array<int, kCount> m_ranges;
    int m_index = 0;
};

// Window steps are 45 m, offset by 200 steps (9000 m).
constexpr int kWindowStepMetres = 45;
constexpr int kWindowOffsetSteps = 200;

// The automatic window follow for filtered range `range`: the new window
// position, or nothing when the range is below 9000 m or not consistent.
std::optional<int> followRangeWindow(int range, int lastWindow, double windowGain,
                                     int minDistanceWindow, bool rangeConsistent);

// Sonde height above sea level from slant range and elevation (law of cosines
// over the effective Earth radius); never below the station altitude.
float sondeHeight(float stationHeight, double range, double elevationDegrees);

// Text of the height label: the sonde's height in flight, otherwise the
// station altitude.
QString heightLabelText(bool inFlight, float height, float stationHeight);

// What the journal is told about the range link beyond its connection lines.
// A message whose range is not a number still runs the main cycle (a service
// may send one when it has no echo), so a faulty service could write the
// archive from stale values unnoticed: the first such message of a streak
// and the streak's end, with its length, are journalled; so is a streak of
// deliveries too long to be one message, which run no main cycle. A link that is up
// but sends nothing stops the main cycle, the archive and the flight time
// shown: journalled once after kSilenceMs, and again when it sends.
class RangeLinkWatch
{
public:
    static constexpr qint64 kSilenceMs = 5000;

    // One delivery of the link at `nowMs` (a monotonic clock); `message` as
    // parsed. Returns the lines to journal, in order.
    QList<QByteArray> delivery(const RangeMessage &message, qint64 nowMs);
    // The link's state, checked about once a second.
    QList<QByteArray> check(bool linkUp, qint64 nowMs);

    int nonNumericStreak() const { return m_nonNumeric; }
    // Deliveries longer than a message in a row (the link has no framing, so
    // such a delivery, two messages glued together or one with more, is not
    // taken apart by guess: none of it is used), and since the start.
    int notHandledStreak() const { return m_notHandled; }
    qint64 notHandledInRun() const { return m_notHandledInRun; }
    bool silent() const { return m_silent; }

private:
    int m_nonNumeric = 0;
    int m_notHandled = 0;
    qint64 m_notHandledInRun = 0;
    bool m_up = false;
    bool m_silent = false;
    qint64 m_lastMs = 0;
};
