#include "sounding_bufr.h"

#include <eccodes.h>

#include <memory>

namespace wexa_server::wis2 {

namespace {

struct HandleFree { void operator()(codes_handle *h) const { codes_handle_delete(h); } };

std::optional<long> getLong(codes_handle *h, const char *key)
{
    long v = 0;
    if (codes_get_long(h, key, &v) != CODES_SUCCESS || v == CODES_MISSING_LONG)
        return std::nullopt;
    return v;
}

std::optional<double> getDouble(codes_handle *h, const char *key)
{
    double v = 0;
    if (codes_get_double(h, key, &v) != CODES_SUCCESS || v == CODES_MISSING_DOUBLE)
        return std::nullopt;
    return v;
}

} // namespace

SoundingBufr readSoundingBufr(const QByteArray &message)
{
    SoundingBufr out;
    if (message.size() < 8 || !message.startsWith("BUFR") || !message.endsWith("7777")) {
        out.error = QStringLiteral("not one BUFR message");
        return out;
    }
    std::unique_ptr<codes_handle, HandleFree> h(
        codes_handle_new_from_message_copy(nullptr, message.constData(), size_t(message.size())));
    if (!h) {
        out.error = QStringLiteral("ecCodes does not read it as BUFR");
        return out;
    }
    const auto total = getLong(h.get(), "totalLength");
    if (!total || *total != message.size()) {
        out.error = QStringLiteral("its length field does not match its size");
        return out;
    }
    if (getLong(h.get(), "edition").value_or(0) != 4) {
        out.error = QStringLiteral("not BUFR edition 4");
        return out;
    }
    if (getLong(h.get(), "dataCategory").value_or(-1) != 2) {
        out.error = QStringLiteral("not vertical soundings (data category 2)");
        return out;
    }
    codes_set_long(h.get(), "skipExtraKeyAttributes", 1);
    if (const int err = codes_set_long(h.get(), "unpack", 1); err != CODES_SUCCESS) {
        out.error = QStringLiteral("does not decode: %1").arg(QString::fromLatin1(codes_get_error_message(err)));
        return out;
    }

    const auto series = getLong(h.get(), "wigosIdentifierSeries");
    const auto issuer = getLong(h.get(), "wigosIssuerOfIdentifier");
    const auto issue = getLong(h.get(), "wigosIssueNumber");
    char local[64] = {0};
    size_t localSize = sizeof local;
    if (series && issuer && issue
        && codes_get_string(h.get(), "wigosLocalIdentifierCharacter", local, &localSize) == CODES_SUCCESS) {
        const QString l = QString::fromLatin1(local).trimmed();
        if (!l.isEmpty())
            out.wigosId = QStringLiteral("%1-%2-%3-%4").arg(*series).arg(*issuer).arg(*issue).arg(l);
    }
    const auto block = getLong(h.get(), "blockNumber");
    const auto station = getLong(h.get(), "stationNumber");
    if (block && station)
        out.stationIndex = QStringLiteral("%1%2").arg(*block, 2, 10, QLatin1Char('0')).arg(*station, 3, 10, QLatin1Char('0'));

    const auto year = getLong(h.get(), "year"), month = getLong(h.get(), "month"), day = getLong(h.get(), "day");
    const auto hour = getLong(h.get(), "hour"), minute = getLong(h.get(), "minute");
    const long second = getLong(h.get(), "second").value_or(0);
    if (year && month && day && hour && minute) {
        const QDate date{int(*year), int(*month), int(*day)};
        const QTime time(int(*hour), int(*minute), int(second < 0 || second > 59 ? 0 : second));
        if (date.isValid() && time.isValid())
            out.launchUtc = QDateTime(date, time, Qt::UTC);
    }
    if (!out.launchUtc.isValid()) {
        out.error = QStringLiteral("no launch time");
        return out;
    }
    out.latitude = getDouble(h.get(), "latitude");
    out.longitude = getDouble(h.get(), "longitude");
    out.elevation = getDouble(h.get(), "heightOfStationGroundAboveMeanSeaLevel");
    if (out.latitude && (*out.latitude < -90 || *out.latitude > 90))
        out.latitude.reset();
    if (out.longitude && (*out.longitude < -180 || *out.longitude > 180))
        out.longitude.reset();
    out.ok = true;
    return out;
}

} // namespace wexa_server::wis2
