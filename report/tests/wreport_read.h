#pragma once

// A BUFR message read with Debian's wreport, a decoder written
// independently of ecCodes: the levels' flags (0 08 042), pressures
// (0 07 004), heights (0 10 009) and temperatures (0 12 101), in order.
// Without libwreport-dev the reading is skipped and says so.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <memory>
#include <vector>

#ifdef WEXA_HAVE_WREPORT
#include <wreport/bulletin.h>
#include <wreport/var.h>
#endif

struct WreportReading
{
    bool available = false; // wreport is there
    bool ok = false;
    QString error;
    long radiosondeType = -1;
    std::vector<long> flags;              // levels first, then the shear entries
    std::vector<double> pressure, height, temperature; // missing as NaN
};

inline WreportReading readWithWreport(const QByteArray &bufr)
{
    WreportReading r;
#ifdef WEXA_HAVE_WREPORT
    r.available = true;
    try {
        std::unique_ptr<wreport::BufrBulletin> b =
            wreport::BufrBulletin::decode(std::string(bufr.constData(), static_cast<size_t>(bufr.size())));
        if (b->edition_number != 4 || b->subsets.size() != 1) {
            r.error = QStringLiteral("edition %1, %2 subsets").arg(b->edition_number).arg(b->subsets.size());
            return r;
        }
        for (const wreport::Var &v : b->subsets[0]) {
            const wreport::Varcode code = v.code();
            if (code != WR_VAR(0, 8, 42) && code != WR_VAR(0, 7, 4) && code != WR_VAR(0, 10, 9)
                && code != WR_VAR(0, 12, 101) && code != WR_VAR(0, 2, 11))
                continue;
            const double value = v.isset() ? v.enqd() : std::nan("");
            switch (code) {
            case WR_VAR(0, 8, 42): r.flags.push_back(v.isset() ? v.enqi() : 0); break;
            case WR_VAR(0, 7, 4): r.pressure.push_back(value); break;
            case WR_VAR(0, 10, 9): r.height.push_back(value); break;
            case WR_VAR(0, 12, 101): r.temperature.push_back(value); break;
            case WR_VAR(0, 2, 11): r.radiosondeType = v.isset() ? v.enqi() : -1; break;
            default: break;
            }
        }
        r.ok = true;
    } catch (const std::exception &e) {
        r.error = QString::fromLocal8Bit(e.what());
    }
#else
    (void)bufr;
    r.ok = true;
#endif
    return r;
}
