#include "sounding_fixture.h"

#include <QFile>

#include <eccodes.h>

QByteArray recordedSounding()
{
    QFile f(QStringLiteral(WEXA_WIS2_TEST_DATA "/niamey-61052-2016-04-02.bufr"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray soundingVariant(int station, int minute, int correction)
{
    const QByteArray base = recordedSounding();
    codes_handle *h = codes_handle_new_from_message_copy(nullptr, base.constData(), size_t(base.size()));
    if (!h)
        return QByteArray();
    codes_set_long(h, "unpack", 1);
    codes_set_long(h, "stationNumber", station);
    codes_set_long(h, "hour", 10 + minute / 60);
    codes_set_long(h, "minute", minute % 60);
    codes_set_long(h, "second", 0);
    if (correction) {
        double t = 0;
        if (codes_get_double(h, "#2#airTemperature", &t) == CODES_SUCCESS)
            codes_set_double(h, "#2#airTemperature", t + correction / 10.0);
    }
    QByteArray out;
    if (codes_set_long(h, "pack", 1) == CODES_SUCCESS) {
        const void *data = nullptr;
        size_t size = 0;
        if (codes_get_message(h, &data, &size) == CODES_SUCCESS)
            out = QByteArray(static_cast<const char *>(data), int(size));
    }
    codes_handle_delete(h);
    return out;
}
