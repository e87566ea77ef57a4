#pragma once

#include <QByteArray>
#include <QString>

// The exchange with the angle service: the 38-character report it sends many
// times a second and the 20-character reply the station writes back. Angles on
// the wire are whole arc-minutes.

constexpr int kArcMinutesPerTurn = 21600;
constexpr int kArcMinutesPerDegree = 60;
// The reported elevation is offset by 30 degrees.
constexpr int kReportElevationOffset = 1800;
// Characters 0..37 carry the report; anything after them is ignored.
constexpr int kAngleReportLength = 38;
constexpr int kAngleReportMarkerPosition = 37;

// One parsed angle report.
struct UPC
{
    float elevation = 0;      // antenna elevation, degrees
    float azimuth = 0;        // beam azimuth, degrees 0..360
    float eAzimuth = 0;       // beam deflection from the antenna, degrees, positive to the right
    float mAzimuth = 0;       // mechanical (drive) azimuth, degrees
    float frequency = 0;      // receiver frequency, MHz
    float level = 0;          // signal level
    float azimuthError = 0;   // tracking error drawn on the azimuth display
    float elevationError = 0;
    bool markerOff = true;    // false only when character 37 is "1"
};

// What the reader takes from one delivery. The steps of the reader have
// effects before the report is known to be whole: the elevation command
// follows every report whose elevation field parses, even when a later field
// drops it, so the result says how far parsing got.
struct AngleReport
{
    enum Status {
        NoElevation, // elevation field unusable: nothing changes
        Dropped,     // elevation taken, a later field unusable: no handler call
        Accepted     // whole report usable
    };
    Status status = NoElevation;
    // True elevation in arc-minutes (field + 1800 + vangleshift correction):
    // the new `elevationCommand` (outside OSFLIGHT) when status != NoElevation.
    int elevationArcMinutes = 0;
    // Beam deflection field in arc-minutes: the new `azimuthCommand` when Accepted.
    int deflectionArcMinutes = 0;
    // The record handed to the mode handler when Accepted.
    UPC upc;
};

// Parses one delivery of the angle link. Positions are byte positions from the
// start of the delivery; a field lying partly beyond the delivery is unusable.
// `northDegrees` and `vangleShiftDegrees` are the station's corrections.
AngleReport parseAngleReport(const char *data, qint64 length, float northDegrees,
                             float vangleShiftDegrees);
inline AngleReport parseAngleReport(const QByteArray &data, float northDegrees,
                                    float vangleShiftDegrees)
{
    return parseAngleReport(data.constData(), data.size(), northDegrees, vangleShiftDegrees);
}

// Brings a beam azimuth in arc-minutes into 0..21600: above a turn it is
// reduced, below zero raised; exactly 21600 stays.
long long reduceBeamAzimuth(long long arcMinutes);

// Reply switches, in the order they go on the wire.
struct AngleReplyFlags
{
    bool wideBeam = false;   // farnearBox
    bool lock = false;       // LockButton
    bool pll = false;        // PllButton
    bool autosearch = false; // autosearchActive
    bool attenuator = false; // cbAtt, the appended character
};

// The reply without the line feed the link adds. The field patterns are chosen
// by the signs of the deflection command and of the true elevation command.
QByteArray formatAngleReply(int azimuthCommand, int elevationCommand, float vangleShiftDegrees,
                            int freqCode, const AngleReplyFlags &flags);

// The frequency word of the reply: 0.1 MHz steps above 200 MHz.
int freqCodeFromMegahertz(double megahertz);

// Values of the periodic "WEXA_DATA " state line.
struct StateLineValues
{
    QString range;          // distLabel
    QString azimuth;        // azdegLabel
    QString elevation;      // eldegLabel
    bool pllOn = false;
    bool lock = false;
    float levelValue = 0;
    int window = 0;         // lastWindow
    double frequency = 0;   // qwtSlider1 value
    int trackingMode = 0;
    QString height;         // textLabel4_4
    double azimuthError = 0;
    double elevationError = 0;
};

QByteArray formatStateLine(const StateLineValues &values);
