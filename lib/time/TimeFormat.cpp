// Text of a TF time in one of six fixed formats.
#include <stdio.h>

#include "lib/time/time.h"

// out (TIMEFORMAT_SIZE bytes) gets the text, "" for formats 0 and 7 up; a time
// without date has year, month and day 0. Returns out, null when out is null.
char *TimeFormat(dword time, byte seconds, int format, char *out) {
  if (!out) return nullptr;
  word year = 0;
  byte month = 0, day = 0, weekDay = 0;
  if (time >= 65536) TAP_ExtractMjd(TFDate(time), &year, &month, &day, &weekDay);
  int h = TFHour(time), m = TFMinute(time), s = seconds;
  int y = year, mo = month, d = day;
  out[0] = '\0';
  switch (format) {
    case 1: snprintf(out, TIMEFORMAT_SIZE, "%02d:%02d", h, m); break;
    case 2: snprintf(out, TIMEFORMAT_SIZE, "%02d:%02d:%02d", h, m, s); break;
    case 3: snprintf(out, TIMEFORMAT_SIZE, "%02d-%02d-%02d", y, mo, d); break;
    case 4: snprintf(out, TIMEFORMAT_SIZE, "%04d-%02d-%02d %02d:%02d", y, mo, d, h, m); break;
    case 5:
      snprintf(out, TIMEFORMAT_SIZE, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, m, s);
      break;
    case 6: snprintf(out, TIMEFORMAT_SIZE, "%04d%02d%02d_%02d%02d", y, mo, d, h, m); break;
    default: break;
  }
  return out;
}
