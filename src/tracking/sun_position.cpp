#include "tracking/sun_position.h"

#include <libnova/julian_day.h>
#include <libnova/precession.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <cmath>

double azimuthFromNorth(double southBasedAzimuth)
{
    double azimuth = southBasedAzimuth + 180.0;
    if (azimuth >= 360.0)
        azimuth -= 360.0;
    return azimuth;
}

SunPosition sunPosition(const QDateTime &moment, double latitudeDegrees, double longitudeDegrees)
{
    const QDateTime utc = moment.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    ln_date date;
    date.years = day.year();
    date.months = day.month();
    date.days = day.day();
    date.hours = time.hour();
    date.minutes = time.minute();
    date.seconds = time.second() + time.msec() / 1000.0;
    const double julianDay = ln_get_julian_day(&date);

    // libnova's solar coordinates come referred to the J2000 equinox (its
    // longitude lags the true one by the precession since 2000, a third of a
    // degree in the 2020s), while the horizontal transformation uses the
    // sidereal time of date: precess them to the date first, or the azimuth
    // shown for the alignment check is off by that much.
    //
    // The Sun's equatorial place moves about a degree a day (some 0.00001°
    // a second), far below the two decimals shown, while the series behind
    // it is most of the cost of a refresh that runs at every angle report:
    // it is computed again once the clock has moved on by a second. The
    // horizontal place, which turns with the Earth, is computed every time.
    static thread_local double placeDay = -1;
    static thread_local ln_equ_posn place;
    if (placeDay < 0 || std::fabs(julianDay - placeDay) >= 1.0 / 86400.0) {
        ln_equ_posn atJ2000;
        ln_get_solar_equ_coords(julianDay, &atJ2000);
        ln_get_equ_prec(&atJ2000, julianDay, &place);
        placeDay = julianDay;
    }
    ln_equ_posn sun = place;
    ln_lnlat_posn observer;
    observer.lng = longitudeDegrees;
    observer.lat = latitudeDegrees;
    ln_hrz_posn horizontal;
    ln_get_hrz_from_equ(&sun, &observer, julianDay, &horizontal);

    SunPosition position;
    position.azimuth = azimuthFromNorth(horizontal.az);
    position.altitude = horizontal.alt;
    return position;
}
