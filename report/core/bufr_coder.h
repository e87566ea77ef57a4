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
    int radiosondeType = -1;     // 0 02 011 (code table 3685), −1 missing
    int solarCorrection = 0;     // 0 02 013
    int trackingTechnique = 3;   // 0 02 014: automatic with auxiliary ranging
    int measuringEquipment = 3;  // 0 02 003: radar
    QString sondeSerial;
    double latitude = 0, longitude = 0, stationAltitude = 0;
    QDateTime launchUtc;         // to the minute
    QString cloudGroup;          // NhCLhCMCH or empty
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
};

struct BufrResult
{
    bool ok = false;
    QString error;
    QByteArray message;
};

// One message: the profile's ascent (level 0 up to the highest level) with
// the flags of the sounding's surface, tropopause, maximum wind and
// significant levels, and the wind-shear data of each maximum wind.
BufrResult encodeBufr(const Profile &profile, const Sounding &sounding, const BufrIdentification &id);

} // namespace report
