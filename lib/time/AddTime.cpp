// Adds a signed number of minutes to a TF time.
#include "lib/time/time.h"

// Exact for any number of minutes in either direction: the time is taken as a
// count of minutes, so a long backwards step crosses as many days as needed.
// The date wraps modulo 65536 days like the TF field it lives in.
dword AddTime(dword time, int minutes) {
  int64_t total = (int64_t)TFDate(time) * 1440 + (int64_t)TFHour(time) * 60 + TFMinute(time) +
                  minutes;
  int64_t days = total / 1440, rest = total % 1440;
  if (rest < 0) {
    rest += 1440;
    days--;
  }
  return TFMake((word)(days & 0xFFFF), (byte)(rest / 60), (byte)(rest % 60));
}
