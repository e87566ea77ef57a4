#include "bufr_coder.h"

#include "physics.h"

#include "config/wigos_id.h"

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

    // Flags of the levels the sounding chose (they are profile lines, found
    // by their time since launch).
    std::unordered_map<long, long> flags;
    auto mark = [&](const Level &l, long flag) {
        if (!isMissing(l.seconds))
            flags[std::lround(l.seconds * 1000)] |= flag;
    };
    for (const Level &l : sounding.significantTemperature) {
        if (!isMissing(l.temperature))
            mark(l, kFlagSignificantTemperature);
        if (!isMissing(l.humidity))
            mark(l, kFlagSignificantHumidity);
    }
    for (const Level &l : sounding.significantWind)
        if (!isMissing(l.windSpeed))
            mark(l, kFlagSignificantWind);
    for (const MaxWind &m : sounding.maxWinds)
        mark(m.level, kFlagMaxWind);
    for (const Level &t : sounding.tropopauses)
        mark(t, kFlagTropopause);
    for (const MissingLayer &m : sounding.missing) {
        switch (m.quantity) {
        case MissingQuantity::Temperature:
            mark(m.bottom, kFlagMissingTemperatureBegins);
            mark(m.top, kFlagMissingTemperatureEnds);
            break;
        case MissingQuantity::Humidity:
            mark(m.bottom, kFlagMissingHumidityBegins);
            mark(m.top, kFlagMissingHumidityEnds);
            break;
        case MissingQuantity::Wind:
            mark(m.bottom, kFlagMissingWindBegins);
            mark(m.top, kFlagMissingWindEnds);
            break;
        }
    }
    if (!isMissing(sounding.windTopSeconds))
        flags[std::lround(sounding.windTopSeconds * 1000)] |= kFlagTopOfWind;

    // The levels in the message's order: standard surfaces under the
    // ground, then the lines, each standard surface before the first line
    // of the ascent above it.
    struct Row
    {
        double time, p, z, lat, lon, t, td, dir, speed;
        long flags;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(last) + 1 + sounding.standard.size());
    auto rowOf = [](const Level &l, long f) {
        const bool wind = !isMissing(l.windSpeed) && !isMissing(l.windDirection);
        return Row{isMissing(l.seconds) ? CODES_MISSING_DOUBLE : std::round(l.seconds),
                   isMissing(l.pressure) ? CODES_MISSING_DOUBLE : std::round(l.pressure * 100),
                   orMissing(l.geopotential),
                   orMissing(l.latitudeDisplacement),
                   orMissing(l.longitudeDisplacement),
                   isMissing(l.temperature) ? CODES_MISSING_DOUBLE : l.temperature + kKelvin,
                   isMissing(l.dewPoint) ? CODES_MISSING_DOUBLE : l.dewPoint + kKelvin,
                   wind ? reportedWindDirection(l.windDirection, l.windSpeed, 0.1) : CODES_MISSING_DOUBLE,
                   wind ? l.windSpeed : CODES_MISSING_DOUBLE,
                   f};
    };
    size_t nextStandard = 0;
    while (nextStandard < sounding.standard.size() && sounding.standard[nextStandard].belowGround) {
        Level l = sounding.standard[nextStandard++];
        l.temperature = l.dewPoint = l.windSpeed = l.windDirection = kMissing;
        rows.push_back(rowOf(l, kFlagStandard));
    }
    double lowest = 1e9; // lowest pressure of the ascent so far
    for (int i = 0; i <= last; ++i) {
        const ProfileLevel &pl = profile.levels[static_cast<size_t>(i)];
        Level l;
        l.seconds = pl.seconds;
        l.pressure = pl.pressure;
        l.geopotential = pl.geopotential;
        l.latitudeDisplacement = pl.latitudeDisplacement;
        l.longitudeDisplacement = pl.longitudeDisplacement;
        l.temperature = pl.temperature;
        l.dewPoint = pl.dewPoint;
        l.windDirection = pl.windDirection;
        l.windSpeed = pl.windSpeed;
        long f = i == 0 ? static_cast<long>(kFlagSurface) : 0L;
        auto it = flags.find(std::lround(pl.seconds * 1000));
        if (it != flags.end())
            f |= it->second;
        if (!isMissing(pl.pressure) && pl.pressure < lowest) {
            lowest = pl.pressure;
            while (nextStandard < sounding.standard.size()) {
                const Level &s = sounding.standard[nextStandard];
                if (s.pressure == pl.pressure) {
                    // The surface is itself a standard surface.
                    f |= kFlagStandard;
                    ++nextStandard;
                    continue;
                }
                if (!(s.pressure > pl.pressure))
                    break;
                rows.push_back(rowOf(s, kFlagStandard));
                ++nextStandard;
            }
        }
        rows.push_back(rowOf(l, f));
    }
    const size_t n = rows.size();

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
    // 65535 is the missing value of the 16-bit centre (no centre set).
    setLong("bufrHeaderCentre", id.originatingCentre >= 0 ? id.originatingCentre : 65535);
    setLong("bufrHeaderSubCentre", id.originatingSubCentre);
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
    wigos::StationId wigosId;
    if (id.wigosId.isEmpty()) {
        wigosId.issuer = 20000;
        wigosId.local = QStringLiteral("%1%2").arg(id.blockNumber, 2, 10, QLatin1Char('0')).arg(id.stationNumber, 3, 10, QLatin1Char('0'));
    } else if (!wigos::parseStationId(id.wigosId, &wigosId)) {
        result.error = QStringLiteral("WIGOS identifier \"%1\" is not of the form %2").arg(id.wigosId.left(40), wigos::stationIdFormText());
        return result;
    }
    setLong("wigosIdentifierSeries", wigosId.series);
    setLong("wigosIssuerOfIdentifier", wigosId.issuer);
    setLong("wigosIssueNumber", wigosId.issue);
    setString("wigosLocalIdentifierCharacter", wigosId.local.toLatin1());
    setLong("blockNumber", id.blockNumber);
    setLong("stationNumber", id.stationNumber);
    if (id.radiosondeType >= 0)
        setLong("radiosondeType", id.radiosondeType);
    if (id.solarCorrection >= 0)
        setLong("solarAndInfraredRadiationCorrection", id.solarCorrection);
    setLong("trackingTechniqueOrStatusOfSystem", id.trackingTechnique);
    setLong("measuringEquipmentType", id.measuringEquipment);
    if (!id.sondeSerial.isEmpty())
        setString("radiosondeSerialNumber", id.sondeSerial.left(20).toLatin1());
    if (id.ascensionNumber >= 0)
        setLong("radiosondeAscensionNumber", id.ascensionNumber);
    if (id.heightCalculation >= 0)
        setLong("geopotentialHeightCalculation", id.heightCalculation);
    if (id.terminationReason >= 0)
        setLong("reasonForTermination", id.terminationReason);
    setLong("timeSignificance", 18); // launch time
    setLong("year", id.launchUtc.date().year());
    setLong("month", id.launchUtc.date().month());
    setLong("day", id.launchUtc.date().day());
    setLong("hour", id.launchUtc.time().hour());
    setLong("minute", id.launchUtc.time().minute());
    setLong("second", id.launchUtc.time().second());
    setDouble("latitude", id.latitude);
    setDouble("longitude", id.longitude);
    setDouble("heightOfStationGroundAboveMeanSeaLevel", id.stationAltitude);
    setDouble("heightOfBarometerAboveMeanSeaLevel", id.stationAltitude);
    setDouble("height", id.stationAltitude);

    // Clouds at launch from NhCLhCMCH; without an observation every
    // element stays missing (no vertical significance either).
    if (id.cloudGroup.size() == 5) {
        const QString c = id.cloudGroup;
        // 0 08 002: 7 low cloud when there is a CL, 8 middle cloud when the
        // amount is of CM clouds alone.
        const bool low = c[1].isDigit() && c[1] != QLatin1Char('0');
        const bool middle = c[3].isDigit() && c[3] != QLatin1Char('0');
        if (low || middle || (c[0].isDigit() && c[0] == QLatin1Char('0')))
            setLong("#1#verticalSignificanceSurfaceObservations", low ? 7 : middle ? 8 : 0);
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
    for (std::vector<double> *v : {&height, &t, &td, &dir, &speed})
        v->reserve(n);
    sig.reserve(total);
    for (const Row &r : rows) {
        time.push_back(r.time);
        sig.push_back(r.flags);
        pressure.push_back(r.p);
        height.push_back(r.z);
        lat.push_back(r.lat);
        lon.push_back(r.lon);
        t.push_back(r.t);
        td.push_back(r.td);
        dir.push_back(r.dir);
        speed.push_back(r.speed);
    }
    rows.clear();
    rows.shrink_to_fit();
    std::vector<double> shearBelow, shearAbove;
    for (const MaxWind &m : sounding.maxWinds) {
        time.push_back(isMissing(m.level.seconds) ? CODES_MISSING_DOUBLE : std::round(m.level.seconds));
        sig.push_back(kFlagMaxWind);
        pressure.push_back(std::round(m.level.pressure * 100));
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
