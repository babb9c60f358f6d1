// Independent calendar for the time tests: Unix seconds, days and TF times of
// UTC civil times by the proleptic Gregorian rules written out here, never by
// the code under test. It is checked against the C library's timegm/gmtime
// over the range the PC's time_t covers (a 32-bit time_t ends in 2038 and
// begins in 1901; these do not).
#pragma once
#include <stdint.h>

#include "lib/time/time.h"

// Days since 1970-01-01 of a civil date (any year).
inline int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;  // the year runs from March, so the leap day comes last
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int64_t year;
  int month, day;
  int weekDay;  // 0 = Monday
};

// The civil date of a day number (days since 1970-01-01).
inline CivilDate CivilFromDays(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  CivilDate c;
  c.day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
  c.month = (int)(mp < 10 ? mp + 3 : mp - 9);
  c.year = yearOfEra + era * 400 + (c.month <= 2);
  // 1970-01-01 was a Thursday.
  c.weekDay = (int)(((days % 7) + 7 + 3) % 7);
  return c;
}

// Unix seconds of a UTC civil time.
inline int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// TF time of Unix seconds (seconds dropped).
inline dword TFOf(int64_t unixSeconds) {
  int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
  int64_t inDay = unixSeconds - days * 86400;
  return TFMake((word)(days + 40587), (byte)(inDay / 3600), (byte)(inDay / 60 % 60));
}

inline dword TF(int y, int mo, int d, int h, int mi) { return TFOf(Utc(y, mo, d, h, mi)); }
