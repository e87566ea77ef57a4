#pragma once

// The flight the report benchmarks work on: three hours to 31 km with 60 %
// humidity, written once (with the full-precision coordinate companion) into
// a temporary folder that lives as long as the benchmark program.

#include "synthetic_flight.h"

#include <QString>
#include <QTemporaryDir>

namespace bench {

// The flight's base name, ending with ".".
inline const QString &threeHourFlightBase()
{
    struct Written
    {
        QTemporaryDir dir;
        synthetic::Written written;
        Written()
        {
            synthetic::Flight f;
            f.ascentRate = 2.85; // 31 km in three hours
            f.topHeight = 31000;
            f.humidity = 60;
            written = synthetic::write(f, dir.path(), true);
        }
    };
    static const Written flight;
    return flight.written.base;
}

} // namespace bench
