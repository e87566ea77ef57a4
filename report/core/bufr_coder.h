#pragma once

// BUFR edition 4 for the whole ascent: sequence 3 09 057 (radiosonde
// report with high resolution: every level with its time since launch and
// its displacement), encoded with ecCodes.

#include "levels.h"

#include <QByteArray>
#include <QString>

namespace report {

struct BufrIdentification
{
    int blockNumber = 0, stationNumber = 0; // from IIiii
    // 0 01 125-0 01 128: the station's WIGOS station identifier
    // (config/wigos_id.h); empty: 0-20000-0-IIiii, the identifier the WMO
    // gives a station of its index.
    QString wigosId;
    int originatingCentre = -1;  // section 1 (Common Code table C-11); -1 not set: 65535
    int originatingSubCentre = 0;
    int radiosondeType = -1;     // 0 02 011 (code table 3685), −1 missing
    int solarCorrection = -1;    // 0 02 013, −1 missing
    int trackingTechnique = 3;   // 0 02 014: automatic with auxiliary ranging
    int measuringEquipment = 3;  // 0 02 003: radar
    int heightCalculation = 2;   // 0 02 191: from radar height
    int terminationReason = -1;  // 0 35 035, −1 missing
    int ascensionNumber = -1;    // 0 01 082, −1 missing
    QString sondeSerial;
    double latitude = 0, longitude = 0, stationAltitude = 0;
    QDateTime launchUtc;         // to the second
    QString cloudGroup;          // NhCLhCMCH or empty (no cloud observation)
};

// Significance flags of 0 08 042 (bit 1 is the most significant of 18).
enum SoundingFlag : long {
    kFlagSurface = 1L << 17,
    kFlagStandard = 1L << 16,
    kFlagTropopause = 1L << 15,
    kFlagMaxWind = 1L << 14,
    kFlagSignificantTemperature = 1L << 13,
    kFlagSignificantHumidity = 1L << 12,
    kFlagSignificantWind = 1L << 11,
    kFlagMissingTemperatureBegins = 1L << 10,
    kFlagMissingTemperatureEnds = 1L << 9,
    kFlagMissingHumidityBegins = 1L << 8,
    kFlagMissingHumidityEnds = 1L << 7,
    kFlagMissingWindBegins = 1L << 6,
    kFlagMissingWindEnds = 1L << 5,
    kFlagTopOfWind = 1L << 4,
};

struct BufrResult
{
    bool ok = false;
    QString error;
    QByteArray message;
};

// One message: the profile's ascent (level 0 up to the highest level) with
// the flags of the sounding's surface, tropopause, maximum wind and
// significant levels and of its missing layers, each standard surface as a
// level of its own between the lines it lies between (those under the
// ground first, with their extrapolated height), and the wind-shear data
// of each maximum wind.
BufrResult encodeBufr(const Profile &profile, const Sounding &sounding, const BufrIdentification &id);

} // namespace report
