#include "bufr_coder.h"

#include "physics.h"

#include <eccodes.h>

#include <QDate>
#include <QTime>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace report {

namespace {

struct HandleDeleter
{
    void operator()(codes_handle *h) const { codes_handle_delete(h); }
};

double orMissing(double v) { return isMissing(v) ? CODES_MISSING_DOUBLE : v; }

// Cloud height code (code table 1600) to the lower bound of its class, m.
double cloudBaseHeight(QChar c)
{
    static const double heights[10] = {0, 50, 100, 200, 300, 600, 1000, 1500, 2000, 2500};
    return c.isDigit() ? heights[c.digitValue()] : CODES_MISSING_DOUBLE;
}

} // namespace

BufrResult encodeBufr(const Profile &profile, const Sounding &sounding, const BufrIdentification &id)
{
    BufrResult result;
    const int last = std::min<int>(profile.burstIndex, static_cast<int>(profile.levels.size()) - 1);
    if (last < 0) {
        result.error = QStringLiteral("no levels");
        return result;
    }
    const size_t n = static_cast<size_t>(last) + 1;

    // Flags of the levels the sounding chose (they are profile lines, found
    // by their time since launch).
    std::unordered_map<long, long> flags;
    auto mark = [&](const Level &l, long flag) {
        if (!isMissing(l.seconds))
            flags[std::lround(l.seconds * 1000)] |= flag;
    };
    for (const Level &l : sounding.significantTemperature) {
        mark(l, kFlagSignificantTemperature);
        if (!isMissing(l.humidity))
            mark(l, kFlagSignificantHumidity);
    }
    for (const Level &l : sounding.significantWind)
        mark(l, kFlagSignificantWind);
    for (const MaxWind &m : sounding.maxWinds)
        mark(m.level, kFlagMaxWind);
    // Tropopauses come from thinned layers: flag the nearest line in pressure.
    std::vector<long> tropoFlagAt;
    for (const Level &t : sounding.tropopauses) {
        size_t best = 0;
        for (size_t i = 0; i < n; ++i)
            if (!isMissing(profile.levels[i].pressure)
                && std::fabs(profile.levels[i].pressure - t.pressure) < std::fabs(profile.levels[best].pressure - t.pressure))
                best = i;
        tropoFlagAt.push_back(static_cast<long>(best));
    }

    codes_handle *raw = codes_bufr_handle_new_from_samples(nullptr, "BUFR4");
    if (!raw) {
        result.error = QStringLiteral("ecCodes has no BUFR4 sample");
        return result;
    }
    std::unique_ptr<codes_handle, HandleDeleter> h(raw);
    int err = 0;
    auto setLong = [&](const char *key, long v) {
        if (!err) {
            err = codes_set_long(h.get(), key, v);
            if (err)
                result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(key), QString::fromLatin1(codes_get_error_message(err)));
        }
    };
    auto setDouble = [&](const char *key, double v) {
        if (!err) {
            err = codes_set_double(h.get(), key, v);
            if (err)
                result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(key), QString::fromLatin1(codes_get_error_message(err)));
        }
    };
    auto setDoubles = [&](const char *key, const std::vector<double> &v) {
        if (!err) {
            err = codes_set_double_array(h.get(), key, v.data(), v.size());
            if (err)
                result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(key), QString::fromLatin1(codes_get_error_message(err)));
        }
    };
    auto setLongs = [&](const char *key, const std::vector<long> &v) {
        if (!err) {
            err = codes_set_long_array(h.get(), key, v.data(), v.size());
            if (err)
                result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(key), QString::fromLatin1(codes_get_error_message(err)));
        }
    };
    auto setString = [&](const char *key, const QByteArray &v) {
        if (!err) {
            size_t size = static_cast<size_t>(v.size());
            err = codes_set_string(h.get(), key, v.constData(), &size);
            if (err)
                result.error = QStringLiteral("%1: %2").arg(QString::fromLatin1(key), QString::fromLatin1(codes_get_error_message(err)));
        }
    };

    const QDateTime nominal = id.launchUtc.addSecs(30 * 60);
    setLong("edition", 4);
    setLong("masterTableNumber", 0);
    setLong("bufrHeaderCentre", 65535);
    setLong("bufrHeaderSubCentre", 0);
    setLong("updateSequenceNumber", 0);
    setLong("dataCategory", 2);              // vertical soundings (other than satellite)
    setLong("internationalDataSubCategory", 4); // TEMP from a land station
    setLong("dataSubCategory", 255);
    setLong("masterTablesVersionNumber", 31);
    setLong("localTablesVersionNumber", 0);
    setLong("typicalYear", nominal.date().year());
    setLong("typicalMonth", nominal.date().month());
    setLong("typicalDay", nominal.date().day());
    setLong("typicalHour", nominal.time().hour());
    setLong("typicalMinute", 0);
    setLong("typicalSecond", 0);
    setLong("numberOfSubsets", 1);
    setLong("observedData", 1);
    setLong("compressedData", 0);

    const size_t shears = sounding.maxWinds.size();
    // Without the attribute keys (units, code-table names) of every element
    // the expansion of a long sounding takes half the time.
    setLong("skipExtraKeyAttributes", 1);
    setLongs("inputExtendedDelayedDescriptorReplicationFactor", {static_cast<long>(n)});
    setLongs("inputDelayedDescriptorReplicationFactor", {static_cast<long>(shears)});
    setLong("unexpandedDescriptors", 309057);

    // Identification.
    setLong("wigosIdentifierSeries", 0);
    setLong("wigosIssuerOfIdentifier", 20000);
    setLong("wigosIssueNumber", 0);
    setString("wigosLocalIdentifierCharacter", QStringLiteral("%1%2").arg(id.blockNumber, 2, 10, QLatin1Char('0')).arg(id.stationNumber, 3, 10, QLatin1Char('0')).toLatin1());
    setLong("blockNumber", id.blockNumber);
    setLong("stationNumber", id.stationNumber);
    if (id.radiosondeType >= 0)
        setLong("radiosondeType", id.radiosondeType);
    setLong("solarAndInfraredRadiationCorrection", id.solarCorrection);
    setLong("trackingTechniqueOrStatusOfSystem", id.trackingTechnique);
    setLong("measuringEquipmentType", id.measuringEquipment);
    if (!id.sondeSerial.isEmpty())
        setString("radiosondeSerialNumber", id.sondeSerial.left(20).toLatin1());
    setLong("timeSignificance", 18); // launch time
    setLong("year", id.launchUtc.date().year());
    setLong("month", id.launchUtc.date().month());
    setLong("day", id.launchUtc.date().day());
    setLong("hour", id.launchUtc.time().hour());
    setLong("minute", id.launchUtc.time().minute());
    setLong("second", 0);
    setDouble("latitude", id.latitude);
    setDouble("longitude", id.longitude);
    setDouble("heightOfStationGroundAboveMeanSeaLevel", id.stationAltitude);
    setDouble("heightOfBarometerAboveMeanSeaLevel", id.stationAltitude);
    setDouble("height", id.stationAltitude);

    // Clouds at launch from NhCLhCMCH.
    if (id.cloudGroup.size() == 5) {
        const QString c = id.cloudGroup;
        setLong("#1#verticalSignificanceSurfaceObservations", c[1].isDigit() && c[1] != QLatin1Char('0') ? 7 : 8);
        if (c[0].isDigit())
            setLong("cloudAmount", c[0].digitValue());
        setDouble("heightOfBaseOfCloud", cloudBaseHeight(c[2]));
        if (c[1].isDigit())
            setLong("#1#cloudType", 30 + c[1].digitValue());
        if (c[3].isDigit())
            setLong("#2#cloudType", 20 + c[3].digitValue());
        if (c[4].isDigit())
            setLong("#3#cloudType", 10 + c[4].digitValue());
    }

    // The levels. Keys shared with the wind-shear section (time, flags,
    // pressure, displacement) carry the shear entries after the levels.
    std::vector<double> time, pressure, height, lat, lon, t, td, dir, speed;
    std::vector<long> sig;
    const size_t total = n + shears;
    for (std::vector<double> *v : {&time, &pressure, &lat, &lon})
        v->reserve(total);
    for (size_t i = 0; i < n; ++i) {
        const ProfileLevel &l = profile.levels[i];
        time.push_back(std::round(l.seconds));
        long f = i == 0 ? static_cast<long>(kFlagSurface) : 0L;
        auto it = flags.find(std::lround(l.seconds * 1000));
        if (it != flags.end())
            f |= it->second;
        for (long k : tropoFlagAt)
            if (k == static_cast<long>(i))
                f |= kFlagTropopause;
        sig.push_back(f);
        pressure.push_back(isMissing(l.pressure) ? CODES_MISSING_DOUBLE : l.pressure * 100);
        height.push_back(orMissing(l.geopotential));
        lat.push_back(l.latitudeDisplacement);
        lon.push_back(l.longitudeDisplacement);
        t.push_back(isMissing(l.temperature) ? CODES_MISSING_DOUBLE : l.temperature + kKelvin);
        td.push_back(isMissing(l.dewPoint) ? CODES_MISSING_DOUBLE : l.dewPoint + kKelvin);
        const bool wind = !isMissing(l.windSpeed) && !isMissing(l.windDirection);
        dir.push_back(wind ? std::fmod(std::round(l.windDirection), 361.0) : CODES_MISSING_DOUBLE);
        speed.push_back(wind ? l.windSpeed : CODES_MISSING_DOUBLE);
    }
    std::vector<double> shearBelow, shearAbove;
    for (const MaxWind &m : sounding.maxWinds) {
        time.push_back(isMissing(m.level.seconds) ? CODES_MISSING_DOUBLE : std::round(m.level.seconds));
        sig.push_back(kFlagMaxWind);
        pressure.push_back(m.level.pressure * 100);
        lat.push_back(orMissing(m.level.latitudeDisplacement));
        lon.push_back(orMissing(m.level.longitudeDisplacement));
        shearBelow.push_back(orMissing(m.shearBelow));
        shearAbove.push_back(orMissing(m.shearAbove));
    }
    setDoubles("timePeriod", time);
    setLongs("extendedVerticalSoundingSignificance", sig);
    setDoubles("pressure", pressure);
    setDoubles("nonCoordinateGeopotentialHeight", height);
    setDoubles("latitudeDisplacement", lat);
    setDoubles("longitudeDisplacement", lon);
    setDoubles("airTemperature", t);
    setDoubles("dewpointTemperature", td);
    setDoubles("windDirection", dir);
    setDoubles("windSpeed", speed);
    if (shears) {
        setDoubles("absoluteWindShearIn1KmLayerBelow", shearBelow);
        setDoubles("absoluteWindShearIn1KmLayerAbove", shearAbove);
    }
    setLong("pack", 1);
    if (err)
        return result;
    const void *buffer = nullptr;
    size_t size = 0;
    err = codes_get_message(h.get(), &buffer, &size);
    if (err) {
        result.error = QString::fromLatin1(codes_get_error_message(err));
        return result;
    }
    result.message = QByteArray(static_cast<const char *>(buffer), static_cast<int>(size));
    result.ok = true;
    return result;
}

} // namespace report
