#ifndef INPUT_STORE_CIVIL_DATE_H
#define INPUT_STORE_CIVIL_DATE_H

// Days counted from 1970-01-01 and the proleptic Gregorian dates they stand
// for, as log times and the report's time steps count them.

#include <cstdint>

#include "input/store/log_entry.h"

// a / b rounded down, for a of either sign and b above 0.
inline int64_t
floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 of a date; months out of 1..12 are carried into the
// year.
inline int64_t
days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y += floor_div(m - 1, 12);
    m = m - 1 - floor_div(m - 1, 12) * 12 + 1;
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Sets the day, month and year of t to the date days after 1970-01-01
// (before it when negative), leaving its time of day.
inline void
set_civil_date(int64_t days, LogTime &t)
{
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    t.day = static_cast<int32_t>(d);
    t.month = static_cast<int32_t>(m);
    t.year = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

#endif  // INPUT_STORE_CIVIL_DATE_H
