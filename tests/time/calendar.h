// Independent calendar for the time tests: Unix seconds and TF times of UTC
// civil times by the C library's timegm/gmtime, never by the code under test.
#pragma once
#include <stdint.h>
#include <time.h>

#include "lib/time/time.h"

// Unix seconds of a UTC civil time.
inline int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return (int64_t)timegm(&tm);
}

// TF time of Unix seconds (seconds dropped).
inline dword TFOf(int64_t unixSeconds) {
  time_t t = (time_t)unixSeconds;
  struct tm tm;
  gmtime_r(&t, &tm);
  int64_t days = (unixSeconds - tm.tm_hour * 3600 - tm.tm_min * 60 - tm.tm_sec) / 86400;
  return TFMake((word)(days + 40587), (byte)tm.tm_hour, (byte)tm.tm_min);
}

inline dword TF(int y, int mo, int d, int h, int mi) { return TFOf(Utc(y, mo, d, h, mi)); }
