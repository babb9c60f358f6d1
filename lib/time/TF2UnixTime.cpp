// TF time to Unix time.
#include "lib/time/time.h"

// Seconds since 1970-01-01 00:00, computed modulo 2^32 (dates before 1970 wrap).
dword TF2UnixTime(dword time) {
  return ((dword)TFDate(time) - MJD_UNIX_EPOCH) * 86400u + (dword)TFHour(time) * 3600u +
         (dword)TFMinute(time) * 60u;
}
