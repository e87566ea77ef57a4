#pragma once

#include "config/operator_aids_settings.h"

#include <QString>

// The main cycle writes a coordinate line every TelemetryRateCoord * 10 and a
// meteo line every TelemetryRateMeteo * 3 range messages.
constexpr float kCoordCyclesPerRate = 10.0f;
constexpr float kMeteoCyclesPerRate = 3.0f;

// One entry of the sonde catalogue (sondes.ini).
struct SondeDef
{
    QString Name;
    int Type = 0;
    int FMCode = 89;
    int index = 0;
    float TelemetryRateCoord = 1.0f;
    float TelemetryRateMeteo = 8.0f;
    QString TlmProcessorName = QStringLiteral("notepad.exe");
    QString KillProcCmd;
    QString L616Code;
    // WMO radiosonde type (code table 3685, BUFR 0 02 011) for the report;
    // optional, empty when the catalogue entry has none.
    QString WmoRadiosondeType;
    int ProcType = 0;
    // Why the entry was refused at load (a value outside its accepted
    // range), empty when it is sound. A refused entry stays in the list for
    // the selection dialog to show, and every lookup treats it as missing.
    QString refusal;
};

// The values a catalogue entry must hold to be used. A rate at most
// kMaxCatalogueRate (0 and below keep their meaning: a line every cycle);
// `ProcType` one of 0, 1, 2; `index` equal to the entry's position.
constexpr float kMaxCatalogueRate = 100.0f;
constexpr int kMaxProcType = 2;

// Sonde calibration coefficients, as text exactly as in settings.xml.
struct ZondRecord
{
    QString A, B, C, R1, R2, K, N, M;
};

// Surface weather at launch, as text.
struct MeteoRecord
{
    QString temperature, pressure, humidity, windspeed, winddirection, cloudiness;
};

// Station position and identity, as text.
struct StationRecord
{
    QString index, latitude, longitude, altitude, north, vangleshift, exeeding;
};

struct DistanceRecord
{
    QString window, correction, delay;
};

// Where the sonde is launched, seen from the antenna.
struct StartPointRecord
{
    QString azimuth, elevation, distance;
};

// Every value that settings.xml sets, with the value each has when the file
// does not name it.
struct StationValues
{
    ZondRecord zondValues;
    MeteoRecord meteoValues;
    StationRecord stationValues;
    DistanceRecord distanceValues;
    StartPointRecord startPointValues;

    int indicatorType = 0;
    int vSpeedUnits = 0;
    int stopFlightCount = 4;
    int startHeight = 720;
    int startWidth = 1280;
    int distanceFilterType = 0;
    float distanceFilterTau = 0.1f;
    double stopThreshold = 6.0;
    double errorT = 0;
    double errorH = 0;
    double overStationAngle = 95.0;
    double newOverStationAngle = 85.0;
    QString nettelemetryServer = defaultNettelemetryServer();
    int nettelemetryPort = 80;
    int mbVadd100 = 90000;
    int minDistanceWindow = 60;
    bool telemetryEnabled = true;
    bool distanceDataCheckDisabled = true;
    bool tuTest = true;
    bool noFallWindows = false;
    bool allowSChange = false;
    bool forceSelectSonde = true;
    bool hideFrequencyLabels = false;
    bool tlmLogActive = false;
    bool writeCRDWithoutLock = false;
    // Also send the meteo text to the data server ("/sonde/upc2_tu.php").
    bool meteoUploadEnabled = false;
    // Station / wigosId: the station's WIGOS station identifier for the
    // report's BUFR; empty when the file has none or it is not of the form
    // (config/wigos_id.h), and the BUFR then carries 0-20000-0-IIiii.
    QString wigosId;
    float P = 0.1f;
    QString stylesheet;
    QString telegrammPath;
    // The OperatorAids section (all off by default).
    OperatorAidsSettings operatorAids;

    // The data server used when settings.xml names none.
    static QString defaultNettelemetryServer() { return QStringLiteral("127.0.0.1"); }
};
