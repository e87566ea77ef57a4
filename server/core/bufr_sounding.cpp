#include "bufr_sounding.h"

#include <eccodes.h>

#include <vector>

namespace wexa_server {

namespace {

std::vector<double> doubles(codes_handle *h, const char *key)
{
    size_t n = 0;
    if (codes_get_size(h, key, &n) != 0 || n == 0)
        return {};
    std::vector<double> v(n);
    if (codes_get_double_array(h, key, v.data(), &n) != 0)
        return {};
    v.resize(n);
    return v;
}

bool present(double v) { return v != CODES_MISSING_DOUBLE && v > -1e90 && v < 1e90; }

} // namespace

bool decodeBufrSounding(const QByteArray &message, QVector<SoundingLevel> &levels)
{
    levels.clear();
    if (message.size() < 8 || !message.startsWith("BUFR"))
        return false;
    codes_handle *h = codes_handle_new_from_message_copy(nullptr, message.constData(), size_t(message.size()));
    if (!h)
        return false;
    if (codes_set_long(h, "unpack", 1) != 0) {
        codes_handle_delete(h);
        return false;
    }
    const std::vector<double> p = doubles(h, "pressure");
    const std::vector<double> t = doubles(h, "airTemperature");
    const std::vector<double> td = doubles(h, "dewpointTemperature");
    codes_handle_delete(h);
    for (size_t i = 0; i < p.size(); ++i) {
        if (!present(p[i]) || p[i] <= 0)
            continue;
        SoundingLevel l;
        l.pressureHpa = p[i] / 100.0;
        // A temperature array as long as the pressures pairs level by level.
        if (t.size() == p.size() && present(t[i]))
            l.temperatureC = t[i] - 273.15;
        if (td.size() == p.size() && present(td[i]))
            l.dewPointC = td[i] - 273.15;
        levels.append(l);
    }
    return true;
}

} // namespace wexa_server
