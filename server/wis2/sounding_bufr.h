#pragma once

// What the data server needs to know of a sounding's BUFR before it
// publishes it: that it decodes (ecCodes, every subset expanded), that it is
// one edition-4 message of vertical soundings, and its station, launch time
// and position, which the notification carries.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace wexa_server::wis2 {

struct SoundingBufr
{
    bool ok = false;
    QString error;                // why it is refused
    QString wigosId;              // from 3 01 150, empty when absent
    QString stationIndex;         // IIiii, empty when absent
    QDateTime launchUtc;          // 0 04 001...0 04 006 of the first subset
    std::optional<double> latitude, longitude, elevation;
};

SoundingBufr readSoundingBufr(const QByteArray &message);

} // namespace wexa_server::wis2
